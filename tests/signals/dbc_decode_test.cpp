// DBC signals decoded from frames, each value worked out by hand from the bits.
#include "decoded_values.h"

#include <cmath>

namespace morvatix::testing {
namespace {

// raw is the bits as read, signedRaw the same bits read as signed when the signal is, and physical
// the scaled value.
struct ValueCase {
    const char* label;
    const char* signalLine;  // the SG_ line, in a message of identifier 100 and `length` bytes
    const char* extra;       // statements after the message
    unsigned length;
    std::vector<std::uint8_t> data;
    std::uint64_t raw;
    std::int64_t signedRaw;
    double physical;
};

TEST(DbcDecode, ValuesOfBothByteOrders)
{
    // Worked values: Intel 4|12 over AB CD is 0xCDAB >> 4 = 0xCDA; Motorola 7|12 takes byte 0
    // whole then the top nibble of byte 1, 0xABC; Intel 5|3 of 0xA0 is 5, signed 5 - 8 = -3; -2 ×
    // 0.5 + 10 = 9; 0x05DC = 1500 × 0.001 = 1.5; the float 1.5 × 2 + 1 = 4.
    const ValueCase cases[] = {
        {"intel byte", "SG_ S : 0|8@1+ (1,0) [0|0] \"\" X", "", 8, {0x12}, 0x12, 0x12, 18},
        {"intel 12 bits from bit 4", "SG_ S : 4|12@1+ (1,0) [0|0] \"\" X", "", 8, {0xAB, 0xCD}, 0xCDA, 0xCDA, 0xCDA},
        {"motorola byte", "SG_ S : 7|8@0+ (1,0) [0|0] \"\" X", "", 8, {0x12}, 0x12, 0x12, 18},
        {"motorola 12 bits from the top", "SG_ S : 7|12@0+ (1,0) [0|0] \"\" X", "", 8, {0xAB, 0xCD}, 0xABC, 0xABC,
         0xABC},
        {"motorola 12 bits from bit 3", "SG_ S : 3|12@0+ (1,0) [0|0] \"\" X", "", 8, {0x0A, 0xBC}, 0xABC, 0xABC,
         0xABC},
        {"motorola across three bytes", "SG_ S : 3|16@0+ (1,0) [0|0] \"\" X", "", 8, {0x0A, 0xBC, 0xD0}, 0xABCD,
         0xABCD, 0xABCD},
        {"intel one bit", "SG_ S : 13|1@1+ (1,0) [0|0] \"\" X", "", 8, {0x00, 0x20}, 1, 1, 1},
        {"motorola one bit", "SG_ S : 13|1@0+ (1,0) [0|0] \"\" X", "", 8, {0x00, 0x20}, 1, 1, 1},
        {"intel one bit clear", "SG_ S : 13|1@1+ (1,0) [0|0] \"\" X", "", 8, {0xFF, 0xDF}, 0, 0, 0},
        {"intel 64 bits", "SG_ S : 0|64@1+ (1,0) [0|0] \"\" X", "", 8, {1, 2, 3, 4, 5, 6, 7, 8},
         0x0807060504030201, 0x0807060504030201, static_cast<double>(0x0807060504030201)},
        {"motorola 64 bits", "SG_ S : 7|64@0+ (1,0) [0|0] \"\" X", "", 8, {1, 2, 3, 4, 5, 6, 7, 8},
         0x0102030405060708, 0x0102030405060708, static_cast<double>(0x0102030405060708)},
        {"intel 64 bits over nine bytes", "SG_ S : 4|64@1+ (1,0) [0|0] \"\" X", "", 12,
         {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE, 0x0F, 0, 0, 0}, 0xFFEDCBA987654321,
         static_cast<std::int64_t>(0xFFEDCBA987654321), static_cast<double>(0xFFEDCBA987654321)},
        {"motorola 64 bits over nine bytes", "SG_ S : 3|64@0+ (1,0) [0|0] \"\" X", "", 12,
         {0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21, 0x0F, 0, 0, 0}, 0xFEDCBA9876543210,
         static_cast<std::int64_t>(0xFEDCBA9876543210), static_cast<double>(0xFEDCBA9876543210)},
        {"signed 64 bits", "SG_ S : 0|64@1- (1,0) [0|0] \"\" X", "", 8, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
         0xFFFFFFFFFFFFFFFE, -2, -2},
        {"signed intel byte, scaled", "SG_ S : 0|8@1- (0.5,10) [0|0] \"\" X", "", 8, {0xFE}, 0xFE, -2, 9},
        {"signed positive", "SG_ S : 0|8@1- (1,0) [0|0] \"\" X", "", 8, {0x7F}, 0x7F, 127, 127},
        {"signed motorola 12 bits", "SG_ S : 7|12@0- (1,0) [0|0] \"\" X", "", 8, {0x80, 0x00}, 0x800, -2048, -2048},
        {"signed intel 3 bits", "SG_ S : 5|3@1- (1,0) [0|0] \"\" X", "", 8, {0xA0}, 5, -3, -3},
        {"factor with exponent", "SG_ S : 0|16@1+ (1E-3,0) [0|0] \"\" X", "", 8, {0xDC, 0x05}, 1500, 1500, 1.5},
        {"factor with long digits and negative offset", "SG_ S : 0|8@1+ (0.0100000000000000002,-40) [0|0] \"\" X",
         "", 8, {100}, 100, 100, -39},
        {"offset with exponent", "SG_ S : 0|8@1+ (2,+1.5e+2) [0|0] \"\" X", "", 8, {3}, 3, 3, 156},
        {"intel float", "SG_ S : 0|32@1- (1,0) [0|0] \"\" X", "SIG_VALTYPE_ 100 S : 1;", 8, {0x00, 0x00, 0xC0, 0x3F},
         0x3FC00000, 0x3FC00000, 1.5},
        {"motorola float, scaled", "SG_ S : 7|32@0- (2,1) [0|0] \"\" X", "SIG_VALTYPE_ 100 S : 1;", 8,
         {0x3F, 0xC0, 0x00, 0x00}, 0x3FC00000, 0x3FC00000, 4},
        {"intel double", "SG_ S : 0|64@1- (1,0) [0|0] \"\" X", "SIG_VALTYPE_ 100 S : 2;", 8, {0, 0, 0, 0, 0, 0, 0x02, 0xC0},
         0xC002000000000000, static_cast<std::int64_t>(0xC002000000000000), -2.25},
        {"motorola double", "SG_ S : 7|64@0+ (1,0) [0|0] \"\" X", "SIG_VALTYPE_ 100 S : 2;", 8,
         {0xC0, 0x02, 0, 0, 0, 0, 0, 0}, 0xC002000000000000, static_cast<std::int64_t>(0xC002000000000000), -2.25},
        {"last byte of a 64-byte frame", "SG_ S : 504|8@1+ (1,0) [0|0] \"\" X", "", 64,
         std::vector<std::uint8_t>(63, 0), 0, 0, 0},
    };
    for (const ValueCase& each : cases) {
        SCOPED_TRACE(each.label);
        // Each case becomes a one-message database of identifier 100, with the signal line under
        // the message and any extra statement after it.
        const std::string text = "BO_ 100 M: " + std::to_string(each.length) + " X\n " + each.signalLine + "\n" +
                                 each.extra + "\n";
        const SignalDatabase database = dbcDatabase(text);
        const CompiledDatabase compiled = compileDatabase(database);
        std::vector<std::uint8_t> data = each.data;
        data.resize(each.length, 0);
        // The 64-byte row gives only 63 zero bytes, so the loop pads it to 64 and sets byte 63,
        // which start bit 504 reads, to 0x5A.
        if (each.length == 64) {
            data[63] = 0x5A;
        }
        const std::vector<Decoded> values = decodeAll(compiled, Bus::can, 100, false, data);
        ASSERT_EQ(values.size(), 1u);
        // For that row the expected values come from 0x5A (90) rather than from the row's own
        // zeros.
        const std::uint64_t raw = each.length == 64 ? 0x5A : each.raw;
        EXPECT_EQ(values[0].raw, raw);
        EXPECT_EQ(values[0].signedRaw, each.length == 64 ? 0x5A : each.signedRaw);
        EXPECT_DOUBLE_EQ(values[0].physical, each.length == 64 ? 90.0 : each.physical);
    }
}

TEST(DbcDecode, UnitsLabelsAndValueTables)
{
    // Gear is signed, so 0xFF is -1 and takes Reverse from the Gears table; Speed is 0x2710 =
    // 10000 × 0.01 = 100 km/h; Door is the low two bits of byte 3.
    const SignalDatabase database = dbcDatabase(
        "VAL_TABLE_ Gears 0 \"Park\" 1 \"Drive\" -1 \"Reverse\" ;\n"
        "BO_ 300 Car: 8 ECU\n"
        " SG_ Gear : 0|8@1- (1,0) [0|0] \"\" ECU\n"
        " SG_ Speed : 8|16@1+ (0.01,0) [0|655.35] \"km/h\" ECU\n"
        " SG_ Door : 24|2@1+ (1,0) [0|3] \"\" ECU\n"
        "VAL_ 300 Gear Gears ;\n"
        "VAL_ 300 Door 0 \"closed\" 1 \"open\" 3 \"fault \\\"x\\\"\" ;\n");
    const CompiledDatabase compiled = compileDatabase(database);
    struct Case {
        std::vector<std::uint8_t> data;
        const char* gear;
        const char* door;
    };
    const Case cases[] = {
        {{0xFF, 0x10, 0x27, 0x01, 0, 0, 0, 0}, "Reverse", "open"},
        {{0x01, 0x10, 0x27, 0x02, 0, 0, 0, 0}, "Drive", ""},
        {{0x05, 0x10, 0x27, 0x03, 0, 0, 0, 0}, "", "fault \"x\""},
    };
    for (const Case& each : cases) {
        const std::vector<Decoded> values = decodeAll(compiled, Bus::can, 300, false, each.data);
        ASSERT_EQ(namesOf(values), "Gear,Speed,Door");
        EXPECT_EQ(values[0].label, each.gear);
        EXPECT_DOUBLE_EQ(values[1].physical, 100.0);
        EXPECT_EQ(values[1].unit, "km/h");
        EXPECT_EQ(values[1].label, "");
        EXPECT_EQ(values[2].label, each.door);
    }
}

TEST(DbcDecode, SimpleMultiplexing)
{
    const SignalDatabase database = dbcDatabase(
        "BO_ 200 Mux: 8 X\n"
        " SG_ Selector M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ A m1 : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ B m2 : 8|16@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Always : 56|8@1+ (1,0) [0|0] \"\" X\n");
    const CompiledDatabase compiled = compileDatabase(database);
    struct Case {
        std::uint8_t selector;
        const char* names;
    };
    // Selector 3 matches neither A nor B, so only the multiplexer and the always-present signal
    // are decoded.
    const Case cases[] = {{1, "Selector,A,Always"}, {2, "Selector,B,Always"}, {3, "Selector,Always"}};
    for (const Case& each : cases) {
        EXPECT_EQ(namesOf(decodeAll(compiled, Bus::can, 200, false, {each.selector, 7, 0, 0, 0, 0, 0, 9})),
                  each.names)
            << int{each.selector};
    }
}

TEST(DbcDecode, ExtendedMultiplexing)
{
    // Top selects Sub for 1 and Low for 2 to 4; Sub (itself selected) selects Deep for 3 to 5 and 9.
    const SignalDatabase database = dbcDatabase(
        "BO_ 2566914048 Ext: 8 X\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Sub m1M : 8|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Deep m3 : 16|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Low m2 : 8|8@1+ (1,0) [0|0] \"\" X\n"
        "SG_MUL_VAL_ 2566914048 Sub Top 1-1;\n"
        "SG_MUL_VAL_ 2566914048 Deep Sub 3-5, 9-9;\n"
        "SG_MUL_VAL_ 2566914048 Low Top 2-4;\n");
    ASSERT_EQ(database.messages.size(), 1u);
    EXPECT_TRUE(database.messages[0].extended);
    EXPECT_EQ(database.messages[0].identifier, 0x19000000u);
    const CompiledDatabase compiled = compileDatabase(database);
    struct Case {
        std::vector<std::uint8_t> data;
        const char* names;
    };
    // Deep needs both Top 1, which selects Sub, and Sub within 3–5 or equal to 9, so Sub 6 drops
    // it; Top 5 is in no range and leaves Top alone.
    const Case cases[] = {
        {{1, 3, 0}, "Top,Sub,Deep"}, {{1, 5, 0}, "Top,Sub,Deep"}, {{1, 6, 0}, "Top,Sub"}, {{1, 9, 0}, "Top,Sub,Deep"},
        {{2, 3, 0}, "Top,Low"},      {{4, 9, 0}, "Top,Low"},      {{5, 3, 0}, "Top"},
    };
    for (const Case& each : cases) {
        std::vector<std::uint8_t> data = each.data;
        data.resize(8);
        EXPECT_EQ(namesOf(decodeAll(compiled, Bus::can, 0x19000000, true, data)), each.names)
            << int{each.data[0]} << " " << int{each.data[1]};
    }
    // Looked up as a standard identifier, the same number finds no message.
    EXPECT_TRUE(decodeAll(compiled, Bus::can, 0x19000000, false, std::vector<std::uint8_t>(8)).empty());
}

TEST(DbcDecode, ShortFramesAndUnknownIdentifiersAreCounted)
{
    const SignalDatabase database = dbcDatabase(
        "BO_ 10 Short: 8 X\n"
        " SG_ First : 0|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Last : 63|8@0+ (1,0) [0|0] \"\" X\n"
        " SG_ Selector M : 8|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 11 Muxed: 8 X\n"
        " SG_ Late M : 56|8@1+ (1,0) [0|0] \"\" X\n"
        " SG_ Early m1 : 0|8@1+ (1,0) [0|0] \"\" X\n");
    const CompiledDatabase compiled = compileDatabase(database);
    DecodeCounts counts;
    FrameDecoding decoding;
    // Two bytes hold First and Selector, while Last, ending in byte 7, cannot be read and counts
    // as beyond the frame.
    EXPECT_EQ(namesOf(decodeAll(compiled, Bus::can, 10, false, {1, 2}, &decoding)), "First,Selector");
    counts.add(decoding);
    // A multiplexer beyond the frame: its signals cannot be placed.
    EXPECT_EQ(namesOf(decodeAll(compiled, Bus::can, 11, false, {1, 2, 3}, &decoding)), "");
    counts.add(decoding);
    decodeAll(compiled, Bus::can, 12, false, {1}, &decoding);
    counts.add(decoding);
    // Identifier 12, and identifier 10 on LIN, match nothing in this CAN-only database and count
    // as unknown frames.
    decodeAll(compiled, Bus::lin, 10, false, {1}, &decoding);
    counts.add(decoding);
    EXPECT_EQ(counts.frames, 2u);
    EXPECT_EQ(counts.unknownFrames, 2u);
    EXPECT_EQ(counts.signals, 2u);
    EXPECT_EQ(counts.signalsBeyondFrame, 3u);
}

TEST(DbcDecode, LookupCoversEveryKindOfIdentifier)
{
    // 2147483648 is 0x80000000, extended identifier 0, and 2684354559 is 0x9FFFFFFF, extended
    // identifier 0x1FFFFFFF, the largest.
    const SignalDatabase database = dbcDatabase(
        "BO_ 0 Zero: 1 X\n SG_ Z : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 2047 Top: 1 X\n SG_ T : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 2147483648 ExtZero: 1 X\n SG_ E : 0|8@1+ (1,0) [0|0] \"\" X\n"
        "BO_ 2684354559 ExtTop: 1 X\n SG_ F : 0|8@1+ (1,0) [0|0] \"\" X\n");
    const CompiledDatabase compiled = compileDatabase(database);
    struct Case {
        std::uint32_t identifier;
        bool extended;
        const char* names;
    };
    // 2048 is past the standard range and extended 1 is not described, so both find nothing.
    const Case cases[] = {{0, false, "Z"},          {2047, false, "T"},     {0, true, "E"},
                          {0x1FFFFFFF, true, "F"}, {2048, false, ""},      {1, true, ""}};
    for (const Case& each : cases) {
        EXPECT_EQ(namesOf(decodeAll(compiled, Bus::can, each.identifier, each.extended, {7})), each.names)
            << each.identifier << " " << each.extended;
    }
}

}  // namespace
}  // namespace morvatix::testing
