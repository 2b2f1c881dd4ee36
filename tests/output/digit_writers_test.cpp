#include "output/digit_writers.h"

#include <gtest/gtest.h>

#include <string>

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
        char out[24] = {};
        EXPECT_EQ(writeZeroPadded(out, each.value, each.width), static_cast<std::size_t>(each.width));
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(each.width)), each.text) << each.value;
    }
}

}  // namespace
}  // namespace morvatix::testing
