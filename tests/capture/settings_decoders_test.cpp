/*
 * Tests the settings decoders one block at a time and through whole capture files. Every decoder
 * runs on an exact-size heap copy of its bytes, so a read past the given bound shows under the
 * sanitizers. Each expected failure is a SettingsError whose rule, block name, offset, value and
 * limit are all compared. Single-block tests count offsets from the block they pass in. Whole-body
 * tests build a full settings body, change one thing, decode it through the in-memory capture
 * reader, and count offsets from the settings area. Where a short or absent block must leave a
 * field alone, an earlier DINF chunk supplies the values that have to survive.
 */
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
SettingsError decodeExact(const Bytes& bytes, std::size_t bound,
                          const std::function<SettingsError(SettingsBytes)>& decoder)
{
    EXPECT_LE(bound, bytes.size());
    const auto copy = exactCopy(bytes);
    // If the expectation above fails, std::min still clamps the span to the copy, so the decoder
    // is never handed bytes outside it.
    return decoder(SettingsBytes(copy.get(), std::min(bound, bytes.size())));
}

// Gives the decoder every byte, for cases whose bound is the block's own size.
SettingsError decodeExact(const Bytes& bytes, const std::function<SettingsError(SettingsBytes)>& decoder)
{
    return decodeExact(bytes, bytes.size(), decoder);
}

// The block name is compared as C-string text with EXPECT_STREQ, so the literal in a case matches
// the decoder's by content, not by address. A default SettingsError{} is what the cases expect on
// success.
void expectReason(const SettingsError& actual, const SettingsError& expected)
{
    EXPECT_EQ(actual.rule, expected.rule);
    EXPECT_STREQ(actual.block, expected.block);
    EXPECT_EQ(actual.offset, expected.offset);
    EXPECT_EQ(actual.value, expected.value);
    EXPECT_EQ(actual.limit, expected.limit);
}

// Data bytes run seed, seed + 1, and so on, wrapping through the uint8 cast: blockOf(4) gives 1,
// 2, 3, 4. So a byte copied from the wrong index shows. The length is not set here.
Block blockOf(std::size_t dataSize, std::uint8_t seed = 1)
{
    Block block;
    for (std::size_t index = 0; index < dataSize; ++index) {
        block.data.push_back(static_cast<std::uint8_t>(seed + index));
    }
    return block;
}

// A counted list block of `count` entries whose bytes count up from 0.
Block countedBlock(std::uint32_t count, std::size_t bytes, std::uint8_t fill = 0, bool countingUp = true)
{
    // The block begins with a four-byte count and then `bytes` bytes. countedBlock(3, 48) gives
    // the count 3 and bytes 0 to 47, which is three 16-byte records exactly.
    Block block = blockOf(0);
    putU32(block.data, count);
    for (std::size_t index = 0; index < bytes; ++index) {
        block.data.push_back(countingUp ? static_cast<std::uint8_t>(index) : fill);
    }
    return block;
}

// Reads the first four bytes as a signed 32-bit value. It pulls the CAN and LIN bit rates out of
// the raw port settings that were written.
std::int32_t i32At(const std::uint8_t* bytes)
{
    return readI32(std::span<const std::uint8_t, 4>(bytes, 4));
}

