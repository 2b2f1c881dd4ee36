// The overview page: one self-contained HTML file with the capture's facts,
// each port's load over time, a trace of identifiers over time, the marks of
// overruns and LIN findings on the time axis, and the statistics table. It
// counts through the statistics, so its numbers are theirs; every list it
// shows is bounded, so that the page stays small whatever the capture holds.
#pragma once

#include "sinks/overview_bins.h"
#include "sinks/sink_contract.h"
#include "sinks/statistics_sink.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvatix {

constexpr std::size_t kMostChartPoints = 1000;      // intervals of the load charts, bins of trace and marks
constexpr std::size_t kMostTraceRows = 120;          // identifiers in the trace: the busiest
constexpr std::size_t kMostTableRows = 400;          // identifier rows of the statistics table
constexpr std::size_t kMostLabelBytes = 18;          // of a message name in the trace's labels
constexpr std::size_t kMostNameBytes = 120;          // of a message name in the table

// An identifier's row of the trace, made from the statistics once every record was counted.
struct TraceRow {
    bool lin = false;
    bool extended = false;
    bool further = false;  // the extended identifiers past the statistics' rows of their own
    std::uint32_t identifier = 0;
    std::uint64_t frames = 0;
    // A row whose frames all fell in one bin needs no bits: that bin is its first frame's, at any width the
    // bins widen to. Most rows of a capture with thousands of identifiers seen once or twice are such.
    std::uint64_t firstClock = 0;
    std::int32_t bits = -1;  // its row of the bins' traces, once a second bin holds one of its frames
};

// The trace's rows: the busiest identifiers, in the statistics' order (CAN standard, extended, further,
// then LIN; by identifier within each), and how many identifiers there are.
struct TraceRows {
    std::vector<TraceRow> shown;
    std::size_t total = 0;
};

// What the page is made of, once every record was counted.
struct OverviewFacts {
    const CaptureStatistics* statistics = nullptr;
    const OverviewBins* bins = nullptr;
    const TraceRows* trace = nullptr;
    const RecordCounts* counts = nullptr;
    const CaptureSettings* settings = nullptr;
    const SignalSet* signals = nullptr;
};

// The whole page.
std::string overviewPage(const OverviewFacts& facts);

// Marks the bit of the identifier counted in `counted` for the slot its frame's clock fell in, once a bin: a
// frame in the same bin as the one before marks nothing again, so that the trace's bits are touched once a
// bin, not once a frame. An identifier gets bits once a frame falls in another bin than its first frame.
inline void markRow(OverviewBins& bins, IdentifierStatistics& counted, std::size_t slot)
{
    const std::uint64_t mark = bins.moves * kBinSlots + slot;
    if (counted.traceMarked == mark) {
        return;
    }
    counted.traceMarked = mark;
    if (counted.traceBits < 0) {
        const std::size_t firstSlot = placedSlot(bins, counted.firstClock);
        if (firstSlot == slot) {
            return;
        }
        counted.traceBits = static_cast<std::int32_t>(addTraceRow(bins));
        markTrace(bins, static_cast<std::size_t>(counted.traceBits), firstSlot);
    }
    markTrace(bins, static_cast<std::size_t>(counted.traceBits), slot);
}

// Whether a frame of the row fell in the slot.
inline bool rowHas(const TraceRow& row, const OverviewBins& bins, std::size_t slot)
{
    if (row.bits < 0) {
        return row.frames > 0 && placedSlot(bins, row.firstClock) == slot;
    }
    return traceHas(bins, static_cast<std::size_t>(row.bits), slot);
}

// The trace's rows, of the `most` busiest identifiers the statistics have a row for. Busiest alike go in
// the statistics' order too, not in that of their tables, which counting on several threads changes.
TraceRows traceRows(const CaptureStatistics& statistics, std::size_t most);

class OverviewPageSink {
public:
    static constexpr Carried kCarried = kEveryKind;
    static constexpr TimeRule kTimeRule = TimeRule::recorded;

    OverviewPageSink(Output& output, const SinkContext& context) : output_(output), context_(context)
    {
        statistics_.signals = context.signals;
        statistics_.shownRows = kMostTableRows;
    }

    // Counts on several threads, each the frames of its share of the identifiers (and one part the
    // overruns) in bins of its own, which add up: a bin holds what falls in it, whatever came before.
    static constexpr bool kInParts = true;
    void absorb(OverviewPageSink& part);
    // The parts share which rows are the capture's first (only those keep their periods): each takes the
    // first part's.
    void countAlongside(const OverviewPageSink& first) { statistics_.firstRows = first.statistics_.firstRows; }
    void portSpans(const PortSpan& can, const PortSpan& lin) { setPortSpans(statistics_, can, lin); }

    bool begin() { return true; }

    bool canFrame(const CanFrame& frame, std::uint64_t) { return countInBins(frame, false); }
    bool furtherCanFrame(const CanFrame& frame, std::uint64_t) { return countInBins(frame, true); }

    // The further identifiers' clocks, in capture order, when counted in parts: their trace row is marked here.
    bool furtherClock(std::uint64_t clock)
    {
        countFurtherClock(statistics_, clock);
        markRow(bins_, statistics_.furtherExtendedCan, binSlot(bins_, clock));
        return true;
    }

    bool linFrame(const LinFrame& frame, std::uint64_t)
    {
        const std::uint64_t before = statistics_.linPort.bits;
        const std::uint64_t findingsBefore = statistics_.linPort.withFindings;
        IdentifierStatistics* const counted = countLinFrame(statistics_, frame);
        const std::size_t slot = binSlot(bins_, clockMicroseconds(frame.record));
        ++bins_.lin[slot].frames;
        bins_.lin[slot].bits += statistics_.linPort.bits - before;
        bins_.linFindings[slot] += statistics_.linPort.withFindings - findingsBefore;
        if (counted != nullptr) {
            markRow(bins_, *counted, slot);
        }
        return true;
    }

    bool inputRecord(MonitorRecord, std::uint64_t) { return true; }

    // An overrun takes the clock of the timed record before it (the statistics' rule of time keeps the clock).
    // In parts, the first part is handed the overruns.
    bool overrun(std::uint64_t clock)
    {
        ++bins_.overruns[binSlot(bins_, clock)];
        return true;
    }

    bool unknownRecord(MonitorRecord) { return true; }
    bool cutShortRecord(MonitorRecord, std::uint64_t) { return true; }

    bool finish(const RecordCounts& counts)
    {
        widenTo(bins_, kMostChartPoints);
        const TraceRows trace = traceRows(statistics_, kMostTraceRows);
        const std::string page = overviewPage(OverviewFacts{&statistics_, &bins_, &trace, &counts,
                                                            &context_.settings, context_.signals});
        return output_.writeBytes(page.data(), page.size());
    }

private:
    bool countInBins(const CanFrame& frame, bool further)
    {
        const std::uint64_t before = statistics_.canPort.bits;
        IdentifierStatistics& counted = countCanFrame(statistics_, frame, further);
        const std::size_t slot = binSlot(bins_, clockMicroseconds(frame.record));
        ++bins_.can[slot].frames;
        bins_.can[slot].bits += statistics_.canPort.bits - before;
        if (!further) {
            markRow(bins_, counted, slot);
        }
        return true;
    }

    Output& output_;
    const SinkContext& context_;
    CaptureStatistics statistics_;
    OverviewBins bins_;
};

}  // namespace morvatix
