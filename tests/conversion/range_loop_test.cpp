// The record loop on several cores writes exactly the bytes and counts of the
// loop on one: every format that runs in ranges, with ranges a few slots long
// so that records straddle their edges, with selections, a clock that goes
// back, overruns before and after timed records, unknown kinds, stray slots
// and a record cut short by the end of the slots.
#include "conversion/day_clock.h"
#include "conversion/record_loop.h"
#include "sinks/statistics_sink.h"

#include "capture_in_memory.h"
#include "capture_writer.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace morvatix::testing {
namespace {

// 2026-12-11 00:00:00 in seconds since 1970; these tests run with TZ=UTC.
constexpr std::int64_t kCaptureDay = 1'796'947'200;

// Records of every kind and length in an order that repeats only after many,
// so that a range of a few slots ends in each place of each.
Bytes mixedSlots(std::size_t records, bool overrunFirst)
{
    Bytes slots;
    if (overrunFirst) {
        slots = slotBytes(overrunSlot());  // takes the time of the first timed record after it
    }
    std::uint32_t state = 12345;
    std::uint32_t time = 36'000'000;  // 01:00:00 on the clock
    for (std::size_t index = 0; index < records; ++index) {
        state = state * 1'103'515'245u + 12'345u;
        const std::uint32_t pick = (state >> 16) % 16;
        time += (state >> 8) % 50;
        const auto identifier = static_cast<std::uint32_t>(0x100 + (state >> 4) % 8);
        Bytes record;
        switch (pick) {
        case 0:
        case 1:
        case 2:
            record = slotBytes(withData(canSlot(time, identifier, false), {1, 2, 3, 4, 5, 6, 7, 8}));
            break;
        case 3:
            record = fdRecord(time, identifier, true, 0, 12);  // two slots
            break;
        case 4:
            record = fdRecord(time, identifier, false, 0, 64);  // three slots
            break;
        case 5:
            record = fdRecord(time, identifier, false, 0, 20);
            break;
        case 6:
        case 7:
            record = slotBytes(withData(linSlot(time, 0x80 | (index & 0x3F), 0x55, 0x3C, kLinHeader | kChecksumPresent),
                                        {0x11, 0x22}));
            break;
        case 8:
            record = slotBytes(linSlot(time, 0xC1, 0x55, 0, kSyncPresent));  // no identifier
            break;
        case 9:
            record = slotBytes(inputSlot(time));
            break;
        case 10:
        case 11:
            record = slotBytes(overrunSlot());
            break;
        case 12: {
            SlotFields unknown = inputSlot(time);
            unknown.recordKind = static_cast<std::uint8_t>(3 + index % 4);
            record = slotBytes(unknown);
            break;
        }
        case 13: {
            SlotFields stray = canSlot(time, identifier, false);
            stray.head = false;  // a slot without the head flag is stepped over
            record = slotBytes(stray);
            break;
        }
        case 14:
            time -= 30;  // the clock went back: the time written is held at the origin
            record = slotBytes(withData(canSlot(time, identifier, false, kRemote), {}));
            break;
        default:
            record = slotBytes(withData(canSlot(time, 0x1ABCDEF, true), {9, 8, 7}));
            break;
        }
        slots.insert(slots.end(), record.begin(), record.end());
    }
    return slots;
}

// The slots, with the head of a three-slot record that the end of the slots cuts after `kept` of its slots.
Bytes cutShortAtEnd(Bytes slots, std::size_t kept)
{
    const Bytes record = fdRecord(36'500'000, 0x321, false, 0, 64);
    slots.insert(slots.end(), record.begin(), record.begin() + static_cast<std::ptrdiff_t>(kept * kSlotSize));
    return slots;
}

// Frames of `identifiers` extended identifiers in turn, twice over, and standard ones between: past
// kMostExtendedIdentifiers the further ones count together, in the capture's order, which counting in
// parts cannot share out (it is then done on one thread).
Bytes manyIdentifiers(std::uint32_t identifiers)
{
    Bytes slots;
    std::uint32_t time = 36'000'000;
    for (std::uint32_t round = 0; round < 2; ++round) {
        for (std::uint32_t index = 0; index < identifiers; ++index) {
            time += 3 + index % 5;
            const std::uint32_t extended = 0x1000000 + index * 7919;
            // Extended frames of lengths from 2 to 64 (CAN FD), so that the lengths seen differ between parts.
            const Bytes record =
                index % 4 == 0    ? slotBytes(withData(canSlot(time, index % 2048, false), {1, 2, 3}))
                : index % 9 == 1  ? recordBytes(withLength(canSlot(time, extended, true, kFd | 15), 64), Bytes(56, 0x5A))
                : index % 9 == 2  ? recordBytes(withLength(canSlot(time, extended, true, kFd | 9), 12), Bytes(4, 0xA5))
                                  : slotBytes(withData(canSlot(time, extended, true), {4, 5}));
            slots.insert(slots.end(), record.begin(), record.end());
        }
        const Bytes overrun = slotBytes(overrunSlot());
        slots.insert(slots.end(), overrun.begin(), overrun.end());
    }
    return slots;
}

Selection identifiersSelected()
{
    Selection selection;
    selection.identifiers = {{0x101, 0x103}, {0x1ABCDEF, 0x1ABCDEF}};
    return selection;
}

Selection windowSelected()
{
    Selection selection;
    selection.from = TimeBound{true, 300'000};                          // 0.3 s after the first record
    selection.until = TimeBound{false, 3'600'000'000ull + 1'000'000};  // 01:00:01 on the clock
    return selection;
}

Selection linPortSelected()
{
    Selection selection;
    selection.portsGiven = true;
    selection.canPort = false;
    return selection;
}

struct Case {
    const char* label;
    Bytes slots;
    Selection selection;
    TimeBase base = TimeBase::absolute;
};

std::vector<Case> cases()
{
    const Bytes mixed = mixedSlots(600, false);
    return {
        {"every kind", mixed, {}},
        {"every kind, relative times", mixed, {}, TimeBase::relative},
        {"an overrun before any timed record", mixedSlots(300, true), {}, TimeBase::relative},
        {"identifiers selected", mixed, identifiersSelected()},
        {"a window of time", mixed, windowSelected(), TimeBase::relative},
        {"the LIN port only", mixed, linPortSelected()},
        {"cut short after one slot", cutShortAtEnd(mixed, 1), {}},
        {"cut short after two slots", cutShortAtEnd(mixed, 2), windowSelected()},
    };
}

// The formats that count rather than write as they go.
std::vector<const OutputFormat*> countingFormats()
{
    return {formatNamed("html"), &statisticsFormat(true)};
}

std::vector<const OutputFormat*> formatsInRanges()
{
    std::vector<const OutputFormat*> formats;
    for (const OutputFormat& format : outputFormats()) {
        formats.push_back(&format);
    }
    return formats;
}

ConvertedInMemory converted(const OutputFormat& format, const Case& each, unsigned workers, std::uint32_t rangeSlots,
                            std::size_t limit = SIZE_MAX)
{
    FormatContext context;
    context.now = kFixedTime;
    context.day = constantTable(kCaptureDay * kMicrosecondsPerSecond);
    context.base = each.base;
    context.selection = each.selection;
    context.workers = workers;
    context.rangeSlots = rangeSlots;
    return convertInMemory(format, captureBytes({settingsChunk(sampleSettings()), monitorChunk(each.slots)}), context,
                           limit);
}

void expectSameCounts(const RecordCounts& got, const RecordCounts& expected)
{
    EXPECT_EQ(got.canFrames, expected.canFrames);
    EXPECT_EQ(got.linFrames, expected.linFrames);
    EXPECT_EQ(got.inputRecords, expected.inputRecords);
    EXPECT_EQ(got.overruns, expected.overruns);
    EXPECT_EQ(got.unknownRecords, expected.unknownRecords);
    EXPECT_EQ(got.cutShort, expected.cutShort);
    EXPECT_EQ(got.notSelected, expected.notSelected);
}

TEST(RangeLoop, TheBytesAndCountsOfOneThread)
{
    for (const Case& each : cases()) {
        for (const OutputFormat* format : formatsInRanges()) {
            SCOPED_TRACE(std::string(each.label) + ", " + format->name);
            const ConvertedInMemory alone = converted(*format, each, 1, kRangeSlots);
            ASSERT_EQ(alone.outcome, WriteOutcome::written);
            // Records were kept (a format may have no place for them: .log has none for LIN frames).
            ASSERT_GT(alone.counts.canFrames + alone.counts.linFrames, 0u);
            // Ranges of the fewest slots a record takes, and of lengths that put their edges everywhere.
            for (const std::uint32_t rangeSlots : {3u, 4u, 5u, 7u, 64u}) {
                for (const unsigned workers : {2u, 3u}) {
                    SCOPED_TRACE(std::to_string(workers) + " workers, ranges of " + std::to_string(rangeSlots));
                    const ConvertedInMemory shared = converted(*format, each, workers, rangeSlots);
                    EXPECT_EQ(shared.outcome, WriteOutcome::written);
                    EXPECT_EQ(shared.bytes, alone.bytes);
                    expectSameCounts(shared.counts, alone.counts);
                }
            }
        }
    }
}

TEST(RangeLoop, CountsInPartsAsOneThreadDoes)
{
    // Identifiers enough to spread over every part; and more extended ones than get rows of their own.
    const std::uint32_t under = 3000;
    const std::uint32_t past = static_cast<std::uint32_t>(kMostExtendedIdentifiers) * 4 / 3 + 40;
    // Records from the middle of the first round on: the rows go to other identifiers than without.
    Selection fromTheMiddle;
    fromTheMiddle.from = TimeBound{true, 5'000'000};
    for (const auto& [identifiers, selection] : {std::pair{under, Selection{}}, std::pair{past, Selection{}},
                                                 std::pair{past, fromTheMiddle}}) {
        const Case each{"many identifiers", manyIdentifiers(identifiers), selection};
        for (const OutputFormat* format : countingFormats()) {
            SCOPED_TRACE(std::to_string(identifiers) + " identifiers, " + format->name +
                         (selection.from ? ", from the middle" : ""));
            const ConvertedInMemory alone = converted(*format, each, 1, kRangeSlots);
            ASSERT_EQ(alone.outcome, WriteOutcome::written);
            const bool further = alone.bytes.find("further") != std::string::npos;
            EXPECT_EQ(further, identifiers == past);
            EXPECT_EQ(alone.counts.notSelected > 0, selection.from.has_value());
            for (const unsigned workers : {2u, 3u, 5u}) {  // more parts than cores too
                const ConvertedInMemory shared = converted(*format, each, workers, 64);
                EXPECT_EQ(shared.outcome, WriteOutcome::written);
                EXPECT_EQ(shared.bytes, alone.bytes) << workers << " workers";
                expectSameCounts(shared.counts, alone.counts);
            }
        }
    }
}

// Counts in parts as the statistics do, but runs out of memory on any thread but the test's: the count
// must fall to one thread, as the statistics' parts may with a load series too long for two.
std::thread::id countingThread;

struct ShortOfMemoryOnOtherThreads {
    static constexpr Carried kCarried = kEveryKind;
    static constexpr TimeRule kTimeRule = TimeRule::recorded;
    static constexpr bool kInParts = true;

    Output& output;
    std::uint64_t frames = 0;
    std::uint64_t overruns = 0;

    ShortOfMemoryOnOtherThreads(Output& to, const SinkContext&) : output(to) {}

    bool counted()
    {
        if (std::this_thread::get_id() != countingThread) {
            throw std::bad_alloc();
        }
        ++frames;
        return true;
    }

    bool begin() { return true; }
    bool canFrame(const CanFrame&, std::uint64_t) { return counted(); }
    bool furtherCanFrame(const CanFrame&, std::uint64_t) { return counted(); }
    bool furtherClock(std::uint64_t) { return true; }
    bool linFrame(const LinFrame&, std::uint64_t) { return counted(); }
    bool overrun(std::uint64_t)
    {
        ++overruns;
        return true;
    }
    bool inputRecord(MonitorRecord, std::uint64_t) { return true; }
    bool unknownRecord(MonitorRecord) { return true; }
    bool cutShortRecord(MonitorRecord, std::uint64_t) { return true; }
    void absorb(ShortOfMemoryOnOtherThreads& part)
    {
        frames += part.frames;
        overruns += part.overruns;
    }
    void portSpans(const PortSpan&, const PortSpan&) {}

    bool finish(const RecordCounts&)
    {
        const std::string text = std::to_string(frames) + " frames, " + std::to_string(overruns) + " overruns\n";
        return output.writeBytes(text.data(), text.size());
    }
};

TEST(RangeLoop, PartsOutOfMemoryLeaveTheCountToOneThread)
{
    countingThread = std::this_thread::get_id();
    const OutputFormat format = formatOf<ShortOfMemoryOnOtherThreads>("short", ".short", "test");
    const Case each{"mixed", mixedSlots(3000, true), {}};
    const ConvertedInMemory alone = converted(format, each, 1, kRangeSlots);
    ASSERT_EQ(alone.outcome, WriteOutcome::written);
    EXPECT_NE(alone.bytes.find(" frames, "), std::string::npos);
    const ConvertedInMemory shared = converted(format, each, 2, 16);
    EXPECT_EQ(shared.outcome, WriteOutcome::written);
    EXPECT_EQ(shared.bytes, alone.bytes);
    expectSameCounts(shared.counts, alone.counts);
}

TEST(RangeLoop, TheRecordsOfTheCaseAreThere)
{
    // The cases hold what they claim, or the comparisons above would prove little.
    const std::vector<Case> all = cases();
    const ConvertedInMemory mixed = converted(*formatNamed("csv"), all[0], 1, kRangeSlots);
    EXPECT_GT(mixed.counts.canFrames, 100u);
    EXPECT_GT(mixed.counts.linFrames, 50u);
    EXPECT_GT(mixed.counts.inputRecords, 10u);
    EXPECT_GT(mixed.counts.overruns, 50u);
    EXPECT_GT(mixed.counts.unknownRecords, 10u);
    EXPECT_FALSE(mixed.counts.cutShort);
    EXPECT_GT(converted(*formatNamed("csv"), all[3], 1, kRangeSlots).counts.notSelected, 100u);
    EXPECT_GT(converted(*formatNamed("csv"), all[4], 1, kRangeSlots).counts.notSelected, 100u);
    EXPECT_TRUE(converted(*formatNamed("csv"), all[6], 1, kRangeSlots).counts.cutShort);
    EXPECT_TRUE(converted(*formatNamed("csv"), all[7], 1, kRangeSlots).counts.cutShort);
}

TEST(RangeLoop, AFullOutputFailsAsItDoesOnOneThread)
{
    const Case each = cases()[0];
    for (const OutputFormat* format : formatsInRanges()) {
        SCOPED_TRACE(format->name);
        const std::size_t whole = converted(*format, each, 1, kRangeSlots).bytes.size();
        for (const std::size_t limit : {std::size_t{0}, whole / 3, whole - 1}) {
            EXPECT_EQ(converted(*format, each, 1, kRangeSlots, limit).outcome, WriteOutcome::writeFailed);
            EXPECT_EQ(converted(*format, each, 2, 5, limit).outcome, WriteOutcome::writeFailed);
        }
    }
}

class RangeLoopFiles : public FolderTest {};

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(RangeLoopFiles, AFileGetsTheBytesOfOneThread)
{
    // Through a file the ranges' bytes go to the writing thread from where they were made. The second
    // capture ends inside a slot, its chunk cut short: salvaged, its whole slots are converted.
    const Bytes whole =
        captureBytes({settingsChunk(sampleSettings()), monitorChunk(cutShortAtEnd(mixedSlots(2000, true), 2))});
    writeFile(path("run.DT"), whole);
    writeFile(path("cut.DT"), Bytes(whole.begin(), whole.end() - 40));
    for (const auto& [capture, name] : {std::pair{"run.DT", "log"}, std::pair{"run.DT", "csv"},
                                        std::pair{"run.DT", "asc"}, std::pair{"run.DT", "pcapng"},
                                        std::pair{"cut.DT", "csv"}, std::pair{"cut.DT", "log"}}) {
        SCOPED_TRACE(std::string(capture) + " to " + name);
        ConversionRequest request;
        request.format = formatNamed(name);
        request.day = LocalTime{.year = 2026, .month = 12, .day = 11};
        request.salvage = true;
        request.workers = 1;
        const ConversionResult alone = convertCapture(path(capture), path("alone"), request);
        request.workers = 2;
        request.rangeSlots = 7;
        const ConversionResult shared = convertCapture(path(capture), path("shared"), request);
        EXPECT_EQ(shared.salvaged, alone.salvaged);
        EXPECT_EQ(alone.salvaged, std::string(capture) == "cut.DT");
        ASSERT_EQ(alone.outcome, ConversionOutcome::converted);
        ASSERT_EQ(shared.outcome, ConversionOutcome::converted);
        EXPECT_EQ(fileText(path("shared")), fileText(path("alone")));
        EXPECT_FALSE(fileText(path("alone")).empty());
        expectSameCounts(shared.counts, alone.counts);
    }
}

TEST_F(RangeLoopFiles, AStatisticsSeriesCountedInPartsIsOneThreads)
{
    writeFile(path("run.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(mixedSlots(3000, false))}));
    for (const std::uint64_t interval : {100u, 10'000u}) {  // microseconds: one tick, and 10 ms
        SCOPED_TRACE(interval);
        ConversionRequest request;
        request.format = &statisticsFormat(true);
        request.seriesInterval = interval;
        request.workers = 1;
        request.seriesPath = path("alone-series.csv");
        ASSERT_EQ(convertCapture(path("run.DT"), path("alone.csv"), request).outcome, ConversionOutcome::converted);
        request.workers = 3;
        request.rangeSlots = 5;
        request.seriesPath = path("shared-series.csv");
        ASSERT_EQ(convertCapture(path("run.DT"), path("shared.csv"), request).outcome, ConversionOutcome::converted);
        EXPECT_EQ(fileText(path("shared.csv")), fileText(path("alone.csv")));
        EXPECT_EQ(fileText(path("shared-series.csv")), fileText(path("alone-series.csv")));
        EXPECT_GT(fileText(path("alone-series.csv")).size(), 1000u);
    }
}

TEST(RangeLoop, WorkersShareTheCores)
{
    struct Share {
        unsigned cores;
        unsigned conversions;
        unsigned workers;
    };
    const Share shares[] = {{0, 1, 1}, {1, 1, 1}, {2, 1, 2}, {8, 1, 8}, {8, 2, 4}, {8, 3, 2},
                            {2, 2, 1}, {2, 5, 1}, {4, 0, 1}};
    for (const Share& share : shares) {
        EXPECT_EQ(workersOfCores(share.cores, share.conversions), share.workers)
            << share.cores << " cores, " << share.conversions << " conversions";
    }
}

}  // namespace
}  // namespace morvatix::testing
