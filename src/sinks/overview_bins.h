// The capture's time cut into bins of one width for the overview page's charts:
// each port's frames and bus bits, the marks (overruns, LIN frames with
// findings) and, per identifier, which bins hold its frames. The span is known
// only at the end, so the bins start at one clock tick and double in width
// (neighbours merged in pairs) whenever the clock times seen span more than
// half of the slots held:
// memory stays bounded whatever the capture's length. A bin is numbered
// clock / width, as the load series numbers its intervals, so that a bin holds
// what the series holds at that interval.
#pragma once

#include "sinks/load_series.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvatix {

constexpr std::uint64_t kFirstBinWidth = 100;  // microseconds: the clock's tick
constexpr std::size_t kBinSlots = 2048;          // bins held while counting

struct OverviewBins {
    std::uint64_t width = kFirstBinWidth;  // microseconds
    std::uint64_t base = 0;                // the number of slot 0
    bool any = false;                      // whether a clock time was placed
    std::uint64_t low = 0;                 // the numbers of the first and last bins placed
    std::uint64_t high = 0;
    std::uint64_t moves = 0;               // how often the bins moved or widened: a slot means another bin after
    std::uint64_t earliest = UINT64_MAX;   // the clock times placed, microseconds
    std::uint64_t latest = 0;
    std::vector<SeriesInterval> can = std::vector<SeriesInterval>(kBinSlots);
    std::vector<SeriesInterval> lin = std::vector<SeriesInterval>(kBinSlots);
    std::vector<std::uint64_t> overruns = std::vector<std::uint64_t>(kBinSlots);
    std::vector<std::uint64_t> linFindings = std::vector<std::uint64_t>(kBinSlots);
    // The trace: one bit per identifier's row in each slot, slot by slot (`traceWords` words a slot): the
    // frames of one stretch of time mark the same few slots, whichever identifiers they carry.
    std::vector<std::uint64_t> traces;
    std::size_t traceWords = 0;
    std::size_t traceRows = 0;
    std::vector<std::uint64_t> spareTraces;  // where the traces move when the bins do
};

// The slot of a clock time (microseconds); widens or moves the bins when it falls outside them.
std::size_t binSlot(OverviewBins& bins, std::uint64_t clock);

// The slot of a clock time placed before (the bins hold every one placed).
inline std::size_t placedSlot(const OverviewBins& bins, std::uint64_t clock)
{
    return static_cast<std::size_t>(clock / bins.width - bins.base);
}

// Appends an empty trace row; returns its index.
std::size_t addTraceRow(OverviewBins& bins);

inline void markTrace(OverviewBins& bins, std::size_t row, std::size_t slot)
{
    bins.traces[slot * bins.traceWords + row / 64] |= std::uint64_t{1} << (row % 64);
}

inline bool traceHas(const OverviewBins& bins, std::size_t row, std::size_t slot)
{
    return (bins.traces[slot * bins.traceWords + row / 64] >> (row % 64) & 1) != 0;
}

// The bins as a load series of their width: each bin's frames and bits counted into it by the series' own
// count, so that the page's intervals are what --series writes at that interval.
LoadSeries seriesOfBins(const OverviewBins& bins);

// Adds the bins of a part of a count on several threads to `into`: both are widened alike first; the part's
// trace rows come after those of `into`. Leaves `part` spent.
void mergeBins(OverviewBins& into, OverviewBins& part);

// Doubles the width until the bins placed number at most `most` (at least 1).
void widenTo(OverviewBins& bins, std::size_t most);

}  // namespace morvatix
