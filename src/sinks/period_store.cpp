#include "sinks/period_store.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvatix {

namespace {

// A run's count in its low bits: 2^38 periods would take a capture of some 9 TB.
constexpr unsigned kCountBits = 38;
constexpr std::uint64_t kCountMask = (std::uint64_t{1} << kCountBits) - 1;

// The key of a period: itself below 2^bits, else its top `bits` bits and how far
// they were shifted. Keys ascend with the periods, and a bucket of fewer bits
// holds whole buckets of more. With at most kExactPeriodBits bits a key takes
// fewer than 2^24 values.
std::uint32_t keyOf(std::uint32_t ticks, unsigned bits)
{
    const unsigned width = static_cast<unsigned>(std::bit_width(ticks));
    if (width <= bits) {
        return ticks;
    }
    const unsigned shift = width - bits;
    return (shift << bits) + (ticks >> shift);
}

// The lowest period of a key and how many periods it covers.
std::pair<std::uint64_t, std::uint64_t> keyRange(std::uint32_t key, unsigned bits)
{
    const unsigned shift = key >> bits;
    const std::uint64_t lowest = std::uint64_t{key & ((1u << bits) - 1)} << shift;
    return {lowest, std::uint64_t{1} << shift};
}

std::uint32_t runKey(std::uint64_t run)
{
    return static_cast<std::uint32_t>(run >> kCountBits);
}

// One bit fewer for every key, neighbouring runs that fall together merged.
void coarsen(PeriodStore& store)
{
    const unsigned bits = store.bits - 1;
    std::size_t kept = 0;
    for (const std::uint64_t run : store.runs) {
        const std::uint64_t key = keyOf(static_cast<std::uint32_t>(keyRange(runKey(run), store.bits).first), bits);
        if (kept > 0 && runKey(store.runs[kept - 1]) == key) {
            store.runs[kept - 1] += run & kCountMask;
        } else {
            store.runs[kept++] = key << kCountBits | (run & kCountMask);
        }
    }
    store.runs.resize(kept);
    store.bits = bits;
    store.hint = 0;
}

void settlePeriod(PeriodStore& store, std::uint32_t ticks)
{
    const std::uint64_t key = keyOf(ticks, store.bits);
    if (store.hint < store.runs.size() && runKey(store.runs[store.hint]) == key) {
        ++store.runs[store.hint];
        return;
    }
    const auto place = std::lower_bound(store.runs.begin(), store.runs.end(), key << kCountBits);
    if (place != store.runs.end() && runKey(*place) == key) {
        ++*place;
        store.hint = static_cast<std::size_t>(place - store.runs.begin());
        return;
    }
    if (store.runs.size() < kMostPeriodRuns) {
        store.hint = static_cast<std::size_t>(place - store.runs.begin());
        store.runs.insert(place, key << kCountBits | 1);
        return;
    }
    // Full: coarser buckets until a quarter of the runs is free, so that this is rare.
    while (store.runs.size() > kMostPeriodRuns * 3 / 4 && store.bits > 1) {
        coarsen(store);
    }
    settlePeriod(store, ticks);
}

}  // namespace

void settlePeriods(PeriodStore& store)
{
    for (std::size_t index = 0; index < store.waitingCount; ++index) {
        settlePeriod(store, store.waiting[index]);
    }
    store.waitingCount = 0;
}

void addPeriod(PeriodStore& store, std::uint32_t ticks)
{
    ++store.count;
    store.waiting[store.waitingCount++] = ticks;
    if (store.waitingCount == kWaitingPeriods) {
        settlePeriods(store);
    }
}

std::vector<std::pair<double, std::uint64_t>> periodRuns(const PeriodStore& stored)
{
    PeriodStore store = stored;
    settlePeriods(store);
    std::vector<std::pair<double, std::uint64_t>> runs;
    runs.reserve(store.runs.size());
    for (const std::uint64_t run : store.runs) {
        const auto [lowest, covered] = keyRange(runKey(run), store.bits);
        runs.emplace_back(static_cast<double>(lowest) + static_cast<double>(covered - 1) / 2, run & kCountMask);
    }
    return runs;
}

double periodQuantile(const std::vector<std::pair<double, std::uint64_t>>& runs, double fraction)
{
    std::uint64_t count = 0;
    for (const auto& run : runs) {
        count += run.second;
    }
    const double rank = fraction * static_cast<double>(count - 1);
    const std::uint64_t lower = static_cast<std::uint64_t>(std::floor(rank));
    const double share = rank - static_cast<double>(lower);
    // The periods at ranks `lower` and `lower + 1`.
    double below = 0;
    double above = 0;
    std::uint64_t passed = 0;
    bool found = false;
    for (const auto& [value, periods] : runs) {
        if (!found && lower < passed + periods) {
            below = value;
            found = true;
        }
        if (found && lower + 1 < passed + periods) {
            above = value;
            return below + share * (above - below);
        }
        passed += periods;
    }
    return below;  // `lower` is the last rank
}

}  // namespace morvatix
