/*
 * Checks how a capture image read from memory is either rejected as malformed, with a named
 * container rule and an exact reason sentence, or accepted with its slots, records and final
 * settings. Images are assembled by captureBytes from chunks built by small helpers here; read
 * hands them to readCaptureInMemory, and recordTimes walks the accepted capture's records. Most
 * tests are tables of cases looped under SCOPED_TRACE, so a failure names its case. The offsets in
 * the reasons follow from a 16-byte magic, 8-byte chunk heads, 32-byte slots and a 580-byte
 * settings body.
 */
#include "capture/capture_container.h"
#include "capture/record_walk.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>


namespace morvatix::testing {
namespace {

// Gives back the reading result whether or not the image was accepted; the tests look at its
// problem and error before anything else.
std::unique_ptr<CaptureInMemory> read(const Bytes& image)
{
    return readCaptureInMemory(image);
}

// Slots appear in the order of the times given, so {11, 22, 33} yields three records whose time
// stamps are 11, 22 and 33.
Bytes slotsWithTimes(std::initializer_list<std::uint32_t> times)
{
    Bytes slots;
    for (const std::uint32_t time : times) {
        const Bytes slot = slotBytes(inputSlot(time));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    return slots;
}

// The time stamps of the records the walk gives, in order.
std::vector<std::uint32_t> recordTimes(CaptureInMemory& capture)
{
    std::vector<std::uint32_t> times;
    RecordWalk walk;
    // The walk must start and then must not fail a read, so an empty list means the slots held no
    // records rather than that reading stopped.
    EXPECT_TRUE(startRecordWalk(capture.capture, walk));
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        times.push_back(timeStamp(record));
    }
    EXPECT_FALSE(walk.readFailed);
    return times;
}

// The reader skips chunks of this id. The length is left unset; a case that sets it above the
// body's size makes the head claim bytes that are not there, as 11 against 10.
Chunk otherChunk(std::size_t size)
{
    return Chunk{"XTRA", std::nullopt, Bytes(size, 0xEE)};
}

// Only the length word changes, so 3 falls below the 4-byte minimum, while 5 and 7 leave a
// settings area too short to hold any block.
SettingsBody bodyWithSettingsLength(std::uint32_t length)
{
    SettingsBody body = fullSettingsBody(sampleSettings());
    body.settingsLength = length;
    return body;
}

TEST(CaptureContainer, RejectsMalformedContainers)
{
    const Chunk settings = settingsChunk(sampleSettings());
    Bytes badNul = captureBytes({settings});
    // Byte 15 is the last of the 16 magic bytes, so the image still has a valid settings chunk
    // after it and only the magic check can reject it.
    badNul[15] = '!';
    Bytes fifteenBytes = captureMagic();
    // Dropping one byte leaves 15, one short of the magic, which must give captureTooShort rather
    // than magicDiffers.
    fifteenBytes.pop_back();
    Bytes lowerCase = captureBytes({settings});
    // Byte 9 lies inside the magic; the comparison is exact, so a letter in the other case is
    // enough to reject it.
    lowerCase[9] = 'a';
    Chunk tooLong = otherChunk(10);
    // The head declares 11 body bytes while only the 10 written follow it.
    tooLong.length = 11;
    // Three body bytes cannot hold the 4-byte settings length word.
    Chunk dinfTooShort{"DINF", std::nullopt, {4, 0, 0}};
    Chunk settingsPastChunk = settingsChunk(sampleSettings());
    settingsPastChunk.length = 579;  // T is 580
    SettingsBody groupAPastArea = fullSettingsBody(sampleSettings());
    // The settings area is the 580-byte settings length minus its own 4-byte word, 576 bytes, so a
    // group A of 577 runs one byte past it.
    groupAPastArea.groupA.length = 577;

    SettingsValues model21 = sampleSettings();
    model21.modelCode = 21;
    SettingsBody portLength3 = fullSettingsBody(sampleSettings());
    // A block length of 3 is below the 4-byte minimum; the 2-byte chunk placed before the settings
    // moves the DINF chunk to 16 + 8 + 2 = 26.
    portLength3.block(kPortBlock).length = 3;
    SettingsBody groupBPastArea = fullSettingsBody(sampleSettings());
    // Block B1 starts at byte 440 of the area, leaving 576 - 440 = 136 bytes, far fewer than
    // 1,000.
    groupBPastArea.block(kBlockB1).length = 1000;

    // The settings chunk of `settings` spans bytes 16 to 604.
    struct Case {
        const char* label;
        Bytes image;
        ContainerRule rule;
        const char* reason;
    };
    // Worked offsets: a chunk after the settings begins at 604; a MOND chunk holding one 32-byte
    // slot ends at 604 + 8 + 32 = 644, and one holding 20 bytes ends at 632. The MOND-only image
    // ends at 16 + 40 + 12 = 68. A settings length of 7 leaves 3 bytes of area, read as model code
    // 0 when no earlier chunk supplied one.
    const Case cases[] = {
        {"empty", {}, ContainerRule::captureTooShort, "the file holds 0 bytes, fewer than the 16 of the magic"},
        {"15 bytes", fifteenBytes, ContainerRule::captureTooShort,
         "the file holds 15 bytes, fewer than the 16 of the magic"},
        {"magic alone", captureMagic(), ContainerRule::noSettingsChunk, "no valid DINF chunk before the end at byte 16"},
        {"last magic byte not NUL", badNul, ContainerRule::magicDiffers, "the first 16 bytes are not a capture's magic"},
        {"magic in other letter case", lowerCase, ContainerRule::magicDiffers,
         "the first 16 bytes are not a capture's magic"},
        {"no settings chunk", captureBytes({monitorChunk(slotsWithTimes({1})), otherChunk(4)}),
         ContainerRule::noSettingsChunk, "no valid DINF chunk before the end at byte 68"},
        {"other chunk past the end", captureBytes({settings, tooLong}), ContainerRule::chunkPastEnd,
         "chunk at byte 604 is longer than the bytes after it (11 body bytes, 10 left)"},
        {"settings chunk past the end", captureBytes({Chunk{"DINF", 600, settings.body}}), ContainerRule::chunkPastEnd,
         "chunk at byte 16 is longer than the bytes after it (600 body bytes, 580 left)"},
        {"monitor chunk past the end", captureBytes({settings, Chunk{"MOND", 33, Bytes(32, 0)}}),
         ContainerRule::chunkPastEnd, "chunk at byte 604 is longer than the bytes after it (33 body bytes, 32 left)"},
        {"settings chunk of length 3", captureBytes({dinfTooShort}), ContainerRule::settingsChunkTooShort,
         "DINF chunk at byte 16 has 3 body bytes, fewer than 4"},
        {"settings length one above the chunk", captureBytes({settingsPastChunk}),
         ContainerRule::settingsLengthPastChunk, "settings length 580 exceeds the DINF chunk at byte 16 of 579 bytes"},
        {"settings length 3", captureBytes({settingsChunk(bodyWithSettingsLength(3))}),
         ContainerRule::settingsLengthTooShort, "settings length 3 of the DINF chunk at byte 16 is below 4"},
        {"group A longer than the settings area", captureBytes({settingsChunk(groupAPastArea)}),
         ContainerRule::groupAPastSettingsArea,
         "group A length 577 exceeds the settings area of 576 (DINF chunk at byte 16)"},
        {"model code 21", captureBytes({settingsChunk(model21)}), ContainerRule::groupAMalformed,
         "settings group A of the DINF chunk at byte 16 is malformed: block A1 at byte 8 of the settings area has "
         "model code 21, not 22"},
        {"port block of length 3", captureBytes({otherChunk(2), settingsChunk(portLength3)}),
         ContainerRule::groupAMalformed,
         "settings group A of the DINF chunk at byte 26 is malformed: block A3 at byte 24 of the settings area has "
         "length 3, below 4"},
        {"group B block past its group", captureBytes({settingsChunk(groupBPastArea)}), ContainerRule::groupBMalformed,
         "settings group B of the DINF chunk at byte 16 is malformed: block B1 at byte 440 of the settings area has "
         "length 1,000, more than the 136 bytes left for it"},
        {"short settings area on a fresh record", captureBytes({settingsChunk(bodyWithSettingsLength(7))}),
         ContainerRule::modelCodeNot22, "model code 0 in the DINF chunk at byte 16, not 22"},
        {"second monitor chunk",
         captureBytes({settings, monitorChunk(slotsWithTimes({1})), monitorChunk(slotsWithTimes({2}))}),
         ContainerRule::secondMonitorChunk, "second MOND chunk at byte 644; only one is allowed"},
        {"second monitor chunk after one without a whole slot",
         captureBytes({settings, monitorChunk(Bytes(20, 0)), monitorChunk(slotsWithTimes({2}))}),
         ContainerRule::secondMonitorChunk, "second MOND chunk at byte 632; only one is allowed"},
    };
    // Every case must fail as malformed and also carry the expected rule and the exact sentence.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const auto capture = read(each.image);
        EXPECT_EQ(capture->problem, CaptureProblem::malformed);
        EXPECT_EQ(capture->error.rule, each.rule);
        // The whole sentence is compared, so any change to the wording of a reason changes what
        // these cases expect.
        EXPECT_EQ(describeContainerError(capture->error), each.reason);
    }
}

TEST(CaptureContainer, ReasonsGroupLargeNumbers)
{
    Chunk tooLong = otherChunk(10);
    // The claimed length is large enough to show thousands grouped with commas; the chunk starts
    // at 604 + 8 + 3,500 = 4,112.
    tooLong.length = 1'234'567;
    const auto capture = read(captureBytes({settingsChunk(sampleSettings()), otherChunk(3'500), tooLong}));
    EXPECT_EQ(describeContainerError(capture->error),
              "chunk at byte 4,112 is longer than the bytes after it (1,234,567 body bytes, 10 left)");
}

// Captures the walk accepts, beside the table of those it rejects: where the
// slots lie, the records they give, and the settings in force at the end.
TEST(CaptureContainer, AcceptsWellFormedContainers)
{
    Bytes hundredBytes = slotsWithTimes({11, 22, 33});
    // Three 32-byte slots and 4 stray bytes make 100 body bytes; the stray bytes give no record.
    hundredBytes.insert(hundredBytes.end(), {1, 2, 3, 4});
    SettingsValues slower = sampleSettings();
    // This chunk comes after the MOND chunk, so the expected CAN rate of 125,000 shows that
    // settings read after the slots still count at the end.
    setCanBaudRate(slower, 125'000);
    // A later chunk whose LIN block ends after the bit rate, and whose CAN block is empty.
    SettingsValues first = sampleSettings();
    setCanBaudRate(first, 250'000);
    setLinBaudRate(first, 96'000);
    SettingsValues second = sampleSettings();
    setLinBaudRate(second, 104'000);
    SettingsBody shortLin = fullSettingsBody(second);
    shortLin.block(kLinBlock).data.resize(4);
    // With the CAN block emptied this chunk supplies no CAN rate, so 250,000 from the earlier
    // chunk stays while the LIN rate becomes 104,000.
    shortLin.block(kCanBlock).data.resize(0);
    Chunk exactSettings = settingsChunk(sampleSettings());
    exactSettings.length = 580;
    // A settings length equal to the chunk's 580 bytes is the boundary accepted here, against 579
    // rejected in the malformed table.
    exactSettings.body.resize(580);
    // Taken from the sample itself, so the expectations do not hard-code the sample's LIN rate.
    const std::int32_t sampleLin = linBaudRate(decodedSettings(sampleSettings()));

    struct Case {
        const char* label;
        Bytes capture;
        bool taken;  // a MOND chunk was taken
        std::vector<std::uint32_t> times;
        std::int32_t canRate;
        std::int32_t linRate;
    };
    // Seven trailing bytes are fewer than an 8-byte chunk head and end the container without an
    // error; 500,000 is the sample's CAN rate.
    const Case cases[] = {
        {"settings without a MOND chunk, then bytes too few for a chunk head",
         captureBytes({settingsChunk(sampleSettings())}, Bytes(7, 0xFF)), false, {}, 500'000, sampleLin},
        // The next chunk begins right after the 100 body bytes, and is decoded over the first.
        {"a MOND chunk gives its whole slots only",
         captureBytes({settingsChunk(sampleSettings()), monitorChunk(hundredBytes), settingsChunk(slower)}), true,
         {11, 22, 33}, 125'000, sampleLin},
        {"a MOND chunk shorter than a slot gives none",
         captureBytes({settingsChunk(sampleSettings()), monitorChunk(Bytes(20, 0))}), true, {}, 500'000, sampleLin},
        {"a MOND chunk before the settings is skipped",
         captureBytes({monitorChunk(slotsWithTimes({1, 2})), settingsChunk(sampleSettings()),
                       monitorChunk(slotsWithTimes({7}))}),
         true, {7}, 500'000, sampleLin},
        {"other chunks are skipped up to the end",
         captureBytes({otherChunk(3), settingsChunk(sampleSettings()), otherChunk(0), otherChunk(40)}), false, {},
         500'000, sampleLin},
        {"a later settings chunk replaces only what it supplies",
         captureBytes({settingsChunk(first), settingsChunk(shortLin)}), false, {}, 250'000, 104'000},
        {"a short settings area passes after an earlier chunk",
         captureBytes({settingsChunk(sampleSettings()), settingsChunk(bodyWithSettingsLength(5))}), false, {},
         500'000, sampleLin},
        {"a settings length equal to the chunk's", captureBytes({exactSettings}), false, {}, 500'000, sampleLin},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const auto result = read(each.capture);
        // ASSERT stops the case when reading failed and prints the reason.
        ASSERT_EQ(result->problem, CaptureProblem::none) << describeContainerError(result->error);
        // A chunk of 20 bytes gives no slot, yet it still counts as taken.
        EXPECT_EQ(result->capture.slotArray.taken, each.taken);
        EXPECT_EQ(recordTimes(*result), each.times);
        EXPECT_EQ(canBaudRate(result->capture.settings), each.canRate);
        EXPECT_EQ(linBaudRate(result->capture.settings), each.linRate);
    }
}

TEST(CaptureContainer, GroupBStartsWhereGroupALengthSays)
{
    // Group A stops after its model block, yet group B is found by L1: read
    // where group A stopped, its bytes would not make a valid block B0.
    SettingsBody body = fullSettingsBody(sampleSettings());
    body.groupA.tail.assign(3, 0);
    // The 8-byte head, 8 bytes for the one inner block kept by resize(1), and the 3 tail bytes: 19
    // in all.
    const std::uint32_t groupALength = 8 + 8 + 3;
    body.groupA.length = groupALength;
    body.groupA.inner.resize(1);
    const auto result = read(captureBytes({settingsChunk(body)}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    EXPECT_EQ(canBaudRate(result->capture.settings), 0);

    // A fault in group B is reported where it lies in the settings area.
    body.block(kBlockB1).length = 3;
    const auto broken = read(captureBytes({settingsChunk(body)}));
    ASSERT_EQ(broken->error.rule, ContainerRule::groupBMalformed);
    // Offsets count from the start of the settings area, so B1, 72 bytes into group B, is reported
    // at 19 + 72 = 91.
    EXPECT_EQ(broken->error.settingsError.offset, groupALength + 72);
}

// The detail of every settings rule, after the group's sentence.
TEST(CaptureContainer, DescribesEverySettingsRule)
{
    struct Case {
        SettingsError reason;
        const char* detail;
    };
    // One case per settings rule; the numbers show grouping (1,336 and 1,073,741,824) and a mark
    // printed in hexadecimal.
    const Case cases[] = {
        {{SettingsRule::lengthWordCut, "group A", 0, 3, 4},
         "group A at byte 0 of the settings area has only 3 bytes, fewer than the 4 of its length word"},
        {{SettingsRule::lengthBelowFour, "block A5", 348, 0, 4},
         "block A5 at byte 348 of the settings area has length 0, below 4"},
        {{SettingsRule::lengthPastEnd, "inner block of A4", 1'336, 13, 12},
         "inner block of A4 at byte 1,336 of the settings area has length 13, more than the 12 bytes left for it"},
        {{SettingsRule::groupHeadCut, "group A", 0, 7, 8},
         "group A at byte 0 of the settings area has length 7, below the 8 bytes of its head"},
        {{SettingsRule::unknownLayout, "block A1", 8, 5, 0},
         "block A1 at byte 8 of the settings area has layout selector 5, not 0 or 4"},
        {{SettingsRule::modelCodeNot22, "block A1", 8, 21, 22},
         "block A1 at byte 8 of the settings area has model code 21, not 22"},
        {{SettingsRule::unknownGroupAMark, "block A6", 352, 0x22AB, 0},
         "block A6 at byte 352 of the settings area needs a group A mark whose high byte is 0x20 or 0x21, not "
         "0x22AB"},
        {{SettingsRule::listPastBlock, "block B4", 544, 1u << 30, 2},
         "block B4 at byte 544 of the settings area counts 1,073,741,824 entries, more than the 2 its length holds"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.detail);
        // The 20 is the DINF chunk's offset as the sentence prints it; the other numeric fields
        // are left at zero.
        ContainerError error{ContainerRule::groupAMalformed, 20, 0, 0, each.reason};
        EXPECT_EQ(describeContainerError(error),
                  std::string("settings group A of the DINF chunk at byte 20 is malformed: ") + each.detail);
        // The same detail under group B checks that only the leading sentence depends on the
        // group.
        error.rule = ContainerRule::groupBMalformed;
        EXPECT_EQ(describeContainerError(error),
                  std::string("settings group B of the DINF chunk at byte 20 is malformed: ") + each.detail);
    }
}

}  // namespace
}  // namespace morvatix::testing
