// What a sink is given and what it declares: the record kinds it carries, the
// rule of time its format follows, the facts of the conversion it may write,
// and the counts it may report. The record loop that feeds sinks lives above,
// in the conversion layer.
#pragma once

#include "capture/capture_settings.h"
#include "platform/platform.h"

#include <cstddef>
#include <cstdint>

namespace morvatix {

// The record kinds a format has a place for.
struct Carried {
    bool canFrames = false;
    bool linFrames = false;
    bool inputRecords = false;
    bool overruns = false;
    bool unknownRecords = false;
    bool cutShortRecords = false;  // the record the end of the slots cut short
};

// Every kind: the CSV and the statistics have a place for each record.
constexpr Carried kEveryKind{.canFrames = true,
                             .linFrames = true,
                             .inputRecords = true,
                             .overruns = true,
                             .unknownRecords = true,
                             .cutShortRecords = true};

// How a record's time stamp (the analyzer's clock since the capture day's
// midnight) becomes the time a format writes.
enum class TimeRule {
    recorded,     // the clock as recorded (the report)
    sinceEpoch,   // seconds since 1970, or since the first exported record with --relative
    sinceHeader,  // seconds after a header that stands at the first exported record (ASC)
};

struct SignalSet;
class Output;
struct CaptureStatistics;
struct IdentifierTable;
struct RecordCounts;

// What decoding signals made of the frames, for the closing line.
struct SignalTally {
    bool decoding = false;               // the export was the signals table
    std::uint64_t signals = 0;           // values written
    std::uint64_t frames = 0;            // frames of a described identifier that were decoded
    std::uint64_t unknownFrames = 0;     // frames of an identifier no description has
    std::uint64_t linWithFindings = 0;   // LIN frames not decoded: a finding, or no identifier
    std::uint64_t remoteFrames = 0;      // CAN remote frames, which carry no data
    std::uint64_t beyondFrame = 0;       // signals (or their multiplexers) past the bytes a frame carries
};

// Where a port's frames start and end in capture order: counted in parts
// (sinks that declare `kInParts`), each part is handed only the frames of its
// share of the identifiers, and the thread that hands them out tells each
// port's first and last clock after.
struct PortSpan {
    bool seen = false;
    std::uint64_t first = 0;  // clock, microseconds since the capture day's midnight
    std::uint64_t last = 0;
};

// The facts of a conversion beyond its records.
struct SinkContext {
    CaptureSettings settings;
    LocalTime now;                    // when the conversion runs (the report's first line)
    LocalTime originDate;             // sinceHeader: the local moment times count from,
    unsigned originMilliseconds = 0;  // to the millisecond
    const SignalSet* signals = nullptr;  // the descriptions, for the signals table
    SignalTally* tally = nullptr;        // where the signals table counts
    void* target = nullptr;  // a sink that fills its caller's memory (the Python columns) finds it here
    Output* series = nullptr;            // the statistics' load series (--series); null without one
    std::uint64_t seriesInterval = 0;    // its interval, microseconds
    // Several captures of one recording counted as one: what the captures before counted, and whether
    // more follow (then nothing is written yet). Null for a capture counted alone.
    CaptureStatistics* statisticsSoFar = nullptr;
    const RecordCounts* countsSoFar = nullptr;
    bool moreToCount = false;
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
    SignalTally signals;
};

inline void addCounts(RecordCounts& into, const RecordCounts& more)
{
    into.canFrames += more.canFrames;
    into.linFrames += more.linFrames;
    into.inputRecords += more.inputRecords;
    into.overruns += more.overruns;
    into.unknownRecords += more.unknownRecords;
    into.cutShort = into.cutShort || more.cutShort;
    into.notSelected += more.notSelected;
}

}  // namespace morvatix
