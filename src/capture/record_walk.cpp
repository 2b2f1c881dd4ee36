/*
 * Reads a capture's monitor slots in chunks for nextRecord. startRecordWalk sizes the buffer and
 * rewinds. rewindRecordWalk seeks the source to a slot and resets the counters. refillRecordWalk
 * moves the unread slots of a straddling record to the buffer's front and reads more behind them.
 * Start must come first, since the others use its buffer and source.
 */
#include "capture/record_walk.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace morvatix {

bool startRecordWalk(Capture& capture, RecordWalk& walk, std::uint32_t bufferSlots)
{
    walk = RecordWalk{};
    walk.source = &capture.source;
    walk.slotArray = capture.slotArray;
    // At least kMaxSlotsOfRecord slots so a whole record fits, but no more than the chunk has:
    // slotCount 2 with bufferSlots 1 gives 2.
    const std::uint32_t slots = std::min(capture.slotArray.slotCount, std::max(bufferSlots, kMaxSlotsOfRecord));
    if (slots > 0) {
        walk.buffer.reset(new (std::nothrow) std::uint8_t[std::size_t{slots} * kSlotSize]);
        if (!walk.buffer) {
            return false;
        }
        walk.bufferSlots = slots;
    }
    rewindRecordWalk(walk);
    return true;
}

void rewindRecordWalk(RecordWalk& walk, std::uint32_t fromSlot, std::uint32_t endSlot)
{
    endSlot = std::min(endSlot, walk.slotArray.slotCount);
    fromSlot = std::min(fromSlot, endSlot);
    walk.slot = walk.buffer.get();
    walk.slotsInBuffer = 0;
    // With no buffer nothing is unread, so nextRecord returns false at once.
    walk.slotsUnread = walk.buffer ? endSlot - fromSlot : 0;
    walk.cutShort = false;
    walk.readFailed = false;
    if (walk.slotsUnread > 0 &&
        !seekSource(*walk.source, walk.slotArray.firstSlotOffset + std::uint64_t{fromSlot} * kSlotSize)) {
        walk.slotsUnread = 0;
        walk.readFailed = true;
    }
}

bool refillRecordWalk(RecordWalk& walk)
{
    // At most the first slots of one record are carried over: a few bytes, never the chunk.
    std::uint8_t* const buffer = walk.buffer.get();
    const std::size_t carried = std::size_t{walk.slotsInBuffer} * kSlotSize;
    if (carried > 0 && walk.slot != buffer) {
        std::memmove(buffer, walk.slot, carried);
    }
    // Only the room behind the carried slots is filled: 2 carried of 4 slots with 10 unread reads
    // 2.
    const std::uint32_t count = std::min(walk.slotsUnread, walk.bufferSlots - walk.slotsInBuffer);
    const std::span<std::uint8_t> room(buffer + carried, std::size_t{count} * kSlotSize);
    walk.slot = buffer;
    // A failed read also drops the carried slots and ends the walk with readFailed set.
    if (!readSourceBytes(*walk.source, room)) {
        walk.slotsInBuffer = 0;
        walk.slotsUnread = 0;
        walk.readFailed = true;
        return false;
    }
    walk.slotsInBuffer += count;
    walk.slotsUnread -= count;
    return true;
}

}  // namespace morvatix
