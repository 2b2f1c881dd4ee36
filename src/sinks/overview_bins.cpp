#include "sinks/overview_bins.h"

#include <algorithm>
#include <bit>

namespace morvatix {

namespace {

// Moves every bin to its place under a width `shift` doublings wider and slot 0 at `newBase` (a number
// of the new width); the bins placed must fit.
void rebin(OverviewBins& bins, unsigned shift, std::uint64_t newBase)
{
    const std::uint64_t oldBase = bins.base;
    const auto target = [&](std::size_t slot) { return static_cast<std::size_t>(((oldBase + slot) >> shift) - newBase); };
    const std::size_t first = static_cast<std::size_t>(bins.low - oldBase);
    const std::size_t last = static_cast<std::size_t>(bins.high - oldBase);
    auto moveCounts = [&](std::vector<SeriesInterval>& counts) {
        std::vector<SeriesInterval> moved(kBinSlots);
        for (std::size_t slot = first; slot <= last; ++slot) {
            moved[target(slot)].frames += counts[slot].frames;
            moved[target(slot)].bits += counts[slot].bits;
        }
        counts.swap(moved);
    };
    auto moveMarks = [&](std::vector<std::uint64_t>& marks) {
        std::vector<std::uint64_t> moved(kBinSlots);
        for (std::size_t slot = first; slot <= last; ++slot) {
            moved[target(slot)] += marks[slot];
        }
        marks.swap(moved);
    };
    moveCounts(bins.can);
    moveCounts(bins.lin);
    moveMarks(bins.overruns);
    moveMarks(bins.linFindings);
    if (bins.traceWords > 0) {
        std::vector<std::uint64_t>& traces = bins.spareTraces;
        traces.assign(bins.traces.size(), 0);
        const std::size_t words = bins.traceWords;
        for (std::size_t slot = first; slot <= last; ++slot) {
            const std::uint64_t* from = &bins.traces[slot * words];
            std::uint64_t* to = &traces[target(slot) * words];
            for (std::size_t word = 0; word < words; ++word) {
                to[word] |= from[word];
            }
        }
        bins.traces.swap(traces);
    }
    bins.width <<= shift;
    bins.low >>= shift;
    bins.high >>= shift;
    bins.base = newBase;
    ++bins.moves;
}

// Slot 0's number for the bins low to high (at most half the slots), with three quarters of the room left
// on the side the clock went to and a quarter on the other: a clock that runs on, or goes a little back,
// moves the bins again only after it crossed a quarter of the slots.
std::uint64_t placedBase(std::uint64_t low, std::uint64_t high, bool onwards)
{
    const std::uint64_t room = kBinSlots - (high - low + 1);
    const std::uint64_t behind = onwards ? room / 4 : room - room / 4;
    return low >= behind ? low - behind : 0;
}

}  // namespace

std::size_t binSlot(OverviewBins& bins, std::uint64_t clock)
{
    bins.earliest = std::min(bins.earliest, clock);
    bins.latest = std::max(bins.latest, clock);
    std::uint64_t number = clock / bins.width;
    if (!bins.any) {
        bins.any = true;
        bins.low = bins.high = number;
        bins.base = placedBase(number, number, true);
        return static_cast<std::size_t>(number - bins.base);
    }
    if (number >= bins.base && number - bins.base < kBinSlots) {
        bins.low = std::min(bins.low, number);
        bins.high = std::max(bins.high, number);
        return static_cast<std::size_t>(number - bins.base);
    }
    const bool onwards = number > bins.high;
    const std::uint64_t low = std::min(bins.low, number);
    const std::uint64_t high = std::max(bins.high, number);
    unsigned shift = 0;
    while ((high >> shift) - (low >> shift) + 1 > kBinSlots / 2) {
        ++shift;
    }
    rebin(bins, shift, placedBase(low >> shift, high >> shift, onwards));
    number = clock / bins.width;
    bins.low = std::min(bins.low, number);
    bins.high = std::max(bins.high, number);
    return static_cast<std::size_t>(number - bins.base);
}

std::size_t addTraceRow(OverviewBins& bins)
{
    if (bins.traceRows == 64 * bins.traceWords) {
        // Twice the words a slot: each slot's words move to their new place.
        const std::size_t words = std::max<std::size_t>(1, 2 * bins.traceWords);
        std::vector<std::uint64_t> traces(kBinSlots * words);
        for (std::size_t slot = 0; slot < kBinSlots && bins.traceWords > 0; ++slot) {
            std::copy_n(&bins.traces[slot * bins.traceWords], bins.traceWords, &traces[slot * words]);
        }
        bins.traces.swap(traces);
        bins.traceWords = words;
        std::vector<std::uint64_t>().swap(bins.spareTraces);
    }
    return bins.traceRows++;
}

namespace {

// The part's trace rows after those of `into`, slot by slot.
void appendTraceRows(OverviewBins& into, const OverviewBins& part)
{
    const std::size_t rows = into.traceRows + part.traceRows;
    const std::size_t words = (rows + 63) / 64;
    std::vector<std::uint64_t> traces(kBinSlots * words);
    const std::size_t offset = into.traceRows % 64;
    for (std::size_t slot = 0; slot < kBinSlots; ++slot) {
        std::uint64_t* to = &traces[slot * words];
        if (into.traceWords > 0) {
            std::copy_n(&into.traces[slot * into.traceWords], (into.traceRows + 63) / 64, to);
        }
        to += into.traceRows / 64;
        for (std::size_t word = 0; word < (part.traceRows + 63) / 64; ++word) {
            const std::uint64_t marks = part.traces[slot * part.traceWords + word];
            to[word] |= marks << offset;
            if (offset > 0 && marks >> (64 - offset) != 0) {
                to[word + 1] |= marks >> (64 - offset);
            }
        }
    }
    into.traces.swap(traces);
    into.traceWords = words;
    into.traceRows = rows;
}

}  // namespace

LoadSeries seriesOfBins(const OverviewBins& bins)
{
    LoadSeries series;
    series.interval = bins.width;
    if (!bins.any) {
        return series;
    }
    for (std::uint64_t number = bins.low; number <= bins.high; ++number) {
        const std::size_t slot = static_cast<std::size_t>(number - bins.base);
        for (auto [port, counted] : {std::pair{&series.can, bins.can[slot]}, std::pair{&series.lin, bins.lin[slot]}}) {
            if (counted.frames > 0) {
                countInSeries(series, *port, number * bins.width, counted.bits, counted.frames);
            }
        }
    }
    return series;
}

void mergeBins(OverviewBins& into, OverviewBins& part)
{
    if (!part.any) {  // then it holds no trace row either
        return;
    }
    if (!into.any) {
        into = std::move(part);
        return;
    }
    // Both at the wider width, or wider still until what both placed fits: a bin's counts and marks are
    // those of the clock times in it, whichever bins they were counted in first.
    const auto doublings = [](const OverviewBins& bins) {
        return static_cast<unsigned>(std::countr_zero(bins.width / kFirstBinWidth));
    };
    const unsigned intoDoublings = doublings(into);
    const unsigned partDoublings = doublings(part);
    unsigned wide = std::max(intoDoublings, partDoublings);
    const auto low = [&] { return std::min(into.low >> (wide - intoDoublings), part.low >> (wide - partDoublings)); };
    const auto high = [&] {
        return std::max(into.high >> (wide - intoDoublings), part.high >> (wide - partDoublings));
    };
    while (high() - low() + 1 > kBinSlots / 2) {
        ++wide;
    }
    const std::uint64_t base = placedBase(low(), high(), true);
    if (wide != intoDoublings || base != into.base) {
        rebin(into, wide - intoDoublings, base);
    }
    if (wide != partDoublings || base != part.base) {
        rebin(part, wide - partDoublings, base);
    }
    // The room the traces move through while counting is not needed for adding them: freed first, so that
    // the traces of all parts side by side take no more than one thread's traces and that room.
    std::vector<std::uint64_t>().swap(into.spareTraces);
    std::vector<std::uint64_t>().swap(part.spareTraces);
    for (std::size_t slot = 0; slot < kBinSlots; ++slot) {
        into.can[slot].frames += part.can[slot].frames;
        into.can[slot].bits += part.can[slot].bits;
        into.lin[slot].frames += part.lin[slot].frames;
        into.lin[slot].bits += part.lin[slot].bits;
        into.overruns[slot] += part.overruns[slot];
        into.linFindings[slot] += part.linFindings[slot];
    }
    if (part.traceRows > 0) {
        appendTraceRows(into, part);
    }
    into.low = std::min(into.low, part.low);
    into.high = std::max(into.high, part.high);
    into.earliest = std::min(into.earliest, part.earliest);
    into.latest = std::max(into.latest, part.latest);
}

void widenTo(OverviewBins& bins, std::size_t most)
{
    if (!bins.any) {
        return;
    }
    unsigned shift = 0;
    while (((bins.high >> shift) - (bins.low >> shift) + 1) > std::max<std::size_t>(most, 1)) {
        ++shift;
    }
    if (shift > 0) {
        rebin(bins, shift, placedBase(bins.low >> shift, bins.high >> shift, true));
    }
}

}  // namespace morvatix
