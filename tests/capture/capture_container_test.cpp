#include "capture/capture_container.h"
#include "capture/record_walk.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvatix::testing {
namespace {

std::unique_ptr<CaptureInMemory> read(const Bytes& image)
{
    return readCaptureInMemory(image);
}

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
    EXPECT_TRUE(startRecordWalk(capture.capture, walk));
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        times.push_back(timeStamp(record));
    }
    EXPECT_FALSE(walk.readFailed);
    return times;
}

Chunk otherChunk(std::size_t size)
{
    return Chunk{"XTRA", std::nullopt, Bytes(size, 0xEE)};
}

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
    badNul[15] = '!';
    Bytes fifteenBytes = captureMagic();
    fifteenBytes.pop_back();
    Bytes lowerCase = captureBytes({settings});
    lowerCase[9] = 'a';
    Chunk tooLong = otherChunk(10);
    tooLong.length = 11;
    Chunk dinfTooShort{"DINF", std::nullopt, {4, 0, 0}};
    Chunk settingsPastChunk = settingsChunk(sampleSettings());
    settingsPastChunk.length = 579;  // T is 580
    SettingsBody groupAPastArea = fullSettingsBody(sampleSettings());
    groupAPastArea.groupA.length = 577;

    CaptureSettings model21 = sampleSettings();
    model21.modelCode = 21;
    SettingsBody groupBPastArea = fullSettingsBody(sampleSettings());
    groupBPastArea.block(kBlockB1).length = 1000;

    // The settings chunk of `settings` spans bytes 16 to 604.
    struct Case {
        const char* label;
        Bytes image;
        ContainerRule rule;
        const char* reason;
    };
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
         "settings group A of the DINF chunk at byte 16 is malformed"},
        {"group B block past its group", captureBytes({settingsChunk(groupBPastArea)}), ContainerRule::groupBMalformed,
         "settings group B of the DINF chunk at byte 16 is malformed"},
        {"short settings area on a fresh record", captureBytes({settingsChunk(bodyWithSettingsLength(7))}),
         ContainerRule::modelCodeNot22, "model code 0 in the DINF chunk at byte 16, not 22"},
        {"second monitor chunk",
         captureBytes({settings, monitorChunk(slotsWithTimes({1})), monitorChunk(slotsWithTimes({2}))}),
         ContainerRule::secondMonitorChunk, "second MOND chunk at byte 644; only one is allowed"},
        {"second monitor chunk after one without a whole slot",
         captureBytes({settings, monitorChunk(Bytes(20, 0)), monitorChunk(slotsWithTimes({2}))}),
         ContainerRule::secondMonitorChunk, "second MOND chunk at byte 632; only one is allowed"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const auto capture = read(each.image);
        EXPECT_EQ(capture->problem, CaptureProblem::malformed);
        EXPECT_EQ(capture->error.rule, each.rule);
        EXPECT_EQ(describeContainerError(capture->error), each.reason);
    }
}

