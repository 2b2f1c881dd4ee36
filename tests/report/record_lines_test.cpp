// Each record line against the lines the analyzer's users know, byte for byte.
#include "report/record_lines.h"

#include "capture/capture_settings.h"
#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

// The LIN length table of the examples: identifier 10 (hexadecimal) expects 2 bytes.
SettingsValues tableSettings()
{
    SettingsValues settings = sampleSettings();
    setLinLengthCheck(settings, 1);
    for (unsigned identifier = 0; identifier < 64; ++identifier) {
        setLinExpectedLength(settings, identifier, 0);
    }
    setLinExpectedLength(settings, 0x10, 2);
    return settings;
}

struct LineCase {
    const char* label;
    SlotFields slot;
    bool table;
    std::string line;
};

// The record's line in a report of a capture that holds only it.
std::string formatted(const SlotFields& fields, bool table, SettingsValues settings = tableSettings())
{
    // Without the table the length check is switched off in this copy only; settings is taken by
    // value, so the caller's settings keep their check.
    if (!table) {
        setLinLengthCheck(settings, 0);
    }
    // The capture is a settings chunk followed by one monitor chunk holding the single record, so
    // the report's last line is that record's line.
    const ConvertedInMemory report =
        convertInMemory(reportFormat(), captureBytes({settingsChunk(settings), monitorChunk(recordBytes(fields))}));
    EXPECT_EQ(report.outcome, WriteOutcome::written);
    // end points at the report's final CR LF, which closes the record line.
    const std::size_t end = report.bytes.size() - 2;
    EXPECT_EQ(report.bytes.substr(end), "\r\n");
    // rfind searches back from just before that CR LF for the one that ends the line before, and
    // the +2 steps past it; for "AB\r\nXYZ\r\n", end is 7, the earlier CR LF is at 2, start is 4
    // and the result is "XYZ".
    const std::size_t start = report.bytes.rfind("\r\n", end - 1) + 2;
    return report.bytes.substr(start, end - start);
}

// SCOPED_TRACE attaches each case's label to any failure, so a wrong line names its case.
void expectLines(const std::vector<LineCase>& cases)
{
    for (const LineCase& each : cases) {
        SCOPED_TRACE(each.label);
        EXPECT_EQ(formatted(each.slot, each.table), each.line);
    }
}

// Only the width of this title is used, to check that an input record's line is exactly as wide as
// the column title.
const std::string kTitle =
    "---Time stamp---------ID--Type---DLC-St------------Data----------CS----IN1---IN2---IN3---IN4--T1234";

TEST(InputRecordLine, WorkedExample)
{
    // The time stamp counts tenths of a millisecond: 123,456,789 is 12,345,678.9 ms, and
    // 12,345.678 s is 3 h 25 min 45.678 s, so the line shows 03:25:45.678.
    SlotFields input = inputSlot(123'456'789);
    input.recordFlags = kTMark | (1u << 28) | (1u << 27) | (1u << 25);
    // Input values are hundredths, so 330 shows as 3.30 and 1 as 0.01.
    input.inputValues = {330, 0, 499, 1};
    input.dataBytes = {1, 2, 3, 4, 5, 6, 7, 8};  // not read
    const std::string line = formatted(input, false);
    EXPECT_EQ(line, "T 03:25:45.678                                                        3.30  0.00  4.99  0.01  10101");
    // An input line has no identifier, type or data, but its input and state columns still line up
    // under the title.
    EXPECT_EQ(line.size(), kTitle.size());
}

TEST(SharedColumns, TimeStamps)
{
    // Tenths are truncated, so 9 shows .000 and 10 shows .001; 864,000,000 is exactly 24 hours and
    // wraps to midnight; the largest value, 4,294,967,295, is 429,496.729 s, which less four days
    // is 83,896.729 s, or 23:18:16.729.
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0, "00:00:00.000"},           {9, "00:00:00.000"},          {10, "00:00:00.001"},
        {863'999'999, "23:59:59.999"}, {864'000'000, "00:00:00.000"}, {4'294'967'295u, "23:18:16.729"},
        {472'251'230, "13:07:05.123"},
    };
    for (const auto& [time, text] : cases) {
        OwnedLine owned;
        LineBuffer& line = owned.line;
        formatTimeStamp(time, line);
        EXPECT_EQ(std::string(line.text, line.length), text) << time;
    }
}

