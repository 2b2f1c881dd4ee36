/*
 * Checks the decimal and hexadecimal digit writers against fixed texts and against snprintf of the
 * same values. Each writer gets a buffer and a value and is expected to return how many characters
 * it wrote, with no terminator counted, so each test reads back exactly that many. The fixed-width
 * writers keep the low digits and pad with zeros, so a width narrower than the value drops its
 * high digits.
 */
#include "output/digit_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace morvatix::testing {
namespace {

TEST(DigitWriters, ZeroPadded)
{
    struct Case {
        std::uint64_t value;
        int width;
        const char* text;
    };
    const Case cases[] = {
        {0, 1, "0"},
        {7, 6, "000007"},
        {123456, 6, "123456"},
        {1234567, 6, "234567"},  // higher digits are dropped
        {429'496, 10, "0000429496"},
        {4'294'967'295u, 10, "4294967295"},
        {4'294'967'296u, 11, "04294967296"},
        {429'496'729'500'000ull, 15, "429496729500000"},
        {18'446'744'073'709'551'615ull, 20, "18446744073709551615"},
        {18'446'744'073'709'551'615ull, 19, "8446744073709551615"},
        {98'765'432'109ull, 5, "32109"},
    };
    for (const Case& each : cases) {
        // Zeroed and wider than the 20 digits of the largest case, so only the first width
        // characters are compared.
        char out[24] = {};
        EXPECT_EQ(writeZeroPadded(out, each.value, each.width), static_cast<std::size_t>(each.width));
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(each.width)), each.text) << each.value;
    }
}

TEST(DigitWriters, DecimalAndHexadecimal)
{
    // Every count of digits and each end of it, against the C library's text of the same value.
    std::vector<std::uint64_t> values = {0, UINT64_MAX};
    // Stopping at UINT64_MAX / 10 keeps power * 10 from wrapping, so power runs from 1 to 10^18.
    // Each power and power * 10 - 1 are the smallest and largest values with that many digits,
    // e.g. 100 and 999, and UINT64_MAX adds the 20-digit case.
    for (std::uint64_t power = 1; power <= UINT64_MAX / 10; power *= 10) {
        values.insert(values.end(), {power, power * 10 - 1, power * 7 + 3});
    }
    for (const std::uint64_t value : values) {
        char out[24] = {};
        char expected[24] = {};
        const auto size = static_cast<std::size_t>(std::snprintf(expected, sizeof expected, "%llu",
                                                                 static_cast<unsigned long long>(value)));
        ASSERT_EQ(writeUnsigned(out, value), size) << value;
        EXPECT_EQ(std::string(out, size), expected);
        if (value <= INT64_MAX) {
            // Unsigned subtraction wraps, so the cast yields -value, and 0 stays 0.
            const auto negative = static_cast<std::int64_t>(0 - value);
            std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(negative));
            EXPECT_EQ(std::string(out, writeSigned(out, negative)), expected);
        }
    }
    struct Hex {
        std::uint32_t value;
        int digits;
        const char* text;
    };
    // 0x12345 in 4 digits loses its top digit, and 0x5 in 5 digits gains four leading zeros.
    const Hex hexes[] = {{0, 1, "0"}, {0xA, 1, "A"}, {0x7FF, 3, "7FF"}, {0x1ABCDEF, 8, "01ABCDEF"},
                         {0xFFFFFFFF, 8, "FFFFFFFF"}, {0x12345, 4, "2345"}, {0x3C, 2, "3C"}, {0x5, 5, "00005"}};
    for (const Hex& each : hexes) {
        char out[12] = {};
        EXPECT_EQ(writeHexDigits(out, each.value, each.digits), static_cast<std::size_t>(each.digits));
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(each.digits)), each.text);
    }
    for (unsigned value = 0; value < 1000; ++value) {
        // Exactly three bytes, because values below 1000 must fit with no terminator. Expected
        // needs a fourth byte for the terminator that snprintf writes.
        char out[3] = {};
        char expected[4] = {};
        const auto size = static_cast<std::size_t>(std::snprintf(expected, sizeof expected, "%u", value));
        ASSERT_EQ(writeSmallUnsigned(out, value), size) << value;
        EXPECT_EQ(std::string(out, size), expected);
    }
    for (unsigned value = 0; value < 256; ++value) {
        char out[2] = {};
        char expected[3] = {};
        // Two uppercase digits with a leading zero, e.g. 10 gives 0A.
        std::snprintf(expected, sizeof expected, "%02X", value);
        writeHexByte(out, static_cast<std::uint8_t>(value));
        EXPECT_EQ(std::string(out, 2), expected);
    }
}

}  // namespace
}  // namespace morvatix::testing
