// Reading a capture file through the read-ahead window gives the bytes that
// reading it from memory gives, for any mix of small reads, large reads and
// skips; and a capture opened from a file, however its chunks fall, is the
// capture opened from the same bytes in memory.
#include "capture/capture.h"
#include "capture/capture_source.h"

#include "capture_writer.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

#include <filesystem>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

class CaptureSourceTest : public FolderTest {};

// A file of `size` bytes, each telling its place.
Bytes numberedBytes(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
        bytes[index] = static_cast<std::uint8_t>(index * 7 + index / 251);
    }
    return bytes;
}

struct Step {
    std::uint64_t seekTo;  // UINT64_MAX: read on from where the last read ended
    std::size_t count;     // bytes read
};

TEST_F(CaptureSourceTest, WindowGivesTheBytesOfMemory)
{
    const std::size_t size = 3 * kReadAheadBytes + 1000;
    const Bytes bytes = numberedBytes(size);
    writeFile(path("n.bin"), bytes);
    constexpr std::uint64_t on = UINT64_MAX;
    const std::size_t window = kReadAheadBytes;
    struct Case {
        const char* label;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"chunk heads one after another", {{0, 16}, {on, 8}, {on, 8}, {on, 8}, {on, 4}}},
        {"small reads across the window's end", {{window - 5, 8}, {on, 8}, {window - 3, 3}, {on, 1}}},
        {"a large read after a small one takes the held bytes first", {{0, 8}, {on, 2 * window}, {on, 8}}},
        {"a large read alone", {{100, window}, {on, 4}}},
        {"skips forward within the window and past it", {{0, 8}, {1000, 8}, {window + 10, 8}, {2 * window, 8}}},
        {"skips back into the window and before it", {{window, 8}, {window + 2, 8}, {window - 1, 2}, {0, 8}}},
        {"up to the very end", {{size - 8, 8}, {size - window - 4, window + 4}, {size - 1, 1}}},
        {"nothing read", {{5, 0}, {on, 0}, {on, 8}}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        CaptureSource file;
        ASSERT_EQ(openCaptureSource(path("n.bin"), file), InputOpenResult::ok);
        CaptureSource memory = memoryCaptureSource(bytes);
        for (const Step& step : each.steps) {
            if (step.seekTo != on) {
                ASSERT_TRUE(seekSource(file, step.seekTo));
                ASSERT_TRUE(seekSource(memory, step.seekTo));
            }
            SCOPED_TRACE("at " + std::to_string(file.position) + ", " + std::to_string(step.count) + " bytes");
            Bytes fromFile(step.count, 0xAA);
            Bytes fromMemory(step.count, 0x55);
            ASSERT_TRUE(readSourceBytes(file, fromFile));
            ASSERT_TRUE(readSourceBytes(memory, fromMemory));
            EXPECT_EQ(fromFile, fromMemory);
            EXPECT_EQ(file.position, memory.position);
        }
    }
    // Past the end, both refuse alike and the position stays.
    CaptureSource file;
    ASSERT_EQ(openCaptureSource(path("n.bin"), file), InputOpenResult::ok);
    ASSERT_TRUE(seekSource(file, size - 4));
    Bytes tooMany(5);
    EXPECT_FALSE(readSourceBytes(file, tooMany));
    EXPECT_EQ(file.position, size - 4);
    EXPECT_FALSE(seekSource(file, size + 1));
}

// A file that became shorter after it was measured fails the reads that meet
// its new end, small or large, and the position stays where the read began.
TEST_F(CaptureSourceTest, FileCutAfterItWasMeasured)
{
    writeFile(path("n.bin"), numberedBytes(4 * kReadAheadBytes));
    for (const std::size_t count : {std::size_t{8}, 3 * kReadAheadBytes}) {
        SCOPED_TRACE(count);
        CaptureSource file;
        ASSERT_EQ(openCaptureSource(path("n.bin"), file), InputOpenResult::ok);
        fs::resize_file(path("n.bin"), kReadAheadBytes / 2);
        Bytes bytes(count);
        ASSERT_TRUE(seekSource(file, 16));
        EXPECT_FALSE(readSourceBytes(file, bytes));
        EXPECT_EQ(file.position, 16u);
        writeFile(path("n.bin"), numberedBytes(4 * kReadAheadBytes));
    }
}

