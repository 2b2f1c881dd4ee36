// Little-endian reads of capture bytes. Each takes exactly the bytes it reads:
// the caller names the range, and a fixed slice of a fixed-size slot or field
// is checked when the program is compiled.
#pragma once

#include <cstdint>
#include <span>

namespace morvatix {

inline std::uint16_t readU16(std::span<const std::uint8_t, 2> bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t readU32(std::span<const std::uint8_t, 4> bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}

inline std::int16_t readI16(std::span<const std::uint8_t, 2> bytes)
{
    return static_cast<std::int16_t>(readU16(bytes));
}

inline std::int32_t readI32(std::span<const std::uint8_t, 4> bytes)
{
    return static_cast<std::int32_t>(readU32(bytes));
}

}  // namespace morvatix
