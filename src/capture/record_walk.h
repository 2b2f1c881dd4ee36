// Goes through the monitor slots record by record, reading them through the
// fixed slot buffer: slots without the head flag are stepped over one at a
// time, a record whose slots straddle two buffer fills is carried over to the
// next, and a record cut short by the end of the slots ends the walk.
#pragma once

#include "capture/capture_source.h"
#include "capture/monitor_record.h"
#include "capture/monitor_slots.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvatix {

struct RecordWalk {
    CaptureSource* source = nullptr;
    std::uint8_t* buffer = nullptr;
    std::uint32_t bufferSlots = 0;
    const std::uint8_t* slot = nullptr;  // the next slot in the buffer
    std::uint32_t slotsInBuffer = 0;     // from `slot` on
    std::uint32_t slotsUnread = 0;       // still in the capture
    bool cutShort = false;    // the walk ended at a record the slots could not hold
    bool readFailed = false;  // the capture ended before its slots did
};

// The walk over the slots that `readCaptureContainer` found in `source`.
RecordWalk startRecordWalk(CaptureSource& source, const MonitorSlotArray& slotArray);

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

constexpr unsigned kContinuationDataBytes = 28;
constexpr unsigned kMaxRecordDataBytes = kHeadSlotDataBytes + 2 * kContinuationDataBytes;  // 64

// Copies the record's data bytes into `out`: eight from the head slot, then 28
// from each continuation slot after its first word. Returns how many: the
// record's data length, at most what its slots can hold (64); slots the record
// does not carry (only a test can make one so) give none.
inline unsigned recordDataBytes(MonitorRecord record, std::uint8_t (&out)[kMaxRecordDataBytes])
{
    unsigned count = std::min(dataLength(record), kMaxRecordDataBytes);
    std::memcpy(out, dataBytes(record).data(), std::min(count, kHeadSlotDataBytes));
    // Whole pieces of each continuation slot, in order.
    for (unsigned copied = kHeadSlotDataBytes, slot = 1; copied < count; copied += kContinuationDataBytes, ++slot) {
        if (record.slots.size() < kSlotSize * (slot + 1)) {
            count = copied;
            break;
        }
        const auto piece = record.slots.subspan(kSlotSize * slot + 4, kContinuationDataBytes);
        std::memcpy(out + copied, piece.data(), std::min(count - copied, kContinuationDataBytes));
    }
    return count;
}

}  // namespace morvatix