// Negative values, even -32768, show as 0.00, and values of 1000 or more widen their column
// instead of being cut, as 1000 → 10.00 and 32767 → 327.67 show.
TEST(SharedColumns, InputValuesAndStateBits)
{
    struct Case {
        std::array<std::int16_t, 4> values;
        std::uint32_t flags;
        const char* columns;
    };
    const Case cases[] = {
        {{-1, -32768, 5, 999}, 0, "  0.00  0.00  0.05  9.99  00000"},
        {{1000, 32767, 1234, 7}, 0, "  10.00  327.67  12.34  0.07  00000"},
        {{0, 0, 0, 0}, (1u << 25) | (1u << 26) | (1u << 28), "  0.00  0.00  0.00  0.00  10110"},
        {{0, 0, 0, 0}, 0x1F000000u, "  0.00  0.00  0.00  0.00  11111"},
    };
    for (const Case& each : cases) {
        SlotFields slot = inputSlot(0);
        slot.inputValues = each.values;
        slot.recordFlags = each.flags;
        // formatInputColumns reads the record from its serialised slot bytes, as the report does,
        // not from the SlotFields.
        const Bytes bytes = slotBytes(slot);
        OwnedLine owned;
        LineBuffer& line = owned.line;
        formatInputColumns(MonitorRecord{bytes}, line);
        EXPECT_EQ(std::string(line.text, line.length), each.columns);
    }
}

TEST(SharedColumns, DataBytesWithMarks)
{
    // The mark argument 5 is binary 101, so bytes 0 and 2 get an apostrophe in place of the space
    // after them; three bytes of three characters each make the returned 9.
    const std::uint8_t bytes[] = {0xAA, 0xBB, 0xCC};
    OwnedLine owned;
    LineBuffer& line = owned.line;
    EXPECT_EQ(formatDataBytes(bytes, 3, 5, line), 9u);
    EXPECT_EQ(std::string(line.text, line.length), "AA'BB CC'");
    // A count of zero writes nothing even with every mark bit set, and the line keeps its length
    // of 9.
    EXPECT_EQ(formatDataBytes(bytes, 0, 0xFF, line), 0u);
    EXPECT_EQ(line.length, 9u);
}

// Text of any length is held to the room left; pieces of known width need no
// such check (see RecordLine.WidestLine).
TEST(SharedColumns, TextStaysWithinTheBuffer)
{
    OwnedLine owned;
    LineBuffer& line = owned.line;
    // Starting five short of capacity, "123" fits, but only "a" of "abcdef" does, because the
    // length stops at kLineCapacity - 1; the spaces likewise stop there.
    line.length = kLineCapacity - 5;
    appendLiteral(line, "123");
    EXPECT_EQ(line.length, kLineCapacity - 2);
    appendChars(line, "abcdef", 6);
    EXPECT_EQ(line.length, kLineCapacity - 1);
    EXPECT_EQ(std::string(line.text + kLineCapacity - 5, 4), "123a");
    line.length = kLineCapacity - 3;
    appendSpaces(line, 100);
    EXPECT_EQ(line.length, kLineCapacity - 1);
}

