// What a sink is given and what it declares: the record kinds it carries, the
// rule of time its format follows, the facts of the conversion it may write,
// and the counts it may report. The record loop that feeds sinks lives above,
// in the conversion layer.
#pragma once

#include "capture/capture_settings.h"
#include "platform/platform.h"

#include <atomic>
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

// What the parts of a count on several threads share (sinks that count in
// parts, `kInParts`: each part walks every record and counts the frames of its
// share of the identifiers). Which extended identifiers get rows of their own
// hangs on the order of the whole capture. Most captures have few: the parts
// add up those they meet, and only when the sum passes `mostMet` do they
// stop, for the capture to be counted again with the rows noted by the thread
// that reads the records. Once more came than get rows, the set is known and
// stays as it is; the frames of the others, counted together, are the first
// part's.
struct PartsShared {
    std::atomic<std::size_t> extendedMet{0};  // while the rows are not noted
    std::size_t mostMet = 0;  // at most the extended identifiers that get rows
    std::atomic<bool> tooManyExtended{false};
    bool rowsNoted = false;  // set before the parts start
    std::atomic<bool> extendedRowsKnown{false};
    const IdentifierTable* extendedRows = nullptr;  // read only once they are known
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
    // Counting in parts: this sink's part of `parts`, and what they share; one part and none alone.
    unsigned part = 0;
    unsigned parts = 1;
    PartsShared* shared = nullptr;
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