// Every field the program keeps holds what `values` wrote.
void expectKeptFields(const CaptureSettings& decoded, const SettingsValues& values)
{
    EXPECT_EQ(decoded.groupAMark, values.groupAMark);
    EXPECT_EQ(decoded.layoutSelector, values.layoutSelector);
    EXPECT_EQ(decoded.modelCode, values.modelCode);
    // The CAN bit rate is the first four bytes of the CAN port settings, and the LIN bit rate the
    // first four of the LIN port settings.
    EXPECT_EQ(canBaudRate(decoded), i32At(values.canPortSettings));
    EXPECT_EQ(linBaudRate(decoded), i32At(values.linPortSettings));
    // Byte 6 of the LIN port settings is the length-check flag. The sample sets it to 1 elsewhere,
    // so a missed copy that leaves 0 shows.
    EXPECT_EQ(linLengthCheck(decoded), values.linPortSettings[6]);
    for (unsigned identifier = 0; identifier < kLinIdentifiers; ++identifier) {
        // The expected-length table starts at LIN byte 16 with a 4-byte stride, so identifier 2 is
        // byte 24. The value is read as signed.
        EXPECT_EQ(linExpectedLength(decoded, identifier),
                  static_cast<std::int8_t>(values.linPortSettings[16 + 4 * identifier]))
            << identifier;
    }
}

// decodeCopyBlock checks a block's length word against the bound, then copies as much data as the
// 8-byte field holds. It copies no more than the block has and skips the surplus.
TEST(DecodeCopyBlock, BoundsAndCapacity)
{
    struct Case {
        const char* label;
        Block block;
        std::uint32_t bound;
        SettingsError reason;
        std::size_t copied;
    };
    Block lengthNine = blockOf(4);
    lengthNine.length = 9;
    Block lengthThree = blockOf(4);
    lengthThree.length = 3;
    // With the length left unset, the first case's length is 4 + 4 = 8, equal to the bound. Bound
    // 3 cannot hold the length word at all (lengthWordCut). Length 3 is shorter than its own word
    // (lengthBelowFour). blockOf(36) under bound 40 copies only the field's 8 bytes.
    const Case cases[] = {
        {"length equal to the bound", blockOf(4), 8, {}, 4},
        {"length one above the bound", lengthNine, 8, {SettingsRule::lengthPastEnd, "block A2", 0, 9, 8}, 0},
        {"bound below 4", blockOf(4), 3, {SettingsRule::lengthWordCut, "block A2", 0, 3, 4}, 0},
        {"length below its own word", lengthThree, 8, {SettingsRule::lengthBelowFour, "block A2", 0, 3, 4}, 0},
        {"no data", blockOf(0), 4, {}, 0},
        {"shorter than the field", blockOf(2), 6, {}, 2},
        {"surplus skipped", blockOf(36), 40, {}, 8},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        std::uint8_t field[8];
        // 0xCC marks every byte the decoder did not write. On an error `copied` is 0, so the field
        // must come back untouched.
        std::memset(field, 0xCC, sizeof field);
        const Bytes bytes = blockBytes(each.block);
        const SettingsError reason = decodeExact(
            bytes, each.bound, [&](SettingsBytes block) { return decodeCopyBlock(block, "block A2", field); });
        expectReason(reason, each.reason);
        for (std::size_t index = 0; index < sizeof field; ++index) {
            // The first `copied` bytes must equal the block's data in order, and the rest must
            // keep the 0xCC fill.
            EXPECT_EQ(field[index], index < each.copied ? each.block.data[index] : 0xCC) << index;
        }
    }
}

// Each row gives the two group A bytes written, the mark the decoder must store, and whether block
// A6 is then accepted.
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
        const auto decodeGroup = [&](SettingsBytes group) { return decodeGroupA(group, settings); };
        // Offset 352 is where block A6 starts inside group A in the full-size body. The reason's
        // value is the mark itself.
        const SettingsError rejected{SettingsRule::unknownGroupAMark, "block A6", 352, each.mark, 0};
        const SettingsError expected = each.blockA6Accepted ? SettingsError{} : rejected;
        expectReason(decodeExact(blockBytes(body.groupA), decodeGroup), expected);
        // The mark is stored even when block A6 rejects it, so decodeGroupA writes the mark before
        // it checks A6.
        EXPECT_EQ(settings.groupAMark, each.mark);

        // A block A6 of length 4 is tested too; a group that ends before it is not.
        body.block(kBlockA6).inner.clear();
        expectReason(decodeExact(blockBytes(body.groupA), decodeGroup), expected);
        body.block(kBlockA6).present = false;
        expectReason(decodeExact(blockBytes(body.groupA), decodeGroup), SettingsError{});
    }
}