TEST(CanFrameLine, WorkedExamples)
{
    // A standard identifier shows as three hex digits, an extended one as eight, so 0xABC in the
    // extended FD frame becomes 00000ABC.
    SlotFields classic = withData(canSlot(472'251'230, 0x123, false, 8), {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88});
    SlotFields remote = canSlot(472'251'240, 0x18DAF110, true, kTMark | kRemote | 2);
    // The FD length code 15 shows as 64 bytes, and 9 as 12, but the data column still shows only
    // the eight bytes given.
    SlotFields fdAsterisk = withLength(canSlot(472'251'300, 0x7E8, false, kFd | kFdAsterisk | 15), 64);
    fdAsterisk.dataBytes = {0, 1, 2, 3, 4, 5, 6, 7};
    SlotFields fdExclamation = withLength(canSlot(472'251'320, 0xABC, true, kFd | kFdExclamation | 9), 12);
    fdExclamation.dataBytes = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7};
    SlotFields lowBits = withData(canSlot(472'251'310, 0x7FF, false, 11), {0xDE, 0xAD, 0xBE});
    // Setting the low 18 bits of kindBits leaves the shown identifier 7FF, and inputValues[0] of
    // 250 shows as 2.50.
    lowBits.kindBits |= 0x3FFFF;
    lowBits.inputValues[0] = 250;

    expectLines({
        {"classic data frame", classic, false,
         "  13:07:05.123       123 Data     8  G  11 22 33 44 55 66 77 88       0.00  0.00  0.00  0.00  00000"},
        {"remote frame, 29-bit", remote, false,
         "T 13:07:05.124  18DAF110 Remote   2  G                                0.00  0.00  0.00  0.00  00000"},
        {"FD frame with asterisk", fdAsterisk, false,
         "  13:07:05.130       7E8 FData*  64  G  00 01 02 03 04 05 06 07       0.00  0.00  0.00  0.00  00000"},
        {"FD frame with exclamation", fdExclamation, false,
         "  13:07:05.132  00000ABC FData ! 12  G  A0 A1 A2 A3 A4 A5 A6 A7       0.00  0.00  0.00  0.00  00000"},
        {"low identifier bits ignored", lowBits, false,
         "  13:07:05.131       7FF Data    11  G  DE AD BE                      2.50  0.00  0.00  0.00  00000"},
    });
}

TEST(CanFrameLine, TypeTextsAndLengthColumn)
{
    // The data column is 24 blanks wide and the checksum column four, both empty for a frame
    // without data bytes.
    const std::string rest = std::string(24 + 4, ' ') + "  0.00  0.00  0.00  0.00  00000";
    struct Case {
        std::uint32_t flags;
        const char* typeAndLength;
    };
    // A classic frame shows its length code as it stands (15 stays 15) and ignores the FD marks;
    // an FD frame maps its code (9 → 12, 12 → 24, 13 → 32, 15 → 64) and shows each mark in its own
    // column, asterisk first.
    const Case cases[] = {
        {0, "Data     0"},
        {kRemote | 2, "Remote   2"},
        {15, "Data    15"},                             // a classic code is shown as it is
        {kFdAsterisk | kFdExclamation | 9, "Data     9"},  // FD marks on a classic frame change nothing
        {kFd | 15, "FData   64"},
        {kFd | kRemote | 13, "FData   32"},  // remote is not read for FD frames
        {kFd | kFdAsterisk | kFdExclamation | 12, "FData*! 24"},
        {kFd | 8, "FData    8"},
    };
    for (const Case& each : cases) {
        const std::string line = formatted(canSlot(0, 0, false, each.flags), false);
        EXPECT_EQ(line, std::string("  00:00:00.000       000 ") + each.typeAndLength + "  G  " + rest);
    }
}

