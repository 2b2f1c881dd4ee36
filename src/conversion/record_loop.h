// The one place that walks the records: each record is decoded once, counted,
// put on the output's timeline and handed to the format's sink. Sinks are
// types, dispatched at compile time, so that the hot path stays inline.
#pragma once

#include "capture/record_walk.h"
#include "conversion/format.h"
#include "conversion/parts_loop.h"
#include "conversion/range_loop.h"
#include "conversion/record_feed.h"
#include "conversion/timeline.h"

#include <algorithm>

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
// microseconds on the output's timeline. A sink whose record calls write
// nothing that depends on the records before declares `kInRanges`: its
// records are then made into bytes on several cores (range_loop.h). A sink
// that counts and writes at the end may declare `kInParts` instead, and count
// its share of the frames on each core (parts_loop.h).
template <typename Sink>
WriteOutcome writeRecords(RecordWalk& walk, const FormatContext& context, Output& output, RecordCounts& counts)
{
    counts = RecordCounts{};
    Timeline timeline;
    if (!makeTimeline(walk, Sink::kTimeRule, Sink::kCarried, context, timeline)) {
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
    const KeepTest keepTestOfCapture = keepTest(context.selection, timeline.firstClock);
    const FeedRules rules{timeline, keepTestOfCapture, linLengthTable(context.settings)};
    if constexpr (writesInRanges<Sink>()) {
        // A capture of one range gains nothing from the hand-over between threads.
        const std::uint32_t rangeSlots = std::max(context.rangeSlots, kMaxSlotsOfRecord);
        if (context.workers > 1 && walk.slotArray.slotCount > rangeSlots) {
            const WriteOutcome outcome =
                writeRanges<Sink>(walk, rules, sinkContext, output, counts, context.workers, rangeSlots);
            if (outcome == WriteOutcome::written) {
                return sink.finish(counts) ? WriteOutcome::written : WriteOutcome::writeFailed;
            }
            // Without room for the ranges nothing was read or written: this thread walks them alone.
            if (outcome != WriteOutcome::noMemory) {
                return outcome;
            }
        }
    }
    if constexpr (countsInParts<Sink>()) {
        // Captures counted as one carry their counts from each to the next: those count on one thread.
        const std::uint32_t rangeSlots = std::max(context.rangeSlots, kMaxSlotsOfRecord);
        if (context.workers > 1 && context.statisticsSoFar == nullptr && walk.slotArray.slotCount > rangeSlots) {
            if (const auto outcome =
                    countInParts<Sink>(walk, rules, sinkContext, sink, counts, context.workers, rangeSlots)) {
                if (*outcome != WriteOutcome::written) {
                    return *outcome;
                }
                return sink.finish(counts) ? WriteOutcome::written : WriteOutcome::writeFailed;
            }
        }
    }
    RecordFeed<Sink> feed{rules, sink, counts, timeline.firstClock};
    const WalkEnd end = walkRecords(walk, [&](MonitorRecord record) { return feed(record); });
    if (end == WalkEnd::readFailed) {
        return WriteOutcome::readFailed;
    }
    if (end == WalkEnd::stopped) {
        return WriteOutcome::writeFailed;
    }
    if (walk.cutShort && !feed.cutShort(walk.cutShortHead)) {
        return WriteOutcome::writeFailed;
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
