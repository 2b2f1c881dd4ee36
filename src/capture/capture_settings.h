// The analyzer's settings as decoded from a capture's DINF chunk: only what
// decides whether a capture is taken and what the outputs read. The port
// values are kept as the raw bytes the decoders copy, because a short block
// fills only the front of a field; the accessors below read them.
#pragma once

#include "capture/byte_order.h"

#include <cstdint>

namespace morvatix {

constexpr unsigned kLinIdentifiers = 64;

struct CaptureSettings {
    std::uint16_t groupAMark = 0;
    std::uint8_t layoutSelector = 0;                       // block A1 byte 4
    std::uint8_t modelCode = 0;                            // block A1 byte 5
    std::uint8_t canBaudRateBytes[4] = {};                 // CAN block bytes 0-3
    std::uint8_t linBaudRateBytes[4] = {};                 // LIN block bytes 0-3
    std::uint8_t linLengthCheckByte = 0;                   // LIN block byte 6
    std::uint8_t linExpectedLengths[kLinIdentifiers] = {};  // LIN block byte 16 + 4 × identifier
};

constexpr std::uint8_t kExpectedModelCode = 22;

// Bit/s.
inline std::int32_t canBaudRate(const CaptureSettings& settings)
{
    return readI32(settings.canBaudRateBytes);
}

// Tenths of bit/s.
inline std::int32_t linBaudRate(const CaptureSettings& settings)
{
    return readI32(settings.linBaudRateBytes);
}

inline std::uint8_t linLengthCheck(const CaptureSettings& settings)
{
    return settings.linLengthCheckByte;
}

// The expected data length of LIN frame identifier `identifier` (0 to 63).
inline std::int8_t linExpectedLength(const CaptureSettings& settings, unsigned identifier)
{
    return static_cast<std::int8_t>(settings.linExpectedLengths[identifier]);
}

// The expected LIN data lengths, present only when the settings ask for the
// length check.
struct LinLengthTable {
    const CaptureSettings* settings = nullptr;
};

inline LinLengthTable linLengthTable(const CaptureSettings& settings)
{
    return LinLengthTable{linLengthCheck(settings) == 1 ? &settings : nullptr};
}

}  // namespace morvatix
