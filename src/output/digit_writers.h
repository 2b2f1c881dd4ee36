// Small writers of decimal and hexadecimal digits for the record lines, which
// are the hot path of a conversion. Each writes into `out` and returns the
// number of characters written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvatix {

inline constexpr char kHexDigits[] = "0123456789ABCDEF";

// Both digits of every byte: a data byte, or two digits of a value, takes one step of the table.
inline constexpr std::array<char, 512> kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (unsigned value = 0; value < 256; ++value) {
        pairs[2 * value] = kHexDigits[value >> 4];
        pairs[2 * value + 1] = kHexDigits[value & 0xF];
    }
    return pairs;
}();

inline std::size_t writeHexByte(char* out, std::uint8_t value)
{
    std::memcpy(out, &kHexPairs[2 * std::size_t{value}], 2);
    return 2;
}

// `digits` uppercase hexadecimal digits with leading zeros.
inline std::size_t writeHexDigits(char* out, std::uint32_t value, int digits)
{
    int index = digits;
    while (index >= 2) {
        index -= 2;
        writeHexByte(out + index, static_cast<std::uint8_t>(value));
        value >>= 8;
    }
    if (index == 1) {
        out[0] = kHexDigits[value & 0xF];
    }
    return static_cast<std::size_t>(digits);
}

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Two digits of a value below 100, with a leading zero.
inline std::size_t writeTwoDigits(char* out, unsigned value)
{
    out[0] = kDigitPairs[2 * value];
    out[1] = kDigitPairs[2 * value + 1];
    return 2;
}

inline std::size_t writeThreeDigits(char* out, unsigned value)
{
    out[0] = static_cast<char>('0' + value / 100);
    return 1 + writeTwoDigits(out + 1, value % 100);
}

// A value below 1000 without leading zeros.
inline std::size_t writeSmallUnsigned(char* out, unsigned value)
{
    if (value < 10) {
        out[0] = static_cast<char>('0' + value);
        return 1;
    }
    if (value < 100) {
        return writeTwoDigits(out, value);
    }
    return writeThreeDigits(out, value);
}

// Decimal without leading zeros; at most 20 characters. Counted first, then
// written from the end two digits a step.
inline std::size_t writeUnsigned(char* out, std::uint64_t value)
{
    std::size_t count = 1;
    for (std::uint64_t bound = 10; count < 20 && value >= bound; bound *= 10) {
        ++count;
    }
    std::size_t index = count;
    while (value >= 100) {
        index -= 2;
        writeTwoDigits(out + index, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        writeTwoDigits(out, static_cast<unsigned>(value));
    } else {
        out[0] = static_cast<char>('0' + value);
    }
    return count;
}

// Exactly `width` decimal digits, leading zeros included; higher digits are dropped.
// Two digits a step, in 32 bits where the value allows: the exports' time columns are a hot spot.
inline std::size_t writeZeroPadded(char* out, std::uint64_t value, int width)
{
    int index = width;
    while (index >= 2 && value > UINT32_MAX) {
        index -= 2;
        writeTwoDigits(out + index, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value > UINT32_MAX) {  // only the odd first digit is left
        if (index == 1) {
            out[0] = static_cast<char>('0' + value % 10);
        }
        return static_cast<std::size_t>(width);
    }
    auto small = static_cast<std::uint32_t>(value);
    while (index >= 2) {
        index -= 2;
        writeTwoDigits(out + index, small % 100);
        small /= 100;
    }
    if (index == 1) {
        out[0] = static_cast<char>('0' + small % 10);
    }
    return static_cast<std::size_t>(width);
}

// Signed decimal, a minus sign for negative values; at most 20 characters.
inline std::size_t writeSigned(char* out, std::int64_t value)
{
    if (value >= 0) {
        return writeUnsigned(out, static_cast<std::uint64_t>(value));
    }
    out[0] = '-';
    return 1 + writeUnsigned(out + 1, 0 - static_cast<std::uint64_t>(value));
}

}  // namespace morvatix