TEST(CaptureContainer, ReasonsGroupLargeNumbers)
{
    Chunk tooLong = otherChunk(10);
    tooLong.length = 1'234'567;
    const auto capture = read(captureBytes({settingsChunk(sampleSettings()), otherChunk(3'500), tooLong}));
    EXPECT_EQ(describeContainerError(capture->error),
              "chunk at byte 4,112 is longer than the bytes after it (1,234,567 body bytes, 10 left)");
}

TEST(CaptureContainer, SettingsWithoutMonitorChunkGiveNoSlots)
{
    const auto result = read(captureBytes({settingsChunk(sampleSettings())}, Bytes(7, 0xFF)));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    EXPECT_FALSE(result->capture.slotArray.taken);
    EXPECT_EQ(result->capture.slotArray.slotCount, 0u);
    EXPECT_EQ(canBaudRate(result->capture.settings), 500'000);
}

TEST(CaptureContainer, MonitorChunkCopiesWholeSlotsOnly)
{
    Bytes body = slotsWithTimes({11, 22, 33});
    body.insert(body.end(), {1, 2, 3, 4});  // 100 bytes
    CaptureSettings later = sampleSettings();
    setCanBaudRate(later, 125'000);
    const auto result = read(captureBytes({settingsChunk(sampleSettings()), monitorChunk(body), settingsChunk(later)}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    ASSERT_EQ(result->capture.slotArray.slotCount, 3u);
    EXPECT_EQ(recordTimes(*result), (std::vector<std::uint32_t>{11, 22, 33}));
    // The next chunk began right after the 100 body bytes, and was decoded over the first.
    EXPECT_EQ(canBaudRate(result->capture.settings), 125'000);
}

TEST(CaptureContainer, MonitorChunkShorterThanASlotGivesNone)
{
    const auto result = read(captureBytes({settingsChunk(sampleSettings()), monitorChunk(Bytes(20, 0))}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    EXPECT_TRUE(result->capture.slotArray.taken);
    EXPECT_EQ(result->capture.slotArray.slotCount, 0u);
    EXPECT_TRUE(recordTimes(*result).empty());
}

TEST(CaptureContainer, MonitorChunkBeforeSettingsIsSkipped)
{
    const auto result = read(captureBytes(
        {monitorChunk(slotsWithTimes({1, 2})), settingsChunk(sampleSettings()), monitorChunk(slotsWithTimes({7}))}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    ASSERT_EQ(result->capture.slotArray.slotCount, 1u);
    EXPECT_EQ(recordTimes(*result), std::vector<std::uint32_t>{7});
}

TEST(CaptureContainer, OtherChunksAreSkippedUpToTheEnd)
{
    const auto result =
        read(captureBytes({otherChunk(3), settingsChunk(sampleSettings()), otherChunk(0), otherChunk(40)}));
    EXPECT_EQ(result->problem, CaptureProblem::none);
}

TEST(CaptureContainer, LaterSettingsChunksReplaceOnlyWhatTheySupply)
{
    CaptureSettings first = sampleSettings();
    setCanBaudRate(first, 250'000);
    setLinBaudRate(first, 96'000);
    // The second chunk's LIN block ends after the bit rate.
    CaptureSettings second = sampleSettings();
    setLinBaudRate(second, 104'000);
    SettingsBody shortLin = fullSettingsBody(second);
    shortLin.block(kLinBlock).data.resize(4);
    shortLin.block(kCanBlock).data.resize(0);

    const auto result = read(captureBytes({settingsChunk(first), settingsChunk(shortLin)}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    EXPECT_EQ(canBaudRate(result->capture.settings), 250'000);
    EXPECT_EQ(linBaudRate(result->capture.settings), 104'000);
}

TEST(CaptureContainer, ShortSettingsAreaPassesOnlyAfterAnEarlierChunk)
{
    const auto result =
        read(captureBytes({settingsChunk(sampleSettings()), settingsChunk(bodyWithSettingsLength(5))}));
    EXPECT_EQ(result->problem, CaptureProblem::none);
}

TEST(CaptureContainer, SettingsLengthEqualToChunkIsAccepted)
{
    Chunk settings = settingsChunk(sampleSettings());
    settings.length = 580;
    settings.body.resize(580);
    EXPECT_EQ(read(captureBytes({settings}))->problem, CaptureProblem::none);
}

TEST(CaptureContainer, GroupBStartsWhereGroupALengthSays)
{
    // Group A stops after its model block, yet group B is found by L1.
    CaptureSettings values = sampleSettings();
    SettingsBody body = fullSettingsBody(values);
    body.groupA.tail.assign(3, 0);
    const std::uint32_t groupALength = 8 + 8 + 3;
    body.groupA.length = groupALength;
    body.groupA.inner.resize(1);
    const auto result = read(captureBytes({settingsChunk(body)}));
    ASSERT_EQ(result->problem, CaptureProblem::none);
    EXPECT_EQ(0, std::memcmp(result->capture.settings.blockB0Data, values.blockB0Data, sizeof values.blockB0Data));
    EXPECT_EQ(canBaudRate(result->capture.settings), 0);
}

}  // namespace
}  // namespace morvatix::testing
