// The bytes of a capture as the reader takes them: from a file, front to back
// with skips, or from memory (tests and fuzzing), through the same calls.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace morvatix {

// Small reads (chunk heads, settings) are served from a window read ahead of
// them: a capture of many tiny chunks then costs a system call per window, not
// per chunk. Reads at least this long go to the file directly.
constexpr std::size_t kReadAheadBytes = std::size_t{64} << 10;

// Owns its file, which it closes when it goes.
struct CaptureSource {
    InputFile file;                         // the file, unless the bytes are in memory
    std::span<const std::uint8_t> memory;   // used when `inMemory`
    bool inMemory = false;
    std::uint64_t size = 0;      // measured once, when opened
    std::uint64_t position = 0;  // the next byte to read
    // The file stands at `filePosition`; the window holds the bytes just before
    // it, from `windowStart` on. A seek only moves `position`: the file follows
    // at the next read that the window cannot serve.
    std::unique_ptr<std::uint8_t[]> window;  // none until a small read needs it, or when it could not be had
    std::uint64_t windowStart = 0;
    std::uint64_t filePosition = 0;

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
// fewer, also when it became shorter after it was measured (a window read ahead
// then fails as a whole, though fewer bytes were asked for).
bool readSourceBytes(CaptureSource& source, std::span<std::uint8_t> out);

// False only when `offset` lies past the end measured.
bool seekSource(CaptureSource& source, std::uint64_t offset);

}  // namespace morvatix
