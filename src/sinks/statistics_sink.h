// Statistics of a capture: one row per port and identifier (frames, first and
// last clock time, periods, lengths seen, frames with findings), one summary
// per port (with its bus load) and one of the whole capture. As an aligned
// table for a terminal, or as CSV.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/bus_bits.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"
#include "sinks/load_series.h"
#include "sinks/period_store.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <span>

namespace morvatix {

// A column of the statistics: its title, its width in the terminal's table
// (the last is not padded), and what it holds in each kind of row ("" where
// the row leaves it empty).
struct StatisticsColumn {
    const char* title;
    std::size_t width;
    const char* identifierRows;
    const char* allRows;
    const char* captureRow;
};

std::span<const StatisticsColumn> statisticsColumns();

// What a frame updates comes first, so that it takes few cache lines: a
// capture may have thousands of identifiers, seldom all in cache.
struct IdentifierStatistics {
    std::uint64_t frames = 0;
    std::uint64_t lastClock = 0;  // microseconds since the capture day's midnight
    std::uint64_t shortestPeriod = UINT64_MAX;
    std::uint64_t longestPeriod = 0;
    std::uint64_t periodsTotal = 0;  // of the periods counted: a clock that goes back gives none
    std::uint64_t periods = 0;
    std::uint64_t bits = 0;  // on the bus, stuff bits included
    // The periods' mean and sum of squared deviations, updated period by period (in microseconds).
    double periodMean = 0;
    double periodSquares = 0;
    // The cycle time a description gives the identifier, in microseconds; 0 for none. Missing and late
    // frames against it are counted as the periods come, so that they stay exact however many there are.
    std::uint64_t cycleTime = 0;
    CanHeaderBits header;           // of the identifier's last CAN frame
    std::uint64_t lengths[2] = {};  // the data lengths seen, 0 to 127, as bits
    std::uint64_t withFindings = 0;
    std::uint64_t missing = 0;
    std::uint64_t late = 0;
    std::uint64_t firstClock = 0;
    // The overview page's trace of the identifier, kept here so that a frame touches no other place: the
    // bin its frames last marked, and its row of the bins' trace bits once a second bin holds one of them.
    std::uint64_t traceMarked = UINT64_MAX;
    std::int32_t traceBits = -1;
    // Apart from the row, which a frame touches more often: none once rows enough come before this one that
    // it cannot be shown where rows are few (see CaptureStatistics::shownRows), and the row then has no
    // percentile.
    std::unique_ptr<PeriodStore> periodStore;
};

struct PortStatistics {
    std::uint64_t frames = 0;
    std::uint64_t firstClock = 0;
    std::uint64_t lastClock = 0;
    std::uint64_t withFindings = 0;
    std::uint64_t bits = 0;
    // The bits of each whole second of the clock, by second since midnight: a second's frames count
    // together wherever they stand in the capture. The clock spans at most 2^32 ticks, 429,497 seconds.
    std::vector<std::uint64_t> bitsBySecond;
};

// Extended identifiers that get a row of their own; the frames of any further
// ones count together, so that memory stays bounded whatever the capture holds.
constexpr std::size_t kMostExtendedIdentifiers = 16'384;

// The identifiers seen, in a table of open addressing: a frame's look-up is the
// hot path of the statistics, and most identifiers are seen often. The table
// grows with the identifiers (a small capture needs little). Its hash takes a
// seed drawn when the table is first used, so that no capture can be made
// whose identifiers all fall on one run of slots. A table of few possible
// identifiers (standard CAN's 2,048, LIN's 64) has a slot for each instead,
// found without hash or search.
struct IdentifierTable {
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;  // no identifier has it (they have 29 bits)

    // Above 0: the identifiers are all below it, each at its own slot.
    std::uint32_t direct = 0;

    // Drawn per table: the slot of an identifier is (multiplier * identifier + addend) >> (64 - bits), a
    // universal multiply-shift hash whose collisions cannot be chosen without knowing them.
    std::uint64_t multiplier = 0;  // odd
    std::uint64_t addend = 0;

