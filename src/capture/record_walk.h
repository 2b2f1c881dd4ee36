// Goes through the monitor slots record by record, reading them through the
// fixed slot buffer: slots without the head flag are stepped over one at a
// time, a record whose slots straddle two buffer fills is carried over to the
// next, and a record cut short by the end of the slots ends the walk.
#pragma once

#include "capture/capture.h"
#include "capture/monitor_record.h"
#include "capture/monitor_slots.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace morvatix {

// Slots read at a time: 1 MiB, which measured as fast as any larger buffer.
constexpr std::uint32_t kSlotBufferSlots = (1u << 20) / kSlotSize;

struct RecordWalk {
    CaptureSource* source = nullptr;
    MonitorSlotArray slotArray;
    std::unique_ptr<std::uint8_t[]> buffer;  // none when there is no slot
    std::uint32_t bufferSlots = 0;
    const std::uint8_t* slot = nullptr;  // the next slot in the buffer
    std::uint32_t slotsInBuffer = 0;     // from `slot` on
    std::uint32_t slotsUnread = 0;       // still in the capture
    bool cutShort = false;    // the walk ended at a record the slots could not hold
    bool readFailed = false;  // the capture ended before its slots did
    std::uint8_t cutShortHead[kSlotSize] = {};  // the head slot of that record
};

// The walk over the capture's slots, through a buffer of `bufferSlots` slots
// (at least kMaxSlotsOfRecord; tests make it small so that records straddle
// two fills). False when the buffer cannot be had.
bool startRecordWalk(Capture& capture, RecordWalk& walk, std::uint32_t bufferSlots = kSlotBufferSlots);

// Back to the first slot, to walk the records again; or to slot `fromSlot`
// (records found from there on may start wrong and fall into step after a few),
// with the walk ending before slot `endSlot` (a record it cuts is cut short).
void rewindRecordWalk(RecordWalk& walk, std::uint32_t fromSlot = 0, std::uint32_t endSlot = UINT32_MAX);

// Moves the slots left in the buffer to its front and reads more behind them.
bool refillRecordWalk(RecordWalk& walk);

// The next whole record, or false when none is left or the capture could not
// be read (`readFailed`). The record lies in the buffer until the next call.
inline bool nextRecord(RecordWalk& walk, MonitorRecord& record)
{
    for (;;) {
        if (walk.slotsInBuffer == 0) {
            if (walk.slotsUnread == 0 || !refillRecordWalk(walk)) {
                return false;
            }
        }
        if (!isHeadSlot(SlotBytes(walk.slot, kSlotSize))) {
            walk.slot += kSlotSize;
            --walk.slotsInBuffer;
            continue;
        }
        const unsigned slotsTaken = slotsOfRecord(MonitorRecord{std::span<const std::uint8_t>(walk.slot, kSlotSize)});
        if (walk.slotsInBuffer < slotsTaken) {
            if (walk.slotsUnread == 0) {
                std::memcpy(walk.cutShortHead, walk.slot, kSlotSize);
                walk.slotsInBuffer = 0;
                walk.cutShort = true;
                return false;
            }
            if (!refillRecordWalk(walk)) {
                return false;
            }
            continue;
        }
        record = MonitorRecord{std::span<const std::uint8_t>(walk.slot, std::size_t{slotsTaken} * kSlotSize)};
        walk.slot += std::size_t{slotsTaken} * kSlotSize;
        walk.slotsInBuffer -= slotsTaken;
        return true;
    }
}

}  // namespace morvatix