Bytes canSlots(std::size_t count)
{
    Bytes slots;
    for (std::size_t index = 0; index < count; ++index) {
        const Bytes slot = slotBytes(withData(canSlot(1000 + static_cast<std::uint32_t>(index), 0x100, false), {1, 2}));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    return slots;
}

// The file and the memory opening agree: settings, slots and the error, whatever lies between the chunks.
TEST_F(CaptureSourceTest, FileOpensAsMemoryDoes)
{
    const Chunk settings = settingsChunk(sampleSettings());
    const Chunk monitor = monitorChunk(canSlots(40));
    std::vector<Chunk> manySmall = {settings};
    for (int index = 0; index < 20'000; ++index) {
        manySmall.push_back(Chunk{"XTRA", std::nullopt, Bytes(static_cast<std::size_t>(index % 5), 0xEE)});
    }
    manySmall.push_back(monitor);
    std::vector<Chunk> secondMonitorFar = manySmall;
    secondMonitorFar.push_back(monitor);
    struct Case {
        const char* label;
        Bytes image;
    };
    const Case cases[] = {
        {"settings and slots", captureBytes({settings, monitor})},
        {"a zero tail of empty chunks", captureBytes({settings, monitor}, Bytes(3 * kReadAheadBytes + 4, 0))},
        {"20,000 small chunks before the slots", captureBytes(manySmall)},
        {"a second MOND chunk past the window", captureBytes(secondMonitorFar)},
        {"a chunk head cut by the end", captureBytes({settings, monitor}, Bytes(5, 0))},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        writeFile(path("c.DT"), each.image);
        const CaptureOpening fromFile = openCapture(path("c.DT"));
        const CaptureOpening fromMemory = openCaptureInMemory(each.image);
        EXPECT_EQ(fromFile.problem, fromMemory.problem);
        EXPECT_EQ(fromFile.error.rule, fromMemory.error.rule);
        EXPECT_EQ(fromFile.error.offset, fromMemory.error.offset);
        EXPECT_EQ(fromFile.capture.slotArray.slotCount, fromMemory.capture.slotArray.slotCount);
        EXPECT_EQ(fromFile.capture.slotArray.firstSlotOffset, fromMemory.capture.slotArray.firstSlotOffset);
        EXPECT_EQ(fromFile.capture.settings.modelCode, fromMemory.capture.settings.modelCode);
        EXPECT_EQ(canBaudRate(fromFile.capture.settings), canBaudRate(fromMemory.capture.settings));
    }
}

#if !defined(_WIN32)
std::uint64_t peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<std::uint64_t>(usage.ru_maxrss);
}
#endif

// A settings area declared 1 GiB long (a sparse file: no disk is used) is read
// only where its blocks lie: block B0 spans nearly all of it, and block B1 at its
// end, in the zeros, breaks a rule that is found without holding the area.
TEST_F(CaptureSourceTest, HugeSettingsAreaIsReadWhereItsBlocksLie)
{
    constexpr std::uint32_t kArea = 1u << 30;
    SettingsBody body = fullSettingsBody(sampleSettings());
    const std::uint32_t groupALength = static_cast<std::uint32_t>(blockBytes(body.groupA).size());
    const std::uint32_t blockB0Length = kArea - groupALength - 64;
    body.settingsLength = kArea + 4;
    body.block(kBlockB0).length = blockB0Length;
    Chunk settings = settingsChunk(body);
    settings.length = kArea + 4;
    const Bytes front = captureBytes({settings});
    writeFile(path("h.DT"), front);
    // Magic, chunk head, settings length word, then the area.
    constexpr std::uint64_t kAreaAt = 16 + 8 + 4;
    fs::resize_file(path("h.DT"), kAreaAt + kArea);
#if !defined(_WIN32)
    const std::uint64_t peakBefore = peakResidentKiB();
#endif
    const CaptureOpening opening = openCapture(path("h.DT"));
    EXPECT_EQ(opening.problem, CaptureProblem::malformed);
    EXPECT_EQ(opening.error.rule, ContainerRule::groupBMalformed);
    EXPECT_EQ(opening.error.settingsError.rule, SettingsRule::lengthBelowFour);
    EXPECT_STREQ(opening.error.settingsError.block, "block B1");
    EXPECT_EQ(opening.error.settingsError.offset, groupALength + blockB0Length);
    EXPECT_EQ(describeContainerError(opening.error),
              "settings group B of the DINF chunk at byte 16 is malformed: block B1 at byte " +
                  std::string("1,073,741,760") + " of the settings area has length 0, below 4");
#if !defined(_WIN32)
    // Holding the area would have taken a GiB; a few windows are all the reads need.
    EXPECT_LT(peakResidentKiB(), peakBefore + 64 * 1024);
#endif
}

}  // namespace
}  // namespace morvatix::testing