    // A slot's identifier and its entry's place in `entries` side by side: a look-up reads one cache line.
    struct Slot {
        std::uint32_t identifier;
        std::uint32_t position;
    };
    std::vector<Slot> slots;  // a power of two of them, at most half in use
    // Once a bounded table holds its most: a bit for each value of the hash (16 for each identifier held),
    // set for those of the identifiers held. An identifier whose bit is clear is not held, and nearly
    // every identifier asked about then is new: one bit, seldom out of cache, answers for most of them.
    std::vector<std::uint64_t> heldBits;
    std::vector<IdentifierStatistics> entries;    // none in a table of identifiers only
    std::vector<std::uint32_t> entryIdentifiers;  // of each entry, in the order they came
};

// A table of the identifiers below `bound`, each at its own slot.
inline IdentifierTable directTable(std::uint32_t bound)
{
    IdentifierTable table;
    table.direct = bound;
    return table;
}

// The entry of an identifier; null when it has none and the table holds `most` already.
IdentifierStatistics* identifierEntry(IdentifierTable& table, std::uint32_t identifier, std::size_t most);

// A table of identifiers only, without entries: adds the identifier when new; false when new and the table
// holds `most` already.
bool noteIdentifier(IdentifierTable& table, std::uint32_t identifier, std::size_t most);

// The orders (extended or not, then identifier) of the first `shownRows` CAN rows of a capture seen so
// far, the last on top, under `mutex`: the parts counting a capture on several threads share them, so that
// only the rows that may be shown keep their periods, whichever part counts them. `last` is the top's
// order once they are as many, and only falls: a row after it has as many rows before it.
struct FirstRowOrders {
    std::mutex mutex;
    std::vector<std::uint64_t> orders;
    std::atomic<std::uint64_t> last{UINT64_MAX};
};

struct CaptureStatistics {
    IdentifierTable standardCan = directTable(0x800);
    IdentifierTable extendedCan;
    // Those of the parts after the first, when counted in parts: kept as they are, since copying thousands
    // of entries into one table would take their room twice.
    std::vector<IdentifierTable> moreExtendedCan;
    IdentifierStatistics furtherExtendedCan;  // past kMostExtendedIdentifiers
    bool furtherClocked = false;              // a clock counted in it (counted in parts, see countFurtherClock)
    IdentifierTable lin = directTable(0x40);
    PortStatistics canPort;
    PortStatistics linPort;
    const SignalSet* signals = nullptr;  // gives cycle times; null without descriptions
    LoadSeries series;                   // counted only with an interval
    // Where only the first rows are shown (the overview page), the most CAN rows that keep their periods:
    // those of the CAN identifiers first in row order, since all others stand after as many rows. On a bus
    // of thousands of identifiers, storing every one's periods takes much of the counting's time.
    std::size_t shownRows = SIZE_MAX;
    // The first of them in the whole capture, shared by the parts that count it on several threads.
    std::shared_ptr<FirstRowOrders> firstRows = std::make_shared<FirstRowOrders>();
    // This table's rows that keep them, the last in row order on top: each by its order (extended or not,
    // then identifier) and its place in its table.
    struct KeptRow {
        std::uint64_t order;
        std::uint32_t place;
    };
    std::vector<KeptRow> keptRows;
    bool laterRowsDropped = false;  // the further and LIN rows gave theirs up: CAN rows enough came first
    // The ports' rates the loads are of, in tenths of a bit a second: those of the first capture counted
    // (a recording's files share them); unset, those of the settings the rows are written with.
    bool ratesSet = false;
    std::uint64_t canTenths = 0;
    std::uint64_t linTenths = 0;
};

// Counts a frame; a CAN frame in the row it returns. `further`: counted in parts, a frame whose extended
// identifier the thread that hands out the frames found past those that get rows; such frames count in
// the part of their identifier, and their clocks apart, in capture order, by countFurtherClock (alone, the
// row's table finds them, and a frame's clock counts with it).
IdentifierStatistics& countCanFrame(CaptureStatistics& statistics, const CanFrame& frame, bool further = false);
void countFurtherClock(CaptureStatistics& statistics, std::uint64_t clock);
// Counts a LIN frame; returns the row of its identifier, null for a frame without one.
IdentifierStatistics* countLinFrame(CaptureStatistics& statistics, const LinFrame& frame);

// Adds what a part counted to `into` (empty, or the parts before); `part` is left empty of entries. The
// ports' spans are set after, from where their frames stand in the whole capture.
void mergeStatistics(CaptureStatistics& into, CaptureStatistics& part);
void setPortSpans(CaptureStatistics& statistics, const PortSpan& can, const PortSpan& lin);

// Hands each row, titles first, to `visit` as one value per column (empty where
// the row has none); stops when it returns false, and returns whether all went.
// Only the first `shownRows` identifier rows are handed on (the summaries
// always are); `identifierRowCount`, when given, is set to how many there are.
using StatisticsRowVisit = std::function<bool(std::span<const std::string_view> values)>;
bool statisticsRows(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                    const SignalSet* signals, const StatisticsRowVisit& visit, std::size_t shownRows = SIZE_MAX,
                    std::size_t* identifierRowCount = nullptr);

// The rows, after all records were counted.
bool writeStatistics(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                     bool csv, Output& output, const SignalSet* signals = nullptr);

// The ports' set bit rates in tenths of a bit a second (LIN's is set in them); 0 when not above 0.
std::uint64_t canRateTenths(const CaptureSettings& settings);
std::uint64_t linRateTenths(const CaptureSettings& settings);

template <bool Csv>
class StatisticsSink {
public:
    // Every kind is counted: frames by identifier, the others in the capture's row.
    static constexpr Carried kCarried = kEveryKind;
    static constexpr TimeRule kTimeRule = TimeRule::recorded;