TEST(LinFrameLine, WorkedExamples)
{
    // The shown identifier is the low six bits of the identifier byte: 0x50 gives 10, 0x3C stays
    // 3C; the expected length 2 comes from the table only when the table is on.
    expectLines({
        {"good frame, table", withData(linSlot(472'251'400, 0x50, 0x55, 0x5A, kChecksumPresent | kLinHeader), {0x12, 0x34}),
         true, "  13:07:05.140 55 50  10          2  G  12 34                    5A   0.00  0.00  0.00  0.00  00000"},
        {"status C and marks, no table",
         withData(linSlot(472'251'500, 0x3C, 0x55, 0x9E, kChecksumPresent | kLinHeader | kChecksumMark | kStatusC | 0x04),
                  {1, 2, 3, 4, 5, 6, 7, 8}),
         false, "  13:07:05.150 55 3C  3C             C  01 02 03'04 05 06 07 08  9E'  0.00  0.00  0.00  0.00  00000"},
        {"header only, no table", linSlot(472'251'600, 0x50, 0x55, 0, kLinHeader), false,
         "  13:07:05.160 55 50  10             R                                0.00  0.00  0.00  0.00  00000"},
        {"only a sync byte 54 with marks and error", linSlot(472'251'700, 0, 0x54, 0, kSyncPresent | kSyncMark | kErrorFlag),
         false, "  13:07:05.170 54'       Illegal     S                                0.00  0.00  0.00  0.00  00000"},
        {"no header byte, error", linSlot(472'251'800, 0, 0, 0, kErrorFlag), false,
         "  13:07:05.180           Illegal                                      0.00  0.00  0.00  0.00  00000"},
        {"length differs from the table",
         withData(linSlot(472'251'900, 0x50, 0x55, 0x11, kChecksumPresent | kLinHeader), {0xA1, 0xB2, 0xC3}), true,
         "  13:07:05.190 55 50  10          2  L  A1 B2 C3                 11   0.00  0.00  0.00  0.00  00000"},
        {"frame error with status P",
         withData(linSlot(472'252'000, 0x50, 0x55, 0, kTMark | kErrorFlag | kStatusP | kLinHeader | kIdMark | 0x01), {0x77}),
         true, "T 13:07:05.200 55 50' 10 Frame    2  P  77'                           0.00  0.00  0.00  0.00  00000"},
        {"only a sync byte 55", linSlot(472'252'100, 0, 0x55, 0, kSyncPresent), false,
         "  13:07:05.210 55                                                     0.00  0.00  0.00  0.00  00000"},
    });
}

// The cases show the order of the letters: a bad sync gives S over everything, then P, then R over
// C, then C, then L, then G; a frame of only a sync byte 55, or an identifier without a sync, has
// no letter.
TEST(LinFrameLine, StatusDecisions)
{
    // Status letter (column 37) and expected-length column (32-34) of one frame.
    struct Case {
        const char* label;
        std::uint8_t sync;
        std::uint32_t flags;
        std::uint8_t dataLength;
        bool table;
        const char* lengthAndStatus;
    };
    const Case cases[] = {
        {"bad sync beats everything", 0x54, kLinHeader | kStatusP | kStatusC | kChecksumPresent, 2, true, "  2  S  "},
        {"P beats C", 0x55, kLinHeader | kStatusP | kStatusC | kChecksumPresent, 2, false, "     P  "},
        {"R beats C", 0x55, kLinHeader | kStatusC, 0, false, "     R  "},
        {"R with a table", 0x55, kLinHeader, 0, true, "  2  R  "},
        {"C", 0x55, kLinHeader | kStatusC | kChecksumPresent, 2, true, "  2  C  "},
        {"length matches, checksum missing", 0x55, kLinHeader, 2, true, "  2  L  "},
        {"length matches, checksum missing, no table", 0x55, kLinHeader, 2, false, "     G  "},
        {"length differs", 0x55, kLinHeader | kChecksumPresent, 1, true, "  2  L  "},
        {"good", 0x55, kLinHeader | kChecksumPresent, 2, true, "  2  G  "},
        {"only sync, bad, table not read", 0x54, kSyncPresent, 2, true, "     S  "},
        {"only sync, good", 0x55, kSyncPresent, 2, true, "        "},
        {"identifier without sync", 0x54, kIdPresent | kStatusP, 2, true, "        "},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        // Each frame uses identifier byte 0x50, so the table's entry for identifier 10 (length 2)
        // is the one compared with dataLength.
        SlotFields slot = withLength(linSlot(0, 0x50, each.sync, 0, each.flags), each.dataLength);
        EXPECT_EQ(formatted(slot, each.table).substr(32, 8), each.lengthAndStatus);
    }
}

