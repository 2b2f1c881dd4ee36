// What every output format is described by: its name and suffix, what it
// carries, its rule of time, and its sink (the type that writes it). The table
// of formats is in formats.h; the loop that feeds a sink is record_loop.h.
#pragma once

#include "capture/capture_settings.h"
#include "conversion/clock_table.h"
#include "conversion/selection.h"
#include "output/output.h"
#include "platform/platform.h"

#include <cstdint>

namespace morvatix {

struct RecordWalk;

// The record kinds a format has a place for.
struct Carried {
    bool canFrames = false;
    bool linFrames = false;
    bool inputRecords = false;
    bool overruns = false;
    bool unknownRecords = false;
    bool cutShortRecords = false;  // the record the end of the slots cut short
};

// How a record's time stamp (the analyzer's clock since the capture day's
// midnight) becomes the time a format writes.
enum class TimeRule {
    recorded,     // the clock as recorded (the report)
    sinceEpoch,   // seconds since 1970, or since the first exported record with --relative
    sinceHeader,  // seconds after a header that stands at the first exported record (ASC)
};

// Absolute times put every frame at its clock time on the capture's day;
// relative times put the first exported record at 0 s.
enum class TimeBase { absolute, relative };

// What a conversion knows beyond the records: given to every sink.
struct FormatContext {
    CaptureSettings settings;
    LocalTime now;                     // when the conversion runs (the report's first line)
    ClockTable day;                    // the capture day's clock times as microseconds since 1970
    TimeBase base = TimeBase::absolute;
    Selection selection;  // the records kept; by default all
};

// Where the records' times go for one output; see timeline.h.
struct Timeline {
    std::uint64_t firstClock = 0;  // microseconds: the first timed record's clock; 0 without one, or when not needed
    ClockTable placement;          // a clock's time written, in microseconds
    LocalTime headerDate;          // sinceHeader: the header's moment,
    unsigned headerMilliseconds = 0;  // to the millisecond
};

// Records of each kind that a conversion walked and kept, and those a selection left out.
struct RecordCounts {
    std::uint64_t canFrames = 0;
    std::uint64_t linFrames = 0;
    std::uint64_t inputRecords = 0;
    std::uint64_t overruns = 0;
    std::uint64_t unknownRecords = 0;
    bool cutShort = false;  // the last record was cut short by the end of the slots
    std::uint64_t notSelected = 0;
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
