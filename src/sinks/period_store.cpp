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

// One bit fewer for every key of `runs`, neighbouring runs that fall together merged; returns how many remain.
std::size_t coarsen(std::uint64_t* runs, std::size_t count, unsigned bits)
{
    std::size_t kept = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint64_t run = runs[index];
        const std::uint64_t key = keyOf(static_cast<std::uint32_t>(keyRange(runKey(run), bits).first), bits - 1);
        if (kept > 0 && runKey(runs[kept - 1]) == key) {
            runs[kept - 1] += run & kCountMask;
        } else {
            runs[kept++] = key << kCountBits | (run & kCountMask);
        }
    }
    return kept;
}

}  // namespace

void settlePeriods(PeriodStore& store)
{
    if (store.waitingCount == 0) {
        return;
    }
    // The waiting periods sorted, then merged with the runs in one pass.
    std::uint32_t keys[kWaitingPeriods];
    for (std::size_t index = 0; index < store.waitingCount; ++index) {
        keys[index] = keyOf(store.waiting[index], store.bits);
    }
    std::sort(keys, keys + store.waitingCount);
    std::uint64_t merged[kMostPeriodRuns + kWaitingPeriods];
    std::size_t count = 0;
    const auto put = [&](std::uint64_t key, std::uint64_t periods) {
        if (count > 0 && runKey(merged[count - 1]) == key) {
            merged[count - 1] += periods;
        } else {
            merged[count++] = key << kCountBits | periods;
        }
    };
    std::size_t run = 0;
    std::size_t waiting = 0;
    while (run < store.runs.size() || waiting < store.waitingCount) {
        if (waiting == store.waitingCount || (run < store.runs.size() && runKey(store.runs[run]) <= keys[waiting])) {
            put(runKey(store.runs[run]), store.runs[run] & kCountMask);
            ++run;
        } else {
            put(keys[waiting], 1);
            ++waiting;
        }
    }
    store.waitingCount = 0;
    // Too many: coarser buckets until a quarter of the room is free, so that this is rare.
    if (count > kMostPeriodRuns) {
        while (count > kMostPeriodRuns * 3 / 4 && store.bits > 1) {
            count = coarsen(merged, count, store.bits);
            --store.bits;
        }
    }
    if (count > store.runs.capacity()) {
        store.runs.reserve(std::min(kMostPeriodRuns, std::max(count, 2 * store.runs.capacity())));
    }
    store.runs.assign(merged, merged + count);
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