    StatisticsSink(Output& output, const SinkContext& context)
        : output_(output), context_(context),
          statistics_(context.statisticsSoFar != nullptr ? *context.statisticsSoFar : own_)
    {
        statistics_.signals = context.signals;
        if (!statistics_.ratesSet) {
            statistics_.ratesSet = true;
            statistics_.canTenths = canRateTenths(context.settings);
            statistics_.linTenths = linRateTenths(context.settings);
        }
        statistics_.series.interval = context.series != nullptr ? context.seriesInterval : 0;
    }

    // Counts on several threads, each the frames of its share of the identifiers (see furtherCanFrame).
    static constexpr bool kInParts = true;
    void absorb(StatisticsSink& part) { mergeStatistics(statistics_, part.statistics_); }
    void portSpans(const PortSpan& can, const PortSpan& lin) { setPortSpans(statistics_, can, lin); }

    bool furtherCanFrame(const CanFrame& frame, std::uint64_t)
    {
        countCanFrame(statistics_, frame, true);
        return true;
    }

    bool furtherClock(std::uint64_t clock)
    {
        countFurtherClock(statistics_, clock);
        return true;
    }

    bool begin() { return true; }

    bool canFrame(const CanFrame& frame, std::uint64_t)
    {
        countCanFrame(statistics_, frame);
        return true;
    }

    bool linFrame(const LinFrame& frame, std::uint64_t)
    {
        countLinFrame(statistics_, frame);
        return true;
    }

    bool inputRecord(MonitorRecord, std::uint64_t) { return true; }
    bool overrun(std::uint64_t) { return true; }
    bool unknownRecord(MonitorRecord) { return true; }
    bool cutShortRecord(MonitorRecord, std::uint64_t) { return true; }

    bool finish(const RecordCounts& counts)
    {
        if (context_.moreToCount) {
            return true;
        }
        RecordCounts total = counts;
        if (context_.countsSoFar != nullptr) {
            addCounts(total, *context_.countsSoFar);
        }
        return writeStatistics(statistics_, total, context_.settings, Csv, output_, context_.signals) &&
               (context_.series == nullptr ||
                writeLoadSeries(statistics_.series, statistics_.canTenths, statistics_.linTenths,
                                *context_.series));
    }

private:
    Output& output_;
    const SinkContext& context_;
    CaptureStatistics own_;
    CaptureStatistics& statistics_;  // own_, or what the captures before counted
};

}  // namespace morvatix
