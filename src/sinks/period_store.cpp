#include "sinks/period_store.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace morvatix {

namespace {

// The bucket of a period: itself below 2^kBucketBits, else its top kBucketBits
// bits and how far they were shifted. Buckets ascend with the periods.
std::uint32_t bucketOf(std::uint32_t ticks)
{
    const unsigned width = static_cast<unsigned>(std::bit_width(ticks));
    if (width <= kBucketBits) {
        return ticks;
    }
    const unsigned shift = width - kBucketBits;
    return (shift << kBucketBits) + (ticks >> shift);
}

// The middle of a bucket's periods.
double bucketMiddle(std::uint32_t bucket)
{
    const unsigned shift = bucket >> kBucketBits;
    if (shift == 0) {
        return bucket;
    }
    const double lowest = static_cast<double>(std::uint64_t{bucket & ((1u << kBucketBits) - 1)} << shift);
    return lowest + (static_cast<double>(std::uint64_t{1} << shift) - 1) / 2;
}

std::size_t slotOf(const PeriodStore& store, std::uint32_t bucket)
{
    const std::size_t mask = store.buckets.size() - 1;
    std::size_t slot = (bucket * std::size_t{0x9E3779B1}) & mask;
    while (store.buckets[slot].first != bucket && store.buckets[slot].first != kNoBucket) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

void addToBucket(PeriodStore& store, std::uint32_t bucket, std::uint64_t periods)
{
    if (2 * (store.bucketsUsed + 1) > store.buckets.size()) {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> old = std::move(store.buckets);
        store.buckets.assign(old.empty() ? 64 : 2 * old.size(), {kNoBucket, 0});
        for (const auto& entry : old) {
            if (entry.first != kNoBucket) {
                store.buckets[slotOf(store, entry.first)] = entry;
            }
        }
    }
    auto& entry = store.buckets[slotOf(store, bucket)];
    if (entry.first == kNoBucket) {
        entry.first = bucket;
        ++store.bucketsUsed;
    }
    entry.second += periods;
}

}  // namespace

void addPeriod(PeriodStore& store, std::uint32_t ticks)
{
    ++store.count;
    if (store.count <= kExactPeriods) {
        store.exact.push_back(ticks);
        return;
    }
    if (!store.exact.empty()) {
        for (const std::uint32_t each : store.exact) {
            addToBucket(store, bucketOf(each), 1);
        }
        store.exact = {};  // its memory given back
    }
    addToBucket(store, bucketOf(ticks), 1);
}

std::vector<std::pair<double, std::uint64_t>> periodRuns(const PeriodStore& store)
{
    std::vector<std::pair<double, std::uint64_t>> runs;
    if (!store.exact.empty()) {
        std::vector<std::uint32_t> sorted = store.exact;
        std::sort(sorted.begin(), sorted.end());
        for (const std::uint32_t each : sorted) {
            if (!runs.empty() && runs.back().first == each) {
                ++runs.back().second;
            } else {
                runs.emplace_back(each, 1);
            }
        }
        return runs;
    }
    std::vector<std::pair<std::uint32_t, std::uint64_t>> used;
    used.reserve(store.bucketsUsed);
    for (const auto& entry : store.buckets) {
        if (entry.first != kNoBucket) {
            used.push_back(entry);
        }
    }
    std::sort(used.begin(), used.end());
    runs.reserve(used.size());
    for (const auto& [bucket, periods] : used) {
        runs.emplace_back(bucketMiddle(bucket), periods);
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
