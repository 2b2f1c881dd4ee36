// What the record loop does with each record: decodes it once, counts it,
// puts it on the output's timeline and hands it to the format's sink. Both
// the one-thread loop and the workers of the range loop feed records through
// it, so that a record's bytes cannot differ between the two.
#pragma once

#include "capture/capture_settings.h"
#include "capture/monitor_record.h"
#include "conversion/format.h"
#include "conversion/selection.h"
#include "conversion/timeline.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>

namespace morvatix {

// What is fixed for a whole conversion, shared read-only by every feed.
struct FeedRules {
    const Timeline& timeline;
    const KeepTest& keepTest;
    LinLengthTable lengths;
};

template <typename Sink>
struct RecordFeed {
    const FeedRules& rules;
    Sink& sink;
    RecordCounts& counts;
    // Overruns carry no time of their own: each takes the clock of the timed record before it.
    std::uint64_t lastClock = 0;

    // Whether a record is kept; one left out is counted.
    bool kept(RecordPort port, const std::uint32_t* identifier, const std::uint64_t* clock)
    {
        if (keeps(rules.keepTest, port, identifier, clock)) {
            return true;
        }
        ++counts.notSelected;
        return false;
    }

    // False when the output cannot take more.
    bool operator()(MonitorRecord record)
    {
        constexpr Carried carried = Sink::kCarried;
        switch (recordKind(record)) {
        case kCanFrame: {
            lastClock = clockMicroseconds(record);
            const std::uint32_t identifier = canIdentifier(record);
            if (!kept(RecordPort::can, &identifier, &lastClock)) {
                return true;
            }
            ++counts.canFrames;
            if constexpr (carried.canFrames) {
                return sink.canFrame(decodeCanFrame(record), placedTime(rules.timeline, lastClock));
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
                return sink.linFrame(decodeLinFrame(record, rules.lengths), placedTime(rules.timeline, lastClock));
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
                return sink.inputRecord(record, placedTime(rules.timeline, lastClock));
            }
            return true;
        case kOverrunMark:
            if (!kept(RecordPort::can, nullptr, &lastClock)) {
                return true;
            }
            ++counts.overruns;
            if constexpr (carried.overruns) {
                return sink.overrun(placedTime(rules.timeline, lastClock));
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
    }

    // A record cut short is no whole record to select or leave out: it is always reported.
    bool cutShort(const std::uint8_t* headSlot)
    {
        counts.cutShort = true;
        if constexpr (Sink::kCarried.cutShortRecords) {
            const MonitorRecord head{std::span<const std::uint8_t>(headSlot, kSlotSize)};
            return sink.cutShortRecord(head, placedTime(rules.timeline, clockMicroseconds(head)));
        }
        return true;
    }
};

}  // namespace morvatix
