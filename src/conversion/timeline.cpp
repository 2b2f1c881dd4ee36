#include "conversion/timeline.h"

#include "conversion/record_loop.h"

namespace morvatix {

namespace {

bool carries(const Carried& carried, unsigned kind)
{
    return (kind == kCanFrame && carried.canFrames) || (kind == kLinFrame && carried.linFrames) ||
           (kind == kInputRecord && carried.inputRecords);
}

}  // namespace

bool makeTimeline(RecordWalk& walk, TimeRule rule, const Carried& carried, const FormatContext& context,
                  Timeline& timeline)
{
    timeline = Timeline{};
    // A format that keeps the clock as recorded needs the first clock only for a window of time.
    if (rule == TimeRule::recorded && !context.selection.from && !context.selection.until) {
        return true;
    }
    // The first timed record's clock, which overruns before it take; and the origin, the first written
    // record's time, which only relative times and the ASC header need.
    const bool originNeeded = rule == TimeRule::sinceHeader || context.base == TimeBase::relative;
    bool firstSeen = false;
    bool originSeen = false;
    bool overrunWaits = false;  // an overrun came before any timed record: it takes the next one's time
    std::uint64_t lastClock = 0;
    std::uint64_t origin = 0;
    const WalkEnd end = walkRecords(walk, [&](MonitorRecord record) {
        const unsigned kind = recordKind(record);
        if (isTimedKind(kind)) {
            const std::uint64_t clock = clockMicroseconds(record);
            if (!firstSeen) {
                firstSeen = true;
                timeline.firstClock = clock;
            }
            lastClock = clock;
            if (overrunWaits || carries(carried, kind)) {
                originSeen = true;
                origin = clock;
            }
        } else if (kind == kOverrunMark && carried.overruns) {
            if (firstSeen) {
                originSeen = true;
                origin = lastClock;
            }
            overrunWaits = true;
        }
        return !originSeen && !(firstSeen && !originNeeded);
    });
    if (end == WalkEnd::readFailed) {
        return false;
    }
    rewindRecordWalk(walk);
    if (walk.readFailed) {
        return false;
    }

    if (rule == TimeRule::recorded) {
        return true;
    }
    const auto originTime = static_cast<std::int64_t>(origin);
    const bool absolute = context.base == TimeBase::absolute;
    if (rule == TimeRule::sinceEpoch) {
        timeline.placement = absolute ? context.day : constantTable(-originTime);
        return true;
    }
    // The header stands at the origin, to the whole second for absolute times; relative times count the
    // clock from it.
    const std::int64_t header = absolute ? originTime / kMicrosecondsPerSecond * kMicrosecondsPerSecond : originTime;
    const std::int64_t headerTime = tableTime(context.day, static_cast<std::uint64_t>(header));
    timeline.placement = absolute ? shiftedTable(context.day, -headerTime) : constantTable(-originTime);
    timeline.originDate = localTimeAt(headerTime / kMicrosecondsPerSecond);
    timeline.originMilliseconds = static_cast<unsigned>(headerTime % kMicrosecondsPerSecond / 1000);
    return true;
}

}  // namespace morvatix
