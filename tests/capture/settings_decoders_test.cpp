#include "capture/settings_decoders.h"

#include "capture/capture_container.h"
#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace morvatix::testing {
namespace {

// Runs a decoder on the first `bound` bytes of an exact-size copy of `bytes`,
// so a read past them shows under the sanitizers.
std::int32_t decodeExact(const Bytes& bytes, std::size_t bound,
                         const std::function<std::int32_t(SettingsBytes)>& decoder)
{
    EXPECT_LE(bound, bytes.size());
    const auto copy = exactCopy(bytes);
    return decoder(SettingsBytes(copy.get(), std::min(bound, bytes.size())));
}

std::int32_t decodeExact(const Bytes& bytes, const std::function<std::int32_t(SettingsBytes)>& decoder)
{
    return decodeExact(bytes, bytes.size(), decoder);
}

Block blockOf(std::size_t dataSize, std::uint8_t seed = 1)
{
    Block block;
    for (std::size_t index = 0; index < dataSize; ++index) {
        block.data.push_back(static_cast<std::uint8_t>(seed + index));
    }
    return block;
}

bool fieldEquals(const std::uint8_t* field, const std::uint8_t* expected, std::size_t size)
{
    return std::memcmp(field, expected, size) == 0;
}

TEST(DecodeCopyBlock, BoundsAndCapacity)
{
    struct Case {
        const char* label;
        Block block;
        std::uint32_t bound;
        std::int32_t result;
        std::size_t copied;
    };
    Block lengthNine = blockOf(4);
    lengthNine.length = 9;
    Block lengthThree = blockOf(4);
    lengthThree.length = 3;
    const Case cases[] = {
        {"length equal to the bound", blockOf(4), 8, 0, 4},
        {"length one above the bound", lengthNine, 8, kMalformedSettings, 0},
        {"bound below 4", blockOf(4), 3, kMalformedSettings, 0},
        {"length below its own word", lengthThree, 8, kMalformedSettings, 0},
        {"no data", blockOf(0), 4, 0, 0},
        {"shorter than the field", blockOf(2), 6, 0, 2},
        {"surplus skipped", blockOf(36), 40, 0, 8},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        std::uint8_t field[8];
        std::memset(field, 0xCC, sizeof field);
        const Bytes bytes = blockBytes(each.block);
        const std::int32_t result =
            decodeExact(bytes, each.bound, [&](SettingsBytes block) { return decodeCopyBlock(block, field); });
        EXPECT_EQ(result, each.result);
        for (std::size_t index = 0; index < sizeof field; ++index) {
            EXPECT_EQ(field[index], index < each.copied ? each.block.data[index] : 0xCC) << index;
        }
    }
}

TEST(DecodeGroupA, MarkRule)
{
    struct Case {
        std::uint8_t low;
        std::uint8_t high;
        std::uint16_t mark;
        bool blockA6Accepted;
    };
    const Case cases[] = {
        {0x21, 0x00, 0x2121, true}, {0x20, 0x00, 0x2020, true}, {0x00, 0x20, 0x2000, true},
        {0xFF, 0x21, 0x21FF, true}, {0x22, 0x00, 0x0022, false}, {0x00, 0x22, 0x2200, false},
        {0x00, 0x00, 0x0000, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.mark);
        SettingsBody body = fullSettingsBody(sampleSettings());
        body.groupA.data[2] = each.low;
        body.groupA.data[3] = each.high;
        CaptureSettings settings{};
        const Bytes groupA = blockBytes(body.groupA);
        const auto decodeGroup = [&](SettingsBytes group) { return decodeGroupA(group, settings); };
        const std::int32_t result = decodeExact(groupA, decodeGroup);
        EXPECT_EQ(settings.groupAMark, each.mark);
        EXPECT_EQ(result, each.blockA6Accepted ? 0 : kMalformedSettings);

        // A block A6 of length 4 is tested too; a group that ends before it is not.
        body.block(kBlockA6).inner.clear();
        EXPECT_EQ(decodeExact(blockBytes(body.groupA), decodeGroup), each.blockA6Accepted ? 0 : kMalformedSettings);
        body.block(kBlockA6).present = false;
        EXPECT_EQ(decodeExact(blockBytes(body.groupA), decodeGroup), 0);
    }
}

// Decodes a settings body the way a capture does and returns the record.
struct Decoded {
    CaptureProblem result;
    CaptureSettings settings;
};

Decoded decodeCapture(const std::vector<Chunk>& chunks)
{
    const auto capture = readCaptureInMemory(captureBytes(chunks));
    return Decoded{capture->problem, capture->capture.settings};
}

Decoded decodeBody(const SettingsBody& body)
{
    return decodeCapture({settingsChunk(body)});
}

TEST(SettingsBody, FullSizeBodyFillsEveryField)
{
    for (const std::uint8_t layout : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(int{layout});
        CaptureSettings values = sampleSettings();
        values.layoutSelector = layout;
        const Bytes body = settingsBodyBytes(fullSettingsBody(values));
        ASSERT_EQ(body.size(), 580u);
        EXPECT_EQ(readU32(std::span(body).subspan<4, 4>()), 368u);

        const Decoded decoded = decodeBody(fullSettingsBody(values));
        ASSERT_EQ(decoded.result, CaptureProblem::none);
        CaptureSettings expected = values;
        if (layout == 0) {
            std::memset(expected.blockA4Data, 0, sizeof expected.blockA4Data);  // not read in layout 0
        }
        EXPECT_EQ(0, std::memcmp(&decoded.settings, &expected, sizeof expected));
    }
}

TEST(SettingsBody, MalformedBodies)
{
    struct Case {
        const char* label;
        std::function<void(SettingsBody&)> change;
    };
    const Case cases[] = {
        {"group A length 7", [](SettingsBody& b) { b.groupA.length = 7; }},
        {"group A length 4", [](SettingsBody& b) { b.groupA.length = 4; }},
        {"group A length 3", [](SettingsBody& b) { b.groupA.length = 3; }},
        {"layout selector 1", [](SettingsBody& b) { b.block(kModelBlock).data[0] = 1; }},
        {"layout selector 5", [](SettingsBody& b) { b.block(kModelBlock).data[0] = 5; }},
        {"model code 21", [](SettingsBody& b) { b.block(kModelBlock).data[1] = 21; }},
        {"model block without its model code", [](SettingsBody& b) { b.block(kModelBlock).data.resize(1); }},
        {"model block without data", [](SettingsBody& b) { b.block(kModelBlock).data.clear(); }},
        {"block A2 one past group A", [](SettingsBody& b) {
             b.groupA.inner.resize(2);
             b.block(kBlockA2).length = 9;
         }},
        {"block length 0", [](SettingsBody& b) { b.block(kBlockA5).length = 0; }},
        {"port block past group A", [](SettingsBody& b) { b.block(kPortBlock).length = 308 + 48; }},
        {"CAN block past the port block", [](SettingsBody& b) { b.block(kCanBlock).length = 305; }},
        {"LIN block past the port block", [](SettingsBody& b) { b.block(kLinBlock).length = 277; }},
        {"inner A4 length past A4", [](SettingsBody& b) { b.block(kBlockA4).inner[0].length = 13; }},
        {"inner A4 length past A4 in layout 0",
         [](SettingsBody& b) {
             b.block(kModelBlock).data[0] = 0;
             b.block(kBlockA4).inner[0].length = 13;
         }},
        {"inner A4 length 3", [](SettingsBody& b) { b.block(kBlockA4).inner[0].length = 3; }},
        {"inner A6 length past A6", [](SettingsBody& b) { b.block(kBlockA6).inner[0].length = 13; }},
        {"block B0 past the settings area", [](SettingsBody& b) { b.block(kBlockB0).length = 209; }},
        {"block B1 past the settings area", [](SettingsBody& b) { b.block(kBlockB1).length = 137; }},
        {"block B3 one byte short of its records", [](SettingsBody& b) {
             b.block(kBlockB3).data = {3, 0, 0, 0};
             b.block(kBlockB3).data.resize(4 + 47);  // length 55
             b.groupB.resize(4);
         }},
        {"block B4 count that overflows 32 bits", [](SettingsBody& b) {
             b.block(kBlockB4).data = {0x00, 0x00, 0x00, 0x40};  // 2^30 entries of 12 bytes
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        SettingsBody body = fullSettingsBody(sampleSettings());
        each.change(body);
        EXPECT_EQ(decodeBody(body).result, CaptureProblem::malformed);
    }
}

// One change of a full settings body, decoded alone or after an earlier DINF
// chunk, and what the decoded settings must then hold.
struct BodyCase {
    const char* label;
    std::function<void(SettingsBody&)> change;
    std::function<void(const CaptureSettings& decoded, const CaptureSettings& values)> check;
    std::optional<CaptureSettings> earlier = std::nullopt;  // a DINF chunk before the changed one
};

void expectDecoded(const std::vector<BodyCase>& cases)
{
    const CaptureSettings values = sampleSettings();
    for (const BodyCase& each : cases) {
        SCOPED_TRACE(each.label);
        SettingsBody body = fullSettingsBody(values);
        each.change(body);
        const Decoded decoded =
            each.earlier ? decodeCapture({settingsChunk(*each.earlier), settingsChunk(body)}) : decodeBody(body);
        ASSERT_EQ(decoded.result, CaptureProblem::none);
        each.check(decoded.settings, values);
    }
}

const auto kNothingMore = [](const CaptureSettings&, const CaptureSettings&) {};

TEST(SettingsBody, ShortAndAbsentBlocksKeepEarlierValues)
{
    CaptureSettings otherRate = sampleSettings();
    setCanBaudRate(otherRate, 33'333);
    expectDecoded({
        {"CAN block of length 12", [](SettingsBody& b) { b.block(kCanBlock).data.resize(8); },
         [](const CaptureSettings& decoded, const CaptureSettings& values) {
             EXPECT_TRUE(fieldEquals(decoded.canPortSettings, values.canPortSettings, 8));
             EXPECT_EQ(canSamplePoint(decoded), 0);
             EXPECT_EQ(linBaudRate(decoded), linBaudRate(values));
         }},
        {"CAN block of length 40", [](SettingsBody& b) { b.block(kCanBlock).data.resize(36, 0x77); },
         [](const CaptureSettings& decoded, const CaptureSettings& values) {
             EXPECT_TRUE(fieldEquals(decoded.canPortSettings, values.canPortSettings, 24));
             EXPECT_TRUE(fieldEquals(decoded.linPortSettings, values.linPortSettings, 272));
         }},
        {"LIN block of length 20", [](SettingsBody& b) { b.block(kLinBlock).data.resize(16); },
         [](const CaptureSettings& decoded, const CaptureSettings& values) {
             EXPECT_TRUE(fieldEquals(decoded.linPortSettings, values.linPortSettings, 16));
             EXPECT_EQ(decoded.linPortSettings[16], 0);
         }},
        {"group A of length 8 to 11 stores the mark only",
         [](SettingsBody& b) {
             b.groupA.inner.clear();
             b.groupA.tail = {1, 2, 3};
         },
         [](const CaptureSettings& decoded, const CaptureSettings&) { EXPECT_EQ(canBaudRate(decoded), 33'333); },
         otherRate},
        {"one to three bytes where a block would start",
         [](SettingsBody& b) {
             b.groupA.inner.resize(3);
             b.groupA.tail = {9, 9, 9};
             b.groupB.resize(2);
             b.groupB.push_back(Block{});
             b.groupB.back().length = 1000;  // only its first three bytes are inside T
             b.settingsLength = static_cast<std::uint32_t>(settingsBodyBytes(b).size()) - 1;
         },
         kNothingMore},
        {"block A4 of length 4 to 7 stores nothing",
         [](SettingsBody& b) {
             b.block(kBlockA4).inner.clear();
             b.block(kBlockA4).data = {1, 2, 3};
         },
         [](const CaptureSettings& decoded, const CaptureSettings&) { EXPECT_EQ(decoded.blockA4Data[0], 0); }},
        {"group B absent",
         [](SettingsBody& b) {
             b.groupB.clear();
             b.groupB.push_back(Block{});
             b.groupB.back().present = false;
             b.afterSettings = {1, 2};
         },
         [](const CaptureSettings& decoded, const CaptureSettings&) {
             EXPECT_EQ(decoded.blockB0Data[0], 0);
             EXPECT_EQ(decoded.blockB2Data[0], 0);
         }},
    });
    // Group A of 8 to 11 bytes alone leaves the model code 0.
    SettingsBody markOnly = fullSettingsBody(sampleSettings());
    markOnly.groupA.inner.clear();
    markOnly.groupA.tail = {1, 2, 3};
    EXPECT_EQ(decodeBody(markOnly).result, CaptureProblem::malformed);
}

// A counted list block of `count` entries whose bytes count up from 0.
Block countedBlock(std::uint32_t count, std::size_t bytes, std::uint8_t fill = 0, bool countingUp = true)
{
    Block block = blockOf(0);
    putU32(block.data, count);
    for (std::size_t index = 0; index < bytes; ++index) {
        block.data.push_back(countingUp ? static_cast<std::uint8_t>(index) : fill);
    }
    return block;
}

TEST(SettingsBody, GroupBSpreadAndLists)
{
    const CaptureSettings values = sampleSettings();
    expectDecoded({
        {"block B0 alone spreads its first 64 bytes", [](SettingsBody& b) { b.groupB.resize(1); },
         [](const CaptureSettings& decoded, const CaptureSettings& v) {
             EXPECT_TRUE(fieldEquals(decoded.blockB2Data, v.blockB0Data, 8));
             EXPECT_TRUE(fieldEquals(decoded.blockB3Records, v.blockB0Data + 8, 32));
             EXPECT_TRUE(fieldEquals(decoded.blockB4Entries, v.blockB0Data + 40, 24));
         }},
        {"a short block B0 spreads what the field held",
         [](SettingsBody& b) {
             b.block(kBlockB0).data = {0xF0, 0xF1, 0xF2, 0xF3};
             b.groupB.resize(1);
         },
         [](const CaptureSettings& decoded, const CaptureSettings& v) {
             const std::uint8_t expectedB2[8] = {0xF0, 0xF1, 0xF2, 0xF3, v.blockB0Data[4], v.blockB0Data[5],
                                                 v.blockB0Data[6], v.blockB0Data[7]};
             EXPECT_TRUE(fieldEquals(decoded.blockB2Data, expectedB2, 8));
             EXPECT_TRUE(fieldEquals(decoded.blockB4Entries, v.blockB0Data + 40, 24));
         },
         values},
        {"block B3 with one record keeps the spread second record",
         [](SettingsBody& b) {
             b.block(kBlockB3) = countedBlock(1, 16, 0xD0, false);
             b.groupB.resize(4);
         },
         [](const CaptureSettings& decoded, const CaptureSettings& v) {
             EXPECT_EQ(decoded.blockB3Records[15], 0xD0);
             EXPECT_TRUE(fieldEquals(decoded.blockB3Records + 16, v.blockB0Data + 24, 16));
         }},
        {"block B3 with three records, length 56", [](SettingsBody& b) { b.block(kBlockB3) = countedBlock(3, 48); },
         [](const CaptureSettings& decoded, const CaptureSettings&) { EXPECT_EQ(decoded.blockB3Records[31], 31); }},
        {"block B4 with five entries stores two", [](SettingsBody& b) { b.block(kBlockB4) = countedBlock(5, 60); },
         [](const CaptureSettings& decoded, const CaptureSettings&) { EXPECT_EQ(decoded.blockB4Entries[23], 23); }},
        {"counted list of length 4 to 7 reads no count",
         [](SettingsBody& b) { b.block(kBlockB4).data = {0xFF, 0xFF, 0xFF}; }, kNothingMore},
        {"block B1 of length 10 zero-fills the rest", [](SettingsBody& b) { b.block(kBlockB1).data.resize(6); },
         [](const CaptureSettings& decoded, const CaptureSettings& v) {
             EXPECT_TRUE(fieldEquals(decoded.blockB1Data, v.blockB1Data, 6));
             for (std::size_t index = 6; index < 48; ++index) {
                 EXPECT_EQ(decoded.blockB1Data[index], 0) << index;
             }
         },
         values},
    });
}

TEST(DecodeGroupB, BoundBelowFourIsAnAbsentGroup)
{
    CaptureSettings settings{};
    const Bytes bytes = {0xFF, 0xFF, 0xFF};
    EXPECT_EQ(decodeExact(bytes, [&](SettingsBytes block) { return decodeGroupB(block, settings); }), 0);
    EXPECT_EQ(decodeExact(bytes, [&](SettingsBytes block) { return decodeGroupA(block, settings); }),
              kMalformedSettings);
}

}  // namespace
}  // namespace morvatix::testing
