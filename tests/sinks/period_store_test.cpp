// The periods of an identifier: exact percentiles up to the documented count,
// within the stated accuracy beyond it, in bounded memory.
#include "sinks/period_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace morvatix {
namespace {

TEST(PeriodStore, QuantilesAreLinearBetweenRanks)
{
    struct Case {
        std::vector<std::uint32_t> periods;
        double fraction;
        double expected;
    };
    const Case cases[] = {
        {{7}, 0.99, 7},
        {{150, 250}, 0.5, 200},
        {{150, 250}, 0.99, 249},
        {{100, 100, 300, 110, 140, 160}, 0.5, 125},
        {{100, 100, 300, 110, 140, 160}, 0.99, 293},
        {{5, 1, 3}, 0, 1},
        {{5, 1, 3}, 1, 5},
    };
    for (const Case& each : cases) {
        PeriodStore store;
        for (const std::uint32_t period : each.periods) {
            addPeriod(store, period);
        }
        EXPECT_DOUBLE_EQ(periodQuantile(periodRuns(store), each.fraction), each.expected) << each.periods.size();
    }
}

// The quantile of `periods` computed the plain way, for comparison.
double sortedQuantile(std::vector<std::uint32_t> periods, double fraction)
{
    std::sort(periods.begin(), periods.end());
    const double rank = fraction * static_cast<double>(periods.size() - 1);
    const std::size_t lower = static_cast<std::size_t>(rank);
    const double below = periods[lower];
    const double above = lower + 1 < periods.size() ? periods[lower + 1] : below;
    return below + (rank - static_cast<double>(lower)) * (above - below);
}

TEST(PeriodStore, ExactWhileThePeriodsTakeFewValuesHoweverMany)
{
    // A cyclic frame: 10 ms give or take 6 ms of jitter (121 values of the clock's ticks), and one long gap.
    PeriodStore store;
    std::vector<std::uint32_t> periods;
    std::uint32_t jitter = 7;
    for (int index = 0; index < 500'000; ++index) {
        jitter = (jitter * 1103515245u + 12345u) % 121u;
        periods.push_back(40 + jitter);
    }
    periods.push_back(3 * (1u << 20) + 5);  // past 2^20 ticks: to one part in 2^20
    for (const std::uint32_t period : periods) {
        addPeriod(store, period);
    }
    EXPECT_EQ(store.bits, kExactPeriodBits);
    const auto runs = periodRuns(store);
    for (const double fraction : {0.0, 0.25, 0.5, 0.99, 0.999}) {
        EXPECT_DOUBLE_EQ(periodQuantile(runs, fraction), sortedQuantile(periods, fraction)) << fraction;
    }
    const double longest = periodQuantile(runs, 1.0);
    EXPECT_NEAR(longest, 3.0 * (1u << 20) + 5, 3.0 * (1u << 20) / (1u << kExactPeriodBits));
}

TEST(PeriodStore, BoundedAndWithinItsStatedAccuracyWhateverThePeriods)
{
    struct Case {
        const char* name;
        std::uint32_t multiplier;  // of a generator that spreads the periods
        std::uint32_t modulus;     // periods below it
    };
    const Case cases[] = {
        {"a few hundred values", 2'654'435'761u, 300},
        {"spread over 1 to 30 s", 2'654'435'761u, 300'000},
        {"spread over every width", 2'654'435'761u, 0},
    };
    for (const Case& each : cases) {
        PeriodStore store;
        std::vector<std::uint32_t> periods;
        std::uint32_t period = 1;
        for (int index = 0; index < 300'000; ++index) {
            period = period * each.multiplier + 1;
            periods.push_back(each.modulus == 0 ? period : period % each.modulus);
            addPeriod(store, periods.back());
        }
        EXPECT_LE(store.runs.size(), kMostPeriodRuns) << each.name;
        EXPECT_EQ(store.count, periods.size()) << each.name;
        const auto runs = periodRuns(store);
        std::uint64_t counted = 0;
        for (const auto& run : runs) {
            counted += run.second;
        }
        EXPECT_EQ(counted, periods.size()) << each.name;
        // Each period stands within 2^-bits of itself, so does a quantile between two of them.
        const double accuracy = 1.0 / static_cast<double>(1u << store.bits);
        for (const double fraction : {0.0, 0.01, 0.5, 0.99, 1.0}) {
            const double exact = sortedQuantile(periods, fraction);
            EXPECT_NEAR(periodQuantile(runs, fraction), exact, exact * accuracy) << each.name << " " << fraction;
        }
    }
}

}  // namespace
}  // namespace morvatix
