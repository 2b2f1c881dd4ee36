// The record walk over the slots, through buffers small and large: which
// records it gives, in order, and whether the last one was cut short.
#include "capture/record_walk.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

// An input slot with its head flag cleared; the walk steps over such slots when they do not belong
// to a record.
SlotFields headless(std::uint32_t time)
{
    SlotFields slot = inputSlot(time);
    slot.head = false;
    return slot;
}

// Records kept as short strings, so a case can list its expected records in order in one vector.
struct Walked {
    std::vector<std::string> records;  // "input 30" or "overrun"
    bool cutShort = false;
};

// Places the slots in the only MOND chunk after the sample settings and walks them with the given
// number of slots per buffer.
Walked walkOf(const Bytes& slots, std::uint32_t bufferSlots)
{
    const auto capture = readCaptureInMemory(captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    EXPECT_EQ(capture->problem, CaptureProblem::none);
    RecordWalk walk;
    EXPECT_TRUE(startRecordWalk(capture->capture, walk, bufferSlots));
    Walked walked;
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        // An overrun is told by its kind alone; any other record is named by its time stamp.
        walked.records.push_back(recordKind(record) == kOverrunMark ? "overrun"
                                                                    : "input " + std::to_string(timeStamp(record)));
    }
    // The walk must never fail a read here, so cutShort alone tells a record that ran past the
    // last slot.
    EXPECT_FALSE(walk.readFailed);
    walked.cutShort = walk.cutShort;
    return walked;
}

TEST(RecordWalk, Cases)
{
    struct Case {
        const char* label;
        Bytes slots;
        std::vector<std::string> records;
        bool cutShort;
    };
    // By these cases a record length of 8 fits one slot, 9 takes two, and 37 or 40 take three; the
    // slots a record takes are consumed even when they carry a head, as the skipped input 20
    // shows.
    const Case cases[] = {
        {"no slots", {}, {}, false},
        {"head-less slots are stepped over",
         joined({slotBytes(headless(10)), slotBytes(headless(20)), slotBytes(inputSlot(30))}), {"input 30"}, false},
        {"only head-less slots", joined({slotBytes(headless(10)), slotBytes(headless(20))}), {}, false},
        {"length 8 then a head slot", joined({slotBytes(withLength(inputSlot(10), 8)), slotBytes(inputSlot(20))}),
         {"input 10", "input 20"}, false},
        {"length 9 takes the next slot whatever it holds",
         joined({slotBytes(withLength(inputSlot(10), 9)), slotBytes(inputSlot(20)), slotBytes(inputSlot(30))}),
         {"input 10", "input 30"}, false},
        {"length 37 takes three slots", joined({recordBytes(withLength(inputSlot(10), 37)), slotBytes(inputSlot(40))}),
         {"input 10", "input 40"}, false},
        {"incomplete last record", joined({slotBytes(inputSlot(10)), slotBytes(withLength(inputSlot(20), 20))}),
         {"input 10"}, true},
        {"two slots left for a three-slot record",
         joined({slotBytes(withLength(inputSlot(20), 40)), slotBytes(inputSlot(30))}), {}, true},
        {"overrun of length 0", slotBytes(overrunSlot()), {"overrun"}, false},
        {"overrun of length 40", joined({recordBytes(withLength(overrunSlot(), 40)), slotBytes(inputSlot(50))}),
         {"overrun", "input 50"}, false},
        {"records across every buffer border",
         joined({slotBytes(inputSlot(10)), slotBytes(headless(15)), recordBytes(withLength(inputSlot(20), 37)),
               recordBytes(withLength(inputSlot(30), 9)), slotBytes(inputSlot(40)),
               recordBytes(withLength(inputSlot(50), 40)), slotBytes(headless(55)), slotBytes(inputSlot(60))}),
         {"input 10", "input 20", "input 30", "input 40", "input 50", "input 60"}, false},
        {"record cut short after a buffer border",
         joined({slotBytes(inputSlot(10)), slotBytes(inputSlot(20)), slotBytes(withLength(inputSlot(30), 40)),
               slotBytes(headless(35))}),
         {"input 10", "input 20"}, true},
    };
    // Buffers of three and four slots put the borders inside records; the large one holds all.
    for (const std::uint32_t bufferSlots : {kSlotBufferSlots, 3u, 4u}) {
        // Each case runs under every buffer size, so a record that spans a border must give the
        // same result as in the large buffer.
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.label) + ", buffer of " + std::to_string(bufferSlots) + " slots");
            // A fresh capture and walk for each run, so no state carries over between buffer
            // sizes.
            const Walked walked = walkOf(each.slots, bufferSlots);
            EXPECT_EQ(walked.records, each.records);
            EXPECT_EQ(walked.cutShort, each.cutShort);
        }
    }
}

}  // namespace
}  // namespace morvatix::testing