TEST(LinFrameLine, NegativeAndWideExpectedLengthsWidenTheLine)
{
    SettingsValues settings = tableSettings();
    // A negative or two-digit expected length takes more characters than one digit does, so the
    // line grows: -1 ends one column further right and pushes the data and checksum along.
    setLinExpectedLength(settings, 0x10, -1);
    setLinExpectedLength(settings, 0x11, -128);
    setLinExpectedLength(settings, 0x12, 12);
    const SlotFields frame = withData(linSlot(0, 0x50, 0x55, 0xAB, kLinHeader | kChecksumPresent), {0xFF});
    EXPECT_EQ(formatted(frame, true, settings), "  00:00:00.000 55 50  10" + std::string(8, ' ') + "  -1  L  FF" +
                                                    std::string(23, ' ') + "AB   0.00  0.00  0.00  0.00  00000");
    SlotFields other = frame;
    // kindBits holds the identifier byte in its low 8 bits, the sync in bits 8 to 15 and the
    // checksum in bits 16 to 23, as the shifts here build it.
    other.kindBits = 0x11 | (0x55u << 8) | (0xABu << 16);
    EXPECT_EQ(formatted(other, true, settings).substr(24, 16), "          -128  ");
    other.kindBits = 0xD2 | (0x55u << 8) | (0xABu << 16);  // parity bits set: identifier 12
    EXPECT_EQ(formatted(other, true, settings).substr(14, 24), " 55 D2  12          12  ");
}

// The widest line any formatter builds; the line buffer's pieces are sized by it.
TEST(RecordLine, WidestLine)
{
    // The widest line joins the widest expected length (-128), eight data bytes and four inputs of
    // 32767, each 327.67, plus flag bit 16.
    SettingsValues settings = tableSettings();
    setLinExpectedLength(settings, 0x11, -128);
    SlotFields frame = withData(linSlot(0, 0x11, 0x55, 0xAB, kLinHeader | kChecksumPresent | (1u << 16)),
                                {1, 2, 3, 4, 5, 6, 7, 8});
    frame.inputValues = {32767, 32767, 32767, 32767};
    EXPECT_EQ(formatted(frame, true, settings).size(), kWidestLine);
}

TEST(LinFrameLine, MarksBeyondTheDataAreNotShown)
{
    // Mark bits 0xFE are set for bytes 1 to 7, yet with dataLength 1 only byte 01 shows and no
    // mark appears; the checksum column then shows 00.
    SlotFields frame = linSlot(0, 0x50, 0x55, 0, kLinHeader | kChecksumPresent | 0xFE);
    frame.dataLength = 1;
    frame.dataBytes = {0x01, 0x02};
    EXPECT_EQ(formatted(frame, false).substr(40, 28), "01" + std::string(23, ' ') + "00 ");
    // With dataLength 20, eight bytes show: 01 and 02 from dataBytes, then 00 for the rest, each
    // followed by its mark.
    frame.dataLength = 20;  // a long record still shows eight bytes
    EXPECT_EQ(formatted(frame, false).substr(40, 24), "01 02'00'00'00'00'00'00'");
}

TEST(RecordLine, OverrunAndUnknownKinds)
{
    // The overrun line shows neither the time stamp nor the data length set here.
    SlotFields overrun = overrunSlot();
    overrun.dataLength = 40;
    overrun.timeStamp = 12345;
    EXPECT_EQ(formatted(overrun, false), "               == Overrun ==");
    // Kinds 3 to 6 each name their own number in the line.
    for (std::uint8_t kind = 3; kind <= 6; ++kind) {
        SlotFields unknown = inputSlot(0);
        unknown.recordKind = kind;
        EXPECT_EQ(formatted(unknown, false), "               == Unknown record kind " + std::to_string(kind) + " ==");
    }
}

}  // namespace
}  // namespace morvatix::testing