// Reasons the container never sees, because an earlier block or check stops
// it first, and offsets counted from the block a decoder is given.
TEST(SettingsDecoders, ReasonsOfSingleBlocks)
{
    // Each copy breaks one block by a single byte or word. The LIN block gets 277 where 276 bytes
    // remain in the port block. The inner block of A4 gets 13 where A4 holds 12. Group A claims
    // 400 bytes of 368. B1 gets a length of 3.
    SettingsBody body = fullSettingsBody(sampleSettings());
    SettingsBody cutLin = body;
    cutLin.block(kLinBlock).length = 277;
    SettingsBody longInnerA4 = body;
    longInnerA4.block(kBlockA4).inner[0].length = 13;
    Block groupA400 = body.groupA;
    groupA400.length = 400;
    SettingsBody shortB1 = body;
    shortB1.block(kBlockB1).length = 3;
    // Group B is joined from its blocks alone, so decodeGroupB sees B0 at offset 0. B1's reason
    // then carries 440 - 368 = 72.
    Bytes groupB;
    for (const Block& block : shortB1.groupB) {
        const Bytes bytes = blockBytes(block);
        groupB.insert(groupB.end(), bytes.begin(), bytes.end());
    }
    // Shared by the lambdas below through their reference captures. Each decoder writing into it
    // does not affect the others' reasons.
    CaptureSettings settings{};

    struct Case {
        const char* label;
        Bytes bytes;
        std::function<SettingsError(SettingsBytes)> decoder;
        SettingsError reason;
    };
    // Offsets are counted from the block given. The LIN block of A3 is at 56 - 24 = 32, and A4's
    // inner block at 336 - 332 = 4. The counted list needs 3 × 16 = 48 bytes, so 47 fit only 47 /
    // 16 = 2 records, which is the limit.
    const Case cases[] = {
        {"port block under model code 21", blockBytes(body.block(kPortBlock)),
         [&](SettingsBytes b) { return decodePortBlock(b, 21, settings); },
         {SettingsRule::modelCodeNot22, "block A3", 0, 21, 22}},
        {"port block whose LIN block is too long", blockBytes(cutLin.block(kPortBlock)),
         [&](SettingsBytes b) { return decodePortBlock(b, kExpectedModelCode, settings); },
         {SettingsRule::lengthPastEnd, "LIN block of A3", 32, 277, 276}},
        {"block A4 under layout selector 1", blockBytes(body.block(kBlockA4)),
         [](SettingsBytes b) { return decodeVariantBlock(b, 1); }, {SettingsRule::unknownLayout, "block A4", 0, 1, 0}},
        {"block A4 under layout selector 0 with a long inner block", blockBytes(longInnerA4.block(kBlockA4)),
         [](SettingsBytes b) { return decodeVariantBlock(b, 0); },
         {SettingsRule::lengthPastEnd, "inner block of A4", 4, 13, 12}},
        {"block A6 under mark 0x1F21", blockBytes(body.block(kBlockA6)),
         [](SettingsBytes b) { return decodeMarkedBlock(b, 0x1F21); },
         {SettingsRule::unknownGroupAMark, "block A6", 0, 0x1F21, 0}},
        {"block A6 under mark 0x2000", blockBytes(body.block(kBlockA6)),
         [](SettingsBytes b) { return decodeMarkedBlock(b, 0x2000); }, {}},
        {"counted list of three records that fit exactly", blockBytes(countedBlock(3, 48)),
         [](SettingsBytes b) { return decodeCountedList(b, "block B3", 16); }, {}},
        {"counted list of three records, one byte short", blockBytes(countedBlock(3, 47)),
         [](SettingsBytes b) { return decodeCountedList(b, "block B3", 16); },
         {SettingsRule::listPastBlock, "block B3", 0, 3, 2}},
        {"group A longer than its bytes", blockBytes(groupA400),
         [&](SettingsBytes b) { return decodeGroupA(b, settings); },
         {SettingsRule::lengthPastEnd, "group A", 0, 400, 368}},
        {"group B counts offsets from block B0", groupB, [](SettingsBytes b) { return decodeGroupB(b); },
         {SettingsRule::lengthBelowFour, "block B1", 72, 3, 4}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        // The copy is exact for every case, so a decoder that reads past its block's end is caught
        // here, not only one that reports a wrong reason.
        expectReason(decodeExact(each.bytes, each.decoder), each.reason);
    }
}

// Decodes a settings body the way a capture does and returns the record.
struct Decoded {
    // The capture's overall problem, the settings it decoded, and the container's error, which
    // holds the group rule and the inner SettingsError.
    CaptureProblem result;
    CaptureSettings settings;
    ContainerError error;
};

Decoded decodeCapture(const std::vector<Chunk>& chunks)
{
    // The chunks are written into a complete capture file in memory and read back as a program
    // would read a file.
    const auto capture = readCaptureInMemory(captureBytes(chunks));
    return Decoded{capture->problem, capture->capture.settings, capture->error};
}

Decoded decodeBody(const SettingsBody& body)
{
    return decodeCapture({settingsChunk(body)});
}

TEST(SettingsBody, FullSizeBodyFillsEveryKeptField)
{
    // Layout selectors 4 and 0 both decode. The malformed cases show that 1 and 5 are refused.
    for (const std::uint8_t layout : {std::uint8_t{4}, std::uint8_t{0}}) {
        SCOPED_TRACE(int{layout});
        SettingsValues values = sampleSettings();
        values.layoutSelector = layout;
        // Sets the length-check flag to a nonzero value so its copy can be seen.
        setLinLengthCheck(values, 1);
        const Bytes body = settingsBodyBytes(fullSettingsBody(values));
        // 580 is four bytes more than the settings area, which the offsets comment ends at 576.
        // The word at byte 4 is 368, where that comment starts group B.
        ASSERT_EQ(body.size(), 580u);
        EXPECT_EQ(readU32(std::span(body).subspan<4, 4>()), 368u);

        const Decoded decoded = decodeBody(fullSettingsBody(values));
        ASSERT_EQ(decoded.result, CaptureProblem::none);
        // The sample's bytes differ from field to field, so a byte taken from the wrong place shows.
        expectKeptFields(decoded.settings, values);
    }
}

// Every offset below counts from the settings area of the full-size body:
// group A 0, A1 8, A2 16, A3 24 (its CAN block 28, LIN block 56), A4 332,
// A5 348, A6 352; group B: B0 368, B1 440, B2 492, B3 504, B4 544, end 576.
TEST(SettingsBody, MalformedBodies)
{
    // Each case names the group whose rule the container reports, plus the inner reason, with
    // offsets counted from the settings area.
    constexpr ContainerRule kA = ContainerRule::groupAMalformed;
    constexpr ContainerRule kB = ContainerRule::groupBMalformed;
    struct Case {
        const char* label;
        std::function<void(SettingsBody&)> change;
        ContainerRule group;
        SettingsError reason;
    };
    // Limits are the bytes left to the enclosing end. The port block has 368 - 24 = 344, the CAN
    // block 332 - 28 = 304, the LIN block 332 - 56 = 276, and A4's inner block 348 - 336 = 12. B0
    // has 576 - 368 = 208 and B1 576 - 440 = 136. A group head needs 8 bytes, so lengths 3, 4 and
    // 7 fail alike.
    const Case cases[] = {
        {"group A length 7", [](SettingsBody& b) { b.groupA.length = 7; }, kA,
         {SettingsRule::groupHeadCut, "group A", 0, 7, 8}},
        {"group A length 4", [](SettingsBody& b) { b.groupA.length = 4; }, kA,
         {SettingsRule::groupHeadCut, "group A", 0, 4, 8}},
        {"group A length 3", [](SettingsBody& b) { b.groupA.length = 3; }, kA,
         {SettingsRule::groupHeadCut, "group A", 0, 3, 8}},
        {"layout selector 1", [](SettingsBody& b) { b.block(kModelBlock).data[0] = 1; }, kA,
         {SettingsRule::unknownLayout, "block A1", 8, 1, 0}},
        {"layout selector 5", [](SettingsBody& b) { b.block(kModelBlock).data[0] = 5; }, kA,
         {SettingsRule::unknownLayout, "block A1", 8, 5, 0}},
        {"model code 21", [](SettingsBody& b) { b.block(kModelBlock).data[1] = 21; }, kA,
         {SettingsRule::modelCodeNot22, "block A1", 8, 21, 22}},
        {"model block without its model code", [](SettingsBody& b) { b.block(kModelBlock).data.resize(1); }, kA,
         {SettingsRule::modelCodeNot22, "block A1", 8, 0, 22}},
        {"model block without data", [](SettingsBody& b) { b.block(kModelBlock).data.clear(); }, kA,
         {SettingsRule::modelCodeNot22, "block A1", 8, 0, 22}},
        {"model block length 3", [](SettingsBody& b) { b.block(kModelBlock).length = 3; }, kA,
         {SettingsRule::lengthBelowFour, "block A1", 8, 3, 4}},
        {"block A2 one past group A",
         [](SettingsBody& b) {
             // Dropping every inner block after A2 makes A2 the last one, so group A ends 8 bytes
             // after A2 starts, at 24.
             b.groupA.inner.resize(2);
             b.block(kBlockA2).length = 9;
         },
         kA, {SettingsRule::lengthPastEnd, "block A2", 16, 9, 8}},
        {"block length 0", [](SettingsBody& b) { b.block(kBlockA5).length = 0; }, kA,
         {SettingsRule::lengthBelowFour, "block A5", 348, 0, 4}},
        {"port block past group A", [](SettingsBody& b) { b.block(kPortBlock).length = 308 + 48; }, kA,
         {SettingsRule::lengthPastEnd, "block A3", 24, 356, 344}},
        {"CAN block past the port block", [](SettingsBody& b) { b.block(kCanBlock).length = 305; }, kA,
         {SettingsRule::lengthPastEnd, "CAN block of A3", 28, 305, 304}},
        {"LIN block past the port block", [](SettingsBody& b) { b.block(kLinBlock).length = 277; }, kA,
         {SettingsRule::lengthPastEnd, "LIN block of A3", 56, 277, 276}},
        {"inner A4 length past A4", [](SettingsBody& b) { b.block(kBlockA4).inner[0].length = 13; }, kA,
         {SettingsRule::lengthPastEnd, "inner block of A4", 336, 13, 12}},
        {"inner A4 length past A4 in layout 0",
         [](SettingsBody& b) {
             // Layout 0 as well as layout 4 reaches the inner-block check of A4.
             b.block(kModelBlock).data[0] = 0;
             b.block(kBlockA4).inner[0].length = 13;
         },
         kA, {SettingsRule::lengthPastEnd, "inner block of A4", 336, 13, 12}},
        {"inner A4 length 3", [](SettingsBody& b) { b.block(kBlockA4).inner[0].length = 3; }, kA,
         {SettingsRule::lengthBelowFour, "inner block of A4", 336, 3, 4}},
        {"inner A6 length past A6", [](SettingsBody& b) { b.block(kBlockA6).inner[0].length = 13; }, kA,
         {SettingsRule::lengthPastEnd, "inner block of A6", 356, 13, 12}},
        {"group A mark 0x2200 under block A6",
         [](SettingsBody& b) {
             b.groupA.data[2] = 0x00;
             b.groupA.data[3] = 0x22;
         },
         kA, {SettingsRule::unknownGroupAMark, "block A6", 352, 0x2200, 0}},
        {"block B0 past the settings area", [](SettingsBody& b) { b.block(kBlockB0).length = 209; }, kB,
         {SettingsRule::lengthPastEnd, "block B0", 368, 209, 208}},
        {"block B1 past the settings area", [](SettingsBody& b) { b.block(kBlockB1).length = 137; }, kB,
         {SettingsRule::lengthPastEnd, "block B1", 440, 137, 136}},
        {"block B2 length 2", [](SettingsBody& b) { b.block(kBlockB2).length = 2; }, kB,
         {SettingsRule::lengthBelowFour, "block B2", 492, 2, 4}},
        {"block B3 one byte short of its records",
         [](SettingsBody& b) {
             b.block(kBlockB3).data = {3, 0, 0, 0};
             // The block's length is 4 + 4 + 47 = 55, and 47 bytes hold two 16-byte records.
             b.block(kBlockB3).data.resize(4 + 47);  // length 55
             // Cutting group B after B3 makes B3 end where the bytes end, so the shortfall is
             // inside B3 itself.
             b.groupB.resize(4);
         },
         kB, {SettingsRule::listPastBlock, "block B3", 504, 3, 2}},
        {"block B4 count that overflows 32 bits",
         [](SettingsBody& b) {
             // The count is 2^30 little-endian. Times 12 bytes per entry, it exceeds 32 bits. The
             // limit is 0 because no entry fits in a block with no entry bytes.
             b.block(kBlockB4).data = {0x00, 0x00, 0x00, 0x40};  // 2^30 entries of 12 bytes, none there
         },
         kB, {SettingsRule::listPastBlock, "block B4", 544, 1u << 30, 0}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        // Each case starts from a fresh full body, so one change never carries into the next case.
        SettingsBody body = fullSettingsBody(sampleSettings());
        each.change(body);
        const Decoded decoded = decodeBody(body);
        EXPECT_EQ(decoded.result, CaptureProblem::malformed);
        EXPECT_EQ(decoded.error.rule, each.group);
        expectReason(decoded.error.settingsError, each.reason);
    }
}

// One change of a full settings body, decoded alone or after an earlier DINF
// chunk, and what the decoded settings must then hold.
struct BodyCase {
    // One change to a full body, and a check of the fields the decoded settings must then hold.
    const char* label;
    std::function<void(SettingsBody&)> change;
    std::function<void(const CaptureSettings& decoded, const SettingsValues& values)> check;
    // When set, this chunk is decoded first. Fields a short or absent block leaves alone must then
    // hold its values, not zeros.
    std::optional<SettingsValues> earlier = std::nullopt;  // a DINF chunk before the changed one
};

void expectDecoded(const std::vector<BodyCase>& cases)
{
    SettingsValues values = sampleSettings();
    setLinLengthCheck(values, 1);
    for (const BodyCase& each : cases) {
        SCOPED_TRACE(each.label);
        SettingsBody body = fullSettingsBody(values);
        each.change(body);
        const Decoded decoded =
            each.earlier ? decodeCapture({settingsChunk(*each.earlier), settingsChunk(body)}) : decodeBody(body);
        // A failed ASSERT returns from expectDecoded, so the cases after a failing one are not
        // run.
        ASSERT_EQ(decoded.result, CaptureProblem::none);
        each.check(decoded.settings, values);
    }
}

// The check for changes that must leave every kept field as `values` wrote it.
const auto kKeptFieldsWhole = [](const CaptureSettings& decoded, const SettingsValues& values) {
    expectKeptFields(decoded, values);
};

TEST(SettingsBody, ShortAndAbsentBlocksKeepEarlierValues)
{
    // otherRate, otherFront and otherTable each differ from the sample where a short block must
    // leave the earlier chunk's value in place.
    SettingsValues otherRate = sampleSettings();
    otherRate.groupAMark = 0x2020;
    setCanBaudRate(otherRate, 33'333);
    SettingsValues otherFront = sampleSettings();
    setCanBaudRate(otherFront, 0x0BADF00D);
    SettingsValues otherTable = sampleSettings();
    for (unsigned identifier = 0; identifier < kLinIdentifiers; ++identifier) {
        setLinExpectedLength(otherTable, identifier, 7);
    }
    expectDecoded({
        {"CAN block of length 6 replaces the bit rate's low two bytes",
         [](SettingsBody& b) { b.block(kCanBlock).data.resize(2); },
         [](const CaptureSettings& decoded, const SettingsValues& values) {
             // Only two CAN data bytes are present, so only the low half of the rate is replaced.
             // 500,000 is 0x7A120, and its low 16 bits 0xA120 join 0x0BAD0000 from the earlier
             // chunk.
             EXPECT_EQ(canBaudRate(decoded), (0x0BADF00D & ~0xFFFF) | (500'000 & 0xFFFF));
             EXPECT_EQ(linBaudRate(decoded), i32At(values.linPortSettings));
         },
         otherFront},
        {"CAN block of length 12", [](SettingsBody& b) { b.block(kCanBlock).data.resize(8); }, kKeptFieldsWhole},
        {"CAN block of length 40", [](SettingsBody& b) { b.block(kCanBlock).data.resize(36, 0x77); },
         kKeptFieldsWhole},
        {"LIN block of length 20", [](SettingsBody& b) { b.block(kLinBlock).data.resize(16); },
         [](const CaptureSettings& decoded, const SettingsValues& values) {
             // Sixteen LIN data bytes end just before the table at byte 16. With no earlier chunk,
             // every expected length stays 0, while the rate and byte 6 are read.
             EXPECT_EQ(linBaudRate(decoded), i32At(values.linPortSettings));
             EXPECT_EQ(linLengthCheck(decoded), 1);
             for (unsigned identifier = 0; identifier < kLinIdentifiers; ++identifier) {
                 EXPECT_EQ(linExpectedLength(decoded, identifier), 0) << identifier;
             }
         }},
        {"LIN block of length 21 replaces the first expected length only",
         [](SettingsBody& b) { b.block(kLinBlock).data.resize(17); },
         [](const CaptureSettings& decoded, const SettingsValues& values) {
             // The 17th byte holds identifier 0's expected length only. Identifiers 1 and up keep
             // the 7 from otherTable.
             EXPECT_EQ(linExpectedLength(decoded, 0), static_cast<std::int8_t>(values.linPortSettings[16]));
             for (unsigned identifier = 1; identifier < kLinIdentifiers; ++identifier) {
                 EXPECT_EQ(linExpectedLength(decoded, identifier), 7) << identifier;
             }
         },
         otherTable},
        {"group A of length 8 to 11 stores the mark only",
         [](SettingsBody& b) {
             // Group A with no inner blocks and three tail bytes is 8 + 3 = 11 bytes. That is too
             // short for block A1's length word, so no block is read.
             b.groupA.inner.clear();
             b.groupA.tail = {1, 2, 3};
         },
         [](const CaptureSettings& decoded, const SettingsValues& values) {
             EXPECT_EQ(decoded.groupAMark, values.groupAMark);
             // The CAN rate is still the earlier chunk's 33,333, because no port block was
             // decoded.
             EXPECT_EQ(canBaudRate(decoded), 33'333);
         },
         otherRate},
        {"one to three bytes where a block would start",
         [](SettingsBody& b) {
             // Three tail bytes sit where A4's length word would start, and a three-byte head of a
             // block ends group B. Each too short for a length word is taken as no block.
             b.groupA.inner.resize(3);
             b.groupA.tail = {9, 9, 9};
             b.groupB.resize(2);
             b.groupB.push_back(Block{});
             b.groupB.back().length = 1000;  // only its first three bytes are inside T
             // Shortening the settings length by one ends the settings area inside the last
             // block's length word.
             b.settingsLength = static_cast<std::uint32_t>(settingsBodyBytes(b).size()) - 1;
         },
         kKeptFieldsWhole},
        {"block A4 of length 4 to 7 has no inner block to check",
         [](SettingsBody& b) {
             b.block(kBlockA4).inner.clear();
             // A4 of length 4 + 3 = 7 has too few bytes for an inner block's length word, so none
             // is checked.
             b.block(kBlockA4).data = {1, 2, 3};
         },
         kKeptFieldsWhole},
        {"group B absent",
         [](SettingsBody& b) {
             b.groupB.clear();
             b.groupB.push_back(Block{});
             b.groupB.back().present = false;
             // The two bytes after the settings area are left outside it and must not be read as a
             // group B block.
             b.afterSettings = {1, 2};
         },
         kKeptFieldsWhole},
    });
    // Group A of 8 to 11 bytes alone leaves the model code 0.
    SettingsBody markOnly = fullSettingsBody(sampleSettings());
    markOnly.groupA.inner.clear();
    markOnly.groupA.tail = {1, 2, 3};
    // With no earlier chunk, the model code stays 0, and the container refuses the body as
    // malformed.
    EXPECT_EQ(decodeBody(markOnly).result, CaptureProblem::malformed);
}

// Group B's blocks are checked but not kept: every valid shape of them is
// taken, and leaves what group A gave.
TEST(SettingsBody, GroupBBlocksAreCheckedNotKept)
{
    // The same values expectDecoded builds, written as the earlier chunk for the cases that need
    // one.
    SettingsValues values = sampleSettings();
    setLinLengthCheck(values, 1);
    expectDecoded({
        {"block B0 alone", [](SettingsBody& b) { b.groupB.resize(1); }, kKeptFieldsWhole},
        {"a short block B0 after an earlier chunk",
         [](SettingsBody& b) {
             b.block(kBlockB0).data = {0xF0, 0xF1, 0xF2, 0xF3};
             b.groupB.resize(1);
         },
         kKeptFieldsWhole, values},
        {"block B3 with one record",
         [](SettingsBody& b) {
             // One 16-byte record of 0xD0 bytes. Resizing group B after B3 makes it the last
             // block.
             b.block(kBlockB3) = countedBlock(1, 16, 0xD0, false);
             b.groupB.resize(4);
         },
         kKeptFieldsWhole},
        {"block B3 with three records, length 56", [](SettingsBody& b) { b.block(kBlockB3) = countedBlock(3, 48); },
         kKeptFieldsWhole},
        {"block B4 with five entries", [](SettingsBody& b) { b.block(kBlockB4) = countedBlock(5, 60); },
         kKeptFieldsWhole},
        {"counted list of length 4 to 7 reads no count",
         [](SettingsBody& b) { b.block(kBlockB4).data = {0xFF, 0xFF, 0xFF}; }, kKeptFieldsWhole},
        {"block B1 of length 10", [](SettingsBody& b) { b.block(kBlockB1).data.resize(6); }, kKeptFieldsWhole,
         values},
    });
}

// Under three bytes, group B is taken as absent and decodes without error. Group A on the same
// bytes fails, because its length word is cut.
TEST(DecodeGroupB, BoundBelowFourIsAnAbsentGroup)
{
    CaptureSettings settings{};
    const Bytes bytes = {0xFF, 0xFF, 0xFF};
    expectReason(decodeExact(bytes, [](SettingsBytes block) { return decodeGroupB(block); }), SettingsError{});
    expectReason(decodeExact(bytes, [&](SettingsBytes block) { return decodeGroupA(block, settings); }),
                 {SettingsRule::lengthWordCut, "group A", 0, 3, 4});
}

}  // namespace
}  // namespace morvatix::testing
