// Cuts a capture's slots into ranges of whole records for the range loop:
// one thread reads them in order, stepping over the records' heads only, and
// notes what a range's first records need from the records before it.
#pragma once

#include "capture/capture_source.h"
#include "capture/monitor_slots.h"
#include "capture/record_walk.h"
#include "sinks/sink_contract.h"

#include <cstdint>
#include <memory>
#include <string>

namespace morvatix {

struct RecordRange {
    std::unique_ptr<std::uint8_t[]> slots;  // room for the range's slots and what the last range carried over
    std::uint32_t slotCount = 0;            // whole records only, and slots without a head among them
    std::uint64_t lastClock = 0;  // of the last timed record before the range: overruns before its own take it
    bool cutShort = false;        // the end of the slots cut short the record after the range
    std::uint8_t cutShortHead[kSlotSize] = {};
    // What the range was made into: the first `length` bytes of `bytes` (which keeps its size for the next range).
    std::string bytes;
    std::size_t length = 0;
    RecordCounts counts;
    bool formatted = false;
    bool failed = false;  // its bytes could not be had
};

struct RangeReading {
    CaptureSource* source = nullptr;  // standing at the next slot to read
    std::uint32_t rangeSlots = 0;     // slots read for each range
    std::uint32_t slotsUnread = 0;
    std::uint8_t carry[kMaxSlotsOfRecord * kSlotSize] = {};  // the first slots of a record the last range cut
    std::uint32_t carried = 0;
    std::uint64_t lastClock = 0;  // of the last timed record read so far
};

// Ready to read `walk`'s slots from the first, in ranges of `rangeSlots`, the clock before them
// `firstClock`; false when the capture cannot be read from there.
bool startRangeReading(RangeReading& reading, const RecordWalk& walk, std::uint32_t rangeSlots,
                       std::uint64_t firstClock);

// Room for the slots of a range of `rangeSlots`; false when it cannot be had.
bool makeRangeRoom(RecordRange& range, std::uint32_t rangeSlots);

// The next range's records into `range`; false when the capture could not be read.
bool readRange(RangeReading& reading, RecordRange& range);

}  // namespace morvatix
