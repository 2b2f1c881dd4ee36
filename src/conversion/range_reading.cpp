/*
 * Reads a capture's slots in ranges that each end on a whole record, so that workers can format
 * the ranges apart. startRangeReading sets the source at the first slot and takes the clock from
 * before it. makeRangeRoom gives each range a buffer. Each readRange call puts the slots carried
 * from the last range in front of the next `rangeSlots` slots. It walks the record heads to find
 * where the last whole record ends, and carries the rest into the next call. The last timed clock
 * is kept from call to call, so that overruns at a range's start get a time.
 */
#include "conversion/range_reading.h"

#include "capture/monitor_record.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

namespace morvatix {

bool startRangeReading(RangeReading& reading, const RecordWalk& walk, std::uint32_t rangeSlots,
                       std::uint64_t firstClock)
{
    reading.source = walk.source;
    reading.rangeSlots = rangeSlots;
    reading.slotsUnread = walk.slotArray.slotCount;
    reading.lastClock = firstClock;
    return seekSource(*walk.source, walk.slotArray.firstSlotOffset);
}

bool makeRangeRoom(RecordRange& range, std::uint32_t rangeSlots)
{
    // Room for a full range plus the carried slots of one record cut by the range before. With
    // nothrow, a failed allocation leaves a null pointer, which the caller sees as false.
    range.slots.reset(new (std::nothrow) std::uint8_t[std::size_t{rangeSlots + kMaxSlotsOfRecord} * kSlotSize]);
    return range.slots != nullptr;
}

bool readRange(RangeReading& reading, RecordRange& range)
{
    std::uint8_t* const slots = range.slots.get();
    std::memcpy(slots, reading.carry, std::size_t{reading.carried} * kSlotSize);
    // The last read can be shorter than `rangeSlots`: only the unread slots remain.
    const std::uint32_t count = std::min(reading.slotsUnread, reading.rangeSlots);
    if (!readSourceBytes(*reading.source,
                         std::span<std::uint8_t>(slots + std::size_t{reading.carried} * kSlotSize,
                                                 std::size_t{count} * kSlotSize))) {
        return false;
    }
    reading.slotsUnread -= count;
    const std::uint32_t total = reading.carried + count;
    // Taken before the walk below updates it, so this is the clock from before the range.
    range.lastClock = reading.lastClock;
    range.cutShort = false;
    // The same steps as the record walk's: a slot without the head flag is stepped over on its own.
    std::uint32_t at = 0;
    const std::uint8_t* lastTimed = nullptr;
    while (at < total) {
        const std::uint8_t* const slot = slots + std::size_t{at} * kSlotSize;
        if (!isHeadSlot(SlotBytes(slot, kSlotSize))) {
            ++at;
            continue;
        }
        const MonitorRecord head{std::span<const std::uint8_t>(slot, kSlotSize)};
        const unsigned taken = slotsOfRecord(head);
        // A record whose slots run past what was read ends the range here, and its slots are
        // carried. Example: with 102 slots and a head at 99 that takes 4 slots, the range holds 99
        // and 3 are carried.
        if (total - at < taken) {
            break;
        }
        if (isTimedKind(recordKind(head))) {
            lastTimed = slot;
        }
        at += taken;
    }
    if (lastTimed != nullptr) {
        reading.lastClock = clockMicroseconds(MonitorRecord{std::span<const std::uint8_t>(lastTimed, kSlotSize)});
    }
    range.slotCount = at;
    reading.carried = total - at;
    std::memcpy(reading.carry, slots + std::size_t{at} * kSlotSize, std::size_t{reading.carried} * kSlotSize);
    // With no slots left to read, the carried slots can never be completed. Their head is reported
    // as cut short, and nothing is carried on.
    if (reading.slotsUnread == 0 && reading.carried > 0) {
        range.cutShort = true;
        std::memcpy(range.cutShortHead, reading.carry, kSlotSize);
        reading.carried = 0;
    }
    return true;
}

}  // namespace morvatix
