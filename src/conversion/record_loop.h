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

// A sink provides: Sink(Output&, const SinkContext&), its
// `kCarried` kinds and `kTimeRule`, begin(), finish(const RecordCounts&), and
// for each kind it carries: canFrame(const CanFrame&, time), linFrame(const
// LinFrame&, time), inputRecord(MonitorRecord, time), overrun(time),
// unknownRecord(MonitorRecord), cutShortRecord(MonitorRecord head, time).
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
    const SinkContext sinkContext{context.settings,           context.now,     timeline.originDate,
                                  timeline.originMilliseconds, context.signals, &counts.signals,
                                  context.sinkTarget,          context.series,  context.seriesInterval,
                                  context.statisticsSoFar,     context.countsSoFar, context.moreToCount};
    Sink sink(output, sinkContext);
    if (!sink.begin()) {
        return WriteOutcome::writeFailed;
    }
    const LinLengthTable lengths = linLengthTable(context.settings);
    const KeepTest keepTestOfCapture = keepTest(context.selection, timeline.firstClock);
    // Whether a record is kept; one left out is counted.
    const auto kept = [&](RecordPort port, const std::uint32_t* identifier, const std::uint64_t* clock) {
        if (keeps(keepTestOfCapture, port, identifier, clock)) {
            return true;
        }
        ++counts.notSelected;
        return false;
    };
    // Overruns carry no time of their own: each takes the clock of the timed record before it.
    std::uint64_t lastClock = timeline.firstClock;
    const WalkEnd end = walkRecords(walk, [&](MonitorRecord record) {
        switch (recordKind(record)) {
        case kCanFrame: {
            lastClock = clockMicroseconds(record);
            const std::uint32_t identifier = canIdentifier(record);
            if (!kept(RecordPort::can, &identifier, &lastClock)) {
                return true;
            }
            ++counts.canFrames;
            if constexpr (carried.canFrames) {
                return sink.canFrame(decodeCanFrame(record), placedTime(timeline, lastClock));
            }
            return true;
        }
        case kLinFrame: {
            lastClock = clockMicroseconds(record);
            const std::uint32_t identifier = linFrameIdentifier(record);
            const bool hasIdentifier = (recordFlags(record) & record_flags::idPresent) != 0;
            if (!kept(RecordPort::lin, hasIdentifier ? &identifier : nullptr, &lastClock)) {
                return true;
            }
            ++counts.linFrames;
            if constexpr (carried.linFrames) {
                return sink.linFrame(decodeLinFrame(record, lengths), placedTime(timeline, lastClock));
            }
            return true;
        }
        case kInputRecord:
            lastClock = clockMicroseconds(record);
            if (!kept(RecordPort::none, nullptr, &lastClock)) {
                return true;
            }
            ++counts.inputRecords;
            if constexpr (carried.inputRecords) {
                return sink.inputRecord(record, placedTime(timeline, lastClock));
            }
            return true;
        case kOverrunMark:
            if (!kept(RecordPort::can, nullptr, &lastClock)) {
                return true;
            }
            ++counts.overruns;
            if constexpr (carried.overruns) {
                return sink.overrun(placedTime(timeline, lastClock));
            }
            return true;
        default:
            if (!kept(RecordPort::none, nullptr, nullptr)) {
                return true;
            }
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
    // A record cut short is no whole record to select or leave out: it is always reported.
    if (walk.cutShort) {
        counts.cutShort = true;
        if constexpr (carried.cutShortRecords) {
            const MonitorRecord head{std::span<const std::uint8_t>(walk.cutShortHead, kSlotSize)};
            if (!sink.cutShortRecord(head, placedTime(timeline, clockMicroseconds(head)))) {
                return WriteOutcome::writeFailed;
            }
        }
    }
    return sink.finish(counts) ? WriteOutcome::written : WriteOutcome::writeFailed;
}

// The table entry of a format whose sink is `Sink`.
template <typename Sink>
constexpr OutputFormat formatOf(const char* name, const char* suffix, const char* description,
                                const char* verb = "Exported")
{
    return OutputFormat{name, suffix, description, verb, Sink::kCarried, Sink::kTimeRule, &writeRecords<Sink>};
}

}  // namespace morvatix
