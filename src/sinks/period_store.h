// The periods of one identifier, kept so that their percentiles and median can
// be read at the end: every period exactly up to kExactPeriods, past that in
// buckets of bounded count, so that memory stays bounded however long the capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morvatix {

// Periods in ticks of the analyzer's clock (100 µs): every period is a whole number of them.
constexpr std::uint64_t kMicrosecondsPerTick = 100;

// Past this many periods the store keeps buckets: a period below 2048 ticks
// (204.8 ms) still has a bucket of its own, a longer one shares its bucket with
// periods less than 1/2048 (0.05 %) apart.
constexpr std::size_t kExactPeriods = 4096;
constexpr unsigned kBucketBits = 11;

struct PeriodStore {
    std::vector<std::uint32_t> exact;                          // while there are at most kExactPeriods
    // Once past: (bucket, periods) in a table of open addressing, a power of two of slots at most half in
    // use, kNoBucket in a free one; sorted only when read.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> buckets;
    std::size_t bucketsUsed = 0;
    std::uint64_t count = 0;
};

constexpr std::uint32_t kNoBucket = UINT32_MAX;

void addPeriod(PeriodStore& store, std::uint32_t ticks);

// The periods in ascending order as (ticks, how many) runs; a bucket's runs
// stand at its middle. Exact while the store holds at most kExactPeriods.
std::vector<std::pair<double, std::uint64_t>> periodRuns(const PeriodStore& store);

// The `fraction` quantile (0 to 1) of the runs, linear between the two ranks
// around fraction * (count - 1); the runs must hold a period.
double periodQuantile(const std::vector<std::pair<double, std::uint64_t>>& runs, double fraction);

}  // namespace morvatix
