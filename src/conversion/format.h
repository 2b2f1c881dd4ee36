// What every output format is described by: its name and suffix, what it
// carries, its rule of time, and its sink (the type that writes it). The table
// of formats is in formats.h; the loop that feeds a sink is record_loop.h; what
// a sink is given is in sinks/sink_contract.h.
#pragma once

#include "capture/capture_settings.h"
#include "capture/monitor_slots.h"
#include "conversion/clock_table.h"
#include "conversion/selection.h"
#include "output/output.h"
#include "sinks/sink_contract.h"
#include "platform/platform.h"

#include <cstdint>

namespace morvatix {

struct RecordWalk;

// Absolute times put every frame at its clock time on the capture's day;
// relative times put the first exported record at 0 s.
enum class TimeBase { absolute, relative };

// Slots in each range of records the workers of a conversion share out:
// 256 KiB of them. A range in flight holds its slots and the bytes made of
// them (up to a few times as many); smaller ranges keep a conversion's memory
// small, and larger ones measured no faster.
constexpr std::uint32_t kRangeSlots = (256u << 10) / kSlotSize;

// What a conversion knows beyond the records: given to every sink.
struct FormatContext {
    CaptureSettings settings;
    LocalTime now;                     // when the conversion runs (the report's first line)
    ClockTable day;                    // the capture day's clock times as microseconds since 1970
    TimeBase base = TimeBase::absolute;
    Selection selection;  // the records kept; by default all
    const SignalSet* signals = nullptr;  // the signals table's descriptions
    void* sinkTarget = nullptr;          // see ConversionRequest
    unsigned workers = 1;                // threads that make the records into bytes; 1: this one alone
    std::uint32_t rangeSlots = kRangeSlots;  // what each worker takes at a time (tests make it small)
    Output* series = nullptr;            // the statistics' load series; null without one
    std::uint64_t seriesInterval = 0;    // microseconds
    CaptureStatistics* statisticsSoFar = nullptr;  // several captures counted as one; see SinkContext
    const RecordCounts* countsSoFar = nullptr;
    bool moreToCount = false;
};

// Where the records' times go for one output; see timeline.h.
struct Timeline {
    std::uint64_t firstClock = 0;  // microseconds: the first timed record's clock; 0 without one, or when not needed
    ClockTable placement;          // a clock's time written, in microseconds
    LocalTime originDate;          // sinceHeader: the local moment times count from,
    unsigned originMilliseconds = 0;  // to the millisecond
};

// How a record loop ended: the output took every record, or a write, a read
// of the capture or the slots' buffer failed.
enum class WriteOutcome {
    written,
    writeFailed,  // the output could not take a write
    readFailed,   // the capture ended before its slots did
    noMemory,     // the slots' buffer could not be had
};

// Writes every record the format carries; stops at the first write or read that fails.
using FormatWriter = WriteOutcome (*)(RecordWalk& walk, const FormatContext& context, Output& output,
                                      RecordCounts& counts);

struct OutputFormat {
    const char* name;    // "log", as --format and --to take it
    const char* suffix;  // ".log"
    const char* description;  // one line of the exporter's help
    const char* verb;         // of the closing line: "Exported"
    Carried carried;
    TimeRule timeRule;
    FormatWriter write;
};

}  // namespace morvatix
