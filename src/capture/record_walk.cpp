#include "capture/record_walk.h"

#include <algorithm>
#include <cstring>

namespace morvatix {

RecordWalk startRecordWalk(CaptureSource& source, const MonitorSlotArray& slotArray)
{
    RecordWalk walk;
    walk.source = &source;
    walk.buffer = slotArray.buffer.get();
    walk.bufferSlots = slotArray.bufferSlots;
    walk.slot = walk.buffer;
    walk.slotsUnread = walk.buffer != nullptr ? slotArray.slotCount : 0;
    if (walk.slotsUnread > 0 && !seekSource(source, slotArray.firstSlotOffset)) {
        walk.slotsUnread = 0;
        walk.readFailed = true;
    }
    return walk;
}

bool refillRecordWalk(RecordWalk& walk)
{
    // At most the first slots of one record are carried over: a few bytes, never the chunk.
    const std::size_t carried = std::size_t{walk.slotsInBuffer} * kSlotSize;
    if (carried > 0 && walk.slot != walk.buffer) {
        std::memmove(walk.buffer, walk.slot, carried);
    }
    const std::uint32_t count = std::min(walk.slotsUnread, walk.bufferSlots - walk.slotsInBuffer);
    const std::span<std::uint8_t> room(walk.buffer + carried, std::size_t{count} * kSlotSize);
    walk.slot = walk.buffer;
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
