// The one place that walks the records: each record is decoded once, counted,
// put on the output's timeline and handed to the format's sink. Sinks are
// types, dispatched at compile time, so that the hot path stays inline.
#pragma once

#include "capture/record_walk.h"
#include "conversion/format.h"
#include "conversion/timeline.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

namespace morvatix {

enum class WalkEnd {
    done,      // every record was visited
    stopped,   // the visitor asked to stop
    readFailed,
};

// Calls visit(record) for each record in capture order until it returns false.
template <typename Visit>
WalkEnd walkRecords(RecordWalk& walk, Visit visit)
{
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        if (!visit(record)) {
            return WalkEnd::stopped;
        }
    }
    return walk.readFailed ? WalkEnd::readFailed : WalkEnd::done;
}

// A sink provides: Sink(Output&, const FormatContext&, const Timeline&), its
// `kCarried` kinds and `kTimeRule`, begin(), finish(), and for each kind it
// carries: canFrame(const CanFrame&, time), linFrame(const LinFrame&, time),
// inputRecord(MonitorRecord, time), overrun(time), unknownRecord(MonitorRecord).
// Every call returns false when the output cannot take more; times are
// microseconds on the output's timeline.
template <typename Sink>
WriteOutcome writeRecords(RecordWalk& walk, const FormatContext& context, Output& output, RecordCounts& counts)
{
    constexpr Carried carried = Sink::kCarried;
    counts = RecordCounts{};
    Timeline timeline;
    if (!makeTimeline(walk, Sink::kTimeRule, carried, context, timeline)) {
        return WriteOutcome::readFailed;
    }
    Sink sink(output, context, timeline);
    if (!sink.begin()) {
        return WriteOutcome::writeFailed;
    }
    const LinLengthTable lengths = linLengthTable(context.settings);
    // Overruns carry no time of their own: each takes the clock of the timed record before it.
    std::uint64_t lastClock = timeline.firstClock;
    const auto noteClock = [&](MonitorRecord record) { lastClock = clockMicroseconds(record); };
    const WalkEnd end = walkRecords(walk, [&](MonitorRecord record) {
        switch (recordKind(record)) {
        case kCanFrame:
            ++counts.canFrames;
            noteClock(record);
            if constexpr (carried.canFrames) {
                return sink.canFrame(decodeCanFrame(record), placedTime(timeline, lastClock));
            }
            return true;
        case kLinFrame:
            ++counts.linFrames;
            noteClock(record);
            if constexpr (carried.linFrames) {
                return sink.linFrame(decodeLinFrame(record, lengths), placedTime(timeline, lastClock));
            }
            return true;
        case kInputRecord:
            ++counts.inputRecords;
            noteClock(record);
            if constexpr (carried.inputRecords) {
                return sink.inputRecord(record, placedTime(timeline, lastClock));
            }
            return true;
        case kOverrunMark:
            ++counts.overruns;
            if constexpr (carried.overruns) {
                return sink.overrun(placedTime(timeline, lastClock));
            }
            return true;
        default:
            ++counts.unknownRecords;
            if constexpr (carried.unknownRecords) {
                return sink.unknownRecord(record);
            }
            return true;
        }
    });
    if (end == WalkEnd::readFailed) {
        return WriteOutcome::readFailed;
    }
    if (end == WalkEnd::stopped) {
        return WriteOutcome::writeFailed;
    }
    counts.cutShort = walk.cutShort;
    return sink.finish() ? WriteOutcome::written : WriteOutcome::writeFailed;
}

// The table entry of a format whose sink is `Sink`.
template <typename Sink>
constexpr OutputFormat formatOf(const char* name, const char* suffix, const char* description)
{
    return OutputFormat{name, suffix, description, Sink::kCarried, Sink::kTimeRule, &writeRecords<Sink>};
}

}  // namespace morvatix
