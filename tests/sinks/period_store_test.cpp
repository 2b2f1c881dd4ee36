// The periods of an identifier: exact percentiles up to the documented count,
// within the stated accuracy beyond it, in bounded memory.
#include "sinks/period_store.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(PeriodStore, ExactUpToItsCountThenWithinItsAccuracy)
{
    PeriodStore store;
    for (std::uint32_t period = 1; period <= kExactPeriods; ++period) {
        addPeriod(store, period * 3);
    }
    // Ranks 0.99 x 4095 = 4054.05: between 3 x 4055 and 3 x 4056.
    EXPECT_DOUBLE_EQ(periodQuantile(periodRuns(store), 0.99), 3 * 4055.05);
    EXPECT_EQ(store.exact.size(), kExactPeriods);

    addPeriod(store, 3 * 4097);
    EXPECT_TRUE(store.exact.empty());
    const double percentile = periodQuantile(periodRuns(store), 0.99);
    const double exact = 3 * 4056.04;  // rank 0.99 x 4096 = 4055.04
    EXPECT_NEAR(percentile, exact, exact / (1 << kBucketBits));
    // Below 2^11 ticks a period keeps a bucket of its own: the median of 3, 6, ... is exact.
    EXPECT_DOUBLE_EQ(periodQuantile(periodRuns(store), 0.0), 3);
    EXPECT_DOUBLE_EQ(periodQuantile(periodRuns(store), 300.0 / 4096), 3 * 301);
}

TEST(PeriodStore, BucketsStayBoundedWhateverThePeriods)
{
    PeriodStore store;
    std::uint32_t period = 1;
    for (int index = 0; index < 3'000'000; ++index) {
        addPeriod(store, period);
        period = period * 2'654'435'761u + 1;  // spread over every width
    }
    EXPECT_EQ(store.count, 3'000'000u);
    // 2^11 buckets of single periods, then 2^10 for each of the 21 wider widths.
    EXPECT_LE(store.bucketsUsed, (1u << kBucketBits) + 21u * (1u << (kBucketBits - 1)));
    EXPECT_LE(store.buckets.size(), 4 * store.bucketsUsed);
    const double top = periodQuantile(periodRuns(store), 1.0);
    EXPECT_LE(top, 4294967295.0);
    EXPECT_GE(top, 4294967295.0 * (1 - 1.0 / (1 << kBucketBits)));
}

}  // namespace
}  // namespace morvatix
