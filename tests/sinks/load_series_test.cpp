// Loads of the series' intervals: the documented formula, rounded half up,
// also where the products pass 64 bits (a 32-bit build has no wider type).
#include "sinks/load_series.h"

#include <gtest/gtest.h>

namespace morvatix {
namespace {

TEST(LoadSeries, LoadsInHundredthsOfAPercent)
{
    struct Case {
        std::uint64_t bits;
        std::uint64_t tenths;    // of a bit a second
        std::uint64_t interval;  // microseconds
        std::uint64_t hundredths;
    };
    const Case cases[] = {
        {1'042, 5'000'000, 1'000'000, 21},  // 0.2084 %
        {1, 40'000, 1'000'000, 3},          // 0.025 %: a half, rounded up
        {1, 80'000, 1'000'000, 1},          // 0.0125 %
        {64, 96, 100, 666'666'667},         // 9.6 bit/s over 100 µs
        // A day of a gigabit at 1 Mbit/s: 100,000 %; bits × 10^11 takes 83 bits.
        {86'400'000'000'000, 10'000'000, 86'400'000'000, 10'000'000},
        // The largest rate over the longest interval.
        {1, 21'474'836'470, 86'400'000'000, 0},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(loadHundredths(each.bits, each.tenths, each.interval), each.hundredths)
            << each.bits << " " << each.tenths << " " << each.interval;
    }
}

}  // namespace
}  // namespace morvatix
