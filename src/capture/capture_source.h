// The bytes of a capture as the reader takes them: from a file, front to back
// with skips, or from memory (tests and fuzzing), through the same calls.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace morvatix {

// Owns its file, which it closes when it goes.
struct CaptureSource {
    InputFile file;                         // the file, unless the bytes are in memory
    std::span<const std::uint8_t> memory;   // used when `inMemory`
    bool inMemory = false;
    std::uint64_t size = 0;      // measured once, when opened
    std::uint64_t position = 0;  // the next byte to read

    CaptureSource() = default;
    CaptureSource(CaptureSource&& other) noexcept;
    CaptureSource& operator=(CaptureSource&& other) noexcept;
    ~CaptureSource();
};

CaptureSource memoryCaptureSource(std::span<const std::uint8_t> bytes);

InputOpenResult openCaptureSource(const std::string& path, CaptureSource& source);

inline std::uint64_t bytesLeft(const CaptureSource& source)
{
    return source.position < source.size ? source.size - source.position : 0;
}

// Exactly `out.size()` bytes from the position on; false when the capture holds
// fewer, also when it became shorter after it was measured.
bool readSourceBytes(CaptureSource& source, std::span<std::uint8_t> out);

bool seekSource(CaptureSource& source, std::uint64_t offset);

}  // namespace morvatix
