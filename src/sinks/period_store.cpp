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

// The only one of `count` runs that can be a key's: the first not below it, or the last. Without branches: the
// comparisons of a search are unpredictable.
std::size_t runIndex(const std::uint64_t* runs, std::size_t count, std::uint32_t key)
{
    if (count == 0) {
        return 0;
    }
    const std::uint64_t target = std::uint64_t{key} << kCountBits;
    const std::uint64_t* base = runs;
    // As many steps whatever the key: the loop's end is then foreseen.
    for (std::size_t length = count; length > 1;) {
        const std::size_t half = length / 2;
        // A mask, not a choice: compilers turn the choice into a branch.
        base += half & (std::size_t{0} - static_cast<std::size_t>(base[half - 1] < target));
        length -= half;
    }
    return static_cast<std::size_t>(base - runs);
}

// Room for `count` runs, doubling up to kMostPeriodRuns: few identifiers need them all.
void reserveRuns(std::vector<std::uint64_t>& runs, std::size_t count)
{
    if (count > runs.capacity()) {
        runs.reserve(std::min(kMostPeriodRuns, std::max(count, 2 * runs.capacity())));
    }
}

}  // namespace

void settlePeriods(PeriodStore& store)
{
    if (store.waitingCount == 0) {
        return;
    }
    // Periods whose run is there count in it (a cyclic frame's mostly are); the others are sorted, then
    // merged with the runs. The runs are seldom in cache (one identifier's kilobyte among thousands): each of
    // their cache lines is read first, all at once, rather than one miss after another down each search.
    std::uint64_t touched = 0;
    for (std::size_t index = 0; index < store.runs.size(); index += 8) {
        touched |= store.runs[index];
    }
    // All searches before any count: a search that read a run just counted would wait for that write.
    std::uint32_t keys[kWaitingPeriods];
    std::size_t found[kWaitingPeriods];
    std::uint64_t* const stored = store.runs.data();
    const std::size_t runCount = store.runs.size();
    for (std::size_t index = 0; index < store.waitingCount; ++index) {
        keys[index] = keyOf(store.waiting[index], store.bits);
        found[index] = runIndex(stored, runCount, keys[index]);
    }
    std::size_t newKeys = 0;
    for (std::size_t index = 0; index < store.waitingCount; ++index) {
        if (found[index] < runCount && runKey(stored[found[index]]) == keys[index]) {
            ++stored[found[index]];
        } else {
            keys[newKeys++] = keys[index];
        }
    }
    store.waitingCount = 0;
    // Every run counts a period, so `touched` is 0 only without runs, and then every key is new: asking for
    // it changes nothing but keeps the reads.
    if (newKeys == 0 && touched != 0) {
        return;
    }
    std::sort(keys, keys + newKeys);
    // The new keys with their counts: none has a run yet.
    std::uint64_t added[kWaitingPeriods];
    std::size_t addedCount = 0;
    for (std::size_t index = 0; index < newKeys; ++index) {
        if (addedCount > 0 && runKey(added[addedCount - 1]) == keys[index]) {
            ++added[addedCount - 1];
        } else {
            added[addedCount++] = std::uint64_t{keys[index]} << kCountBits | 1;
        }
    }
    const std::size_t count = runCount + addedCount;
    if (count <= kMostPeriodRuns) {
        // They fit: merged into the runs in place from the back, each run moved at most once.
        reserveRuns(store.runs, count);
        store.runs.resize(count);
        std::uint64_t* const runs = store.runs.data();
        std::size_t run = runCount;
        std::size_t put = count;
        for (std::size_t waiting = addedCount; waiting > 0;) {
            if (run > 0 && runs[run - 1] > added[waiting - 1]) {
                runs[--put] = runs[--run];
            } else {
                runs[--put] = added[--waiting];
            }
        }
        return;
    }
    std::uint64_t merged[kMostPeriodRuns + kWaitingPeriods];
    std::merge(store.runs.begin(), store.runs.end(), added, added + addedCount, merged);
    // Too many: coarser buckets until they fit. Only then, and one bit at a time, so that the store's bits are
    // the most with which all periods so far take at most kMostPeriodRuns buckets: what they are does not
    // hang on the order the periods came in.
    std::size_t kept = count;
    while (kept > kMostPeriodRuns && store.bits > 1) {
        kept = coarsen(merged, kept, store.bits);
        --store.bits;
    }
    reserveRuns(store.runs, kept);
    store.runs.assign(merged, merged + kept);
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
