// The periods of one identifier, kept so that their percentiles and median can
// be read at the end: a count per period while they take few different values
// (the usual case: a cyclic frame and its jitter), merged into buckets past
// that, so that memory stays bounded however long the capture and whatever its
// periods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace morvatix {

// Periods in ticks of the analyzer's clock (100 µs): every period is a whole number of them.
constexpr std::uint64_t kMicrosecondsPerTick = 100;

// At most this many runs (a value or bucket and its count) per identifier.
constexpr std::size_t kMostPeriodRuns = 128;

// A value has its own run below 2^bits ticks; at and above, each doubling of the
// periods is split into 2^(bits-1) buckets. The store starts at kExactPeriodBits
// (exact below 2^20 ticks, 104.8576 s; longer periods to one part in 2^20) and
// drops a bit at a time while it holds more than kMostPeriodRuns runs.
constexpr unsigned kExactPeriodBits = 20;

// Periods wait here a few at a time before they go to their runs, sorted and
// merged in one pass: with many identifiers the runs are rarely in cache, and a
// batch pays for one visit.
constexpr std::size_t kWaitingPeriods = 32;

struct PeriodStore {
    std::uint64_t count = 0;
    std::size_t waitingCount = 0;
    unsigned bits = kExactPeriodBits;
    // Ascending by key; each is key << kCountBits | count.
    std::vector<std::uint64_t> runs;
    std::uint32_t waiting[kWaitingPeriods] = {};
};

void addPeriod(PeriodStore& store, std::uint32_t ticks);

// The waiting periods into their runs (before the runs are read).
void settlePeriods(PeriodStore& store);

// The periods in ascending order as (ticks, how many) runs; a bucket's runs
// stand at its middle. Exact while the store keeps kExactPeriodBits. The
// waiting periods count as if settled.
std::vector<std::pair<double, std::uint64_t>> periodRuns(const PeriodStore& store);

// The `fraction` quantile (0 to 1) of the runs, linear between the two ranks
// around fraction * (count - 1); the runs must hold a period.
double periodQuantile(const std::vector<std::pair<double, std::uint64_t>>& runs, double fraction);

}  // namespace morvatix
