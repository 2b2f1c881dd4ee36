// The exports' bytes of small captures: each format's lines and blocks, the
// time rules and the error bits of LIN frames.
#include "cli/messages.h"
#include "sinks/pcapng_sink.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

struct Exported {
    bool written = false;
    RecordCounts counts;
    std::string bytes;
};

// 2026-12-11 00:00:00 in seconds since 1970; these tests run with TZ=UTC.
constexpr std::int64_t kCaptureDay = 1'796'947'200;

// Builds a capture from the sample settings and one monitor chunk of the given slots, and converts
// it in memory with the named format; every record gets the same day start in microseconds, and
// limit caps the bytes written so that a write failure can be simulated.
Exported exportOf(const char* format, const Bytes& slots, TimeBase base = TimeBase::absolute,
                  std::size_t limit = SIZE_MAX)
{
    FormatContext context;
    context.day = constantTable(kCaptureDay * kMicrosecondsPerSecond);
    context.base = base;
    const ConvertedInMemory converted = convertInMemory(
        *formatNamed(format), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}), context, limit);
    return Exported{converted.outcome == WriteOutcome::written, converted.counts, converted.bytes};
}



TEST(OutputFormats, ChosenBySuffixOrName)
{
    EXPECT_EQ(formatOfPath("a.log"), formatNamed("log"));
    // Suffixes match without regard to case and only in the last path part: "dir.x/a.ASC" chooses
    // asc, while "a.log/b" and a bare "log" choose nothing.
    EXPECT_EQ(formatOfPath("dir.x/a.ASC"), formatNamed("asc"));
    EXPECT_EQ(formatOfPath("a.pcapng"), formatNamed("pcapng"));
    EXPECT_EQ(formatOfPath("a.txt"), &reportFormat());
    EXPECT_EQ(formatOfPath("a.pcap"), nullptr);
    EXPECT_EQ(formatOfPath("log"), nullptr);
    EXPECT_EQ(formatOfPath("a.log/b"), nullptr);
    // formatNamed takes the bare name; a leading dot finds no format.
    EXPECT_EQ(formatNamed(".log"), nullptr);
    EXPECT_STREQ(formatNamed("pcapng")->suffix, ".pcapng");
    EXPECT_EQ(formatOfPath("a.HTML"), formatNamed("html"));
    EXPECT_EQ(formatList(", ", " or "), "log, asc, pcapng, csv, txt or html");
    EXPECT_EQ(formatList(", ", ", ", true), ".log, .asc, .pcapng, .csv, .txt, .html");
}

TEST(PcapngSink, LinErrorBits)
{
    SettingsValues values = sampleSettings();
    // Turns the length check on with an expected length of 2 for identifier 0x10, which every
    // case's slot uses.
    setLinLengthCheck(values, 1);
    setLinExpectedLength(values, 0x10, 2);
    const CaptureSettings lengths = decodedSettings(values);
    struct Case {
        const char* label;
        std::uint32_t flags;
        std::uint8_t sync;
        std::uint8_t dataLength;
        bool lengthCheck;
        std::uint8_t errors;
    };
    using namespace lin_errors;
    // Each case names the bits it sets: 1u << 16 marks framing, 1u << 12 parity and 1u << 11
    // checksum, and with the length check off only these flags and the sync byte decide the
    // errors.
    const Case cases[] = {
        {"good frame", kLinHeader | kChecksumPresent, 0x55, 2, true, 0},
        {"no response", kLinHeader, 0x55, 0, true, noResponse},
        {"framing", kLinHeader | kChecksumPresent | (1u << 16), 0x55, 2, false, framing},
        {"parity", kLinHeader | kChecksumPresent | (1u << 12), 0x55, 2, false, parity},
        {"checksum", kLinHeader | kChecksumPresent | (1u << 11), 0x55, 2, false, checksum},
        {"all", kLinHeader | (1u << 11) | (1u << 12) | (1u << 16), 0x55, 0, false,
         noResponse | framing | parity | checksum},
        // Incomplete headers never pass for a frame with identifier 0.
        {"sync byte only", kSyncPresent, 0x55, 0, true, invalidId},
        {"bad sync byte, no identifier", kSyncPresent, 0x54, 0, true, framing | invalidId},
        {"nothing of the header", 0, 0x55, 0, true, framing | invalidId},
        {"bad sync byte with identifier", kLinHeader | kChecksumPresent, 0x54, 2, false, framing},
        // A length other than the expected one, or no checksum, is a framing error.
        {"one byte short", kLinHeader | kChecksumPresent, 0x55, 1, true, framing},
        {"one byte long", kLinHeader | kChecksumPresent, 0x55, 3, true, framing},
        {"no checksum", kLinHeader, 0x55, 2, true, framing},
        {"short without the check", kLinHeader | kChecksumPresent, 0x55, 1, false, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        SlotFields slot = linSlot(5, 0x10, each.sync, 0x5A, each.flags);
        slot.dataLength = each.dataLength;
        const Bytes bytes = slotBytes(slot);
        const LinFrame frame =
            decodeLinFrame(MonitorRecord{bytes}, LinLengthTable{each.lengthCheck ? &lengths : nullptr});
        EXPECT_EQ(linErrorBits(frame.findings), each.errors);
        // The checksum and the protected identifier read as 0 whenever their presence flag is
        // clear, whatever the slot holds.
        EXPECT_EQ(frame.checksum, (each.flags & kChecksumPresent) != 0 ? 0x5A : 0);
        EXPECT_EQ(frame.protectedId, (each.flags & kIdPresent) != 0 ? 0x10 : 0);
        EXPECT_EQ(dataBytesHeld(frame), each.dataLength);
    }
}

// Seven records: a 3-byte classic frame, a 29-bit remote frame, a 12-byte FD frame, a LIN frame,
// an input record, an overrun and a CAN frame cut short; time stamps count units of 100 µs.
Bytes mixedSlots()
{
    Bytes slots;
    auto add = [&slots](const Bytes& record) { slots.insert(slots.end(), record.begin(), record.end()); };
    add(recordBytes(withData(canSlot(123'456'789, 0x123, false, 3), {0xDE, 0xAD, 0xBE})));
    add(recordBytes(canSlot(123'456'790, 0x18DAF110, true, kRemote | 2)));
    add(fdRecord(123'456'800, 0xABC, true, 9, 12));
    add(recordBytes(withData(linSlot(123'456'810, 0x50, 0x55, 0x69, kLinHeader | kChecksumPresent), {0x12, 0x34})));
    add(recordBytes(inputSlot(123'456'820)));
    add(recordBytes(overrunSlot()));
    SlotFields cut = canSlot(123'456'830, 0x1, false, 8);
    cut.dataLength = 20;  // needs two slots, has one
    add(slotBytes(cut));
    return slots;
}

TEST(CandumpLog, Lines)
{
    // 123'456'789 units of 100 µs are 12345.6789 s, added to 1796947200 s for 1796959545.6789; the
    // overrun line carries the time of the input record before it, 123'456'820.
    const Exported log = exportOf("log", mixedSlots());
    EXPECT_TRUE(log.written);
    // Clock time on the capture's day: 12345.6789 s after midnight.
    EXPECT_EQ(log.bytes,
              "(1796959545.678900) can0 123#DEADBE\n"
              "(1796959545.679000) can0 18DAF110#R2\n"
              "(1796959545.680000) can0 00000ABC##0000102030405060708090A0B\n"
              "(1796959545.682000) can0 20000084#0001000000000000\n");
    // The closing line names each kind once, in the singular where there is one.
    EXPECT_EQ(exportSummary(log.counts, *formatNamed("log"), false),
              "Exported 3 CAN frames and 1 overrun; skipped 1 LIN frame, 1 input record, 0 records of unknown kind "
              "and 1 record cut short");
}

TEST(VectorAsc, Lines)
{
    const Exported asc = exportOf("asc", mixedSlots());
    EXPECT_TRUE(asc.written);
    // The header's clock time is the first record's whole second, 12345 s after midnight, that is
    // 3:25:45, and each line gives its offset from that second.
    EXPECT_EQ(asc.bytes,
              "date Fri Dec 11 03:25:45.000 am 2026\n"
              "base hex  timestamps absolute\n"
              "internal events logged\n"
              "// version 9.0.0\n"
              "Begin Triggerblock Fri Dec 11 03:25:45.000 am 2026\n"
              "   0.000000 Start of measurement\n"
              "  0.678900 1  123             Rx   d 3 DE AD BE\n"
              "  0.679000 1  18DAF110x       Rx   r 2\n"
              "  0.680000 CANFD   1 Rx   00000ABCx" + std::string(34, ' ') +
                  " 0 0 9 12 00 01 02 03 04 05 06 07 08 09 0A 0B"
                  "        0    0     1000        0        0        0        0        0\n"
              "  0.682000 1  ErrorFrame\n"
              "End TriggerBlock\n");
    const Exported relative = exportOf("asc", mixedSlots(), TimeBase::relative);
    // 37 is the length of the date line with its newline; with relative times, the header keeps
    // the first record's milliseconds (.678), and that record moves to 0.
    EXPECT_EQ(relative.bytes.substr(0, 37), "date Fri Dec 11 03:25:45.678 am 2026\n");
    EXPECT_NE(relative.bytes.find("\n  0.000000 1  123 "), std::string::npos);
    // The overrun is 123'456'820 - 123'456'789 = 31 units after the first record, 0.0031 s.
    EXPECT_NE(relative.bytes.find("\n  0.003100 1  ErrorFrame\n"), std::string::npos);
}

// Short times take the padded branch of the ASC time column; a remote frame's
// length code above 8 asks for 8 bytes. Relative times, after a first record at 0 s.
TEST(Export, TimeColumnsAndRemoteLengths)
{
    struct Case {
        std::uint32_t timeStamp;
        std::uint32_t flags;
        const char* ascLine;
        const char* logLine;
    };
    // Stamps are in 100 µs units, so 123 is 0.0123 s; at 1'000'000, that is 100 s, the number
    // fills the ASC column with no padding. Remote length codes 12 and 15 both come out as 8.
    const Case cases[] = {
        {0, 2, "  0.000000 1  123             Rx   d 2 00 01", "(0000000000.000000) can0 123#0001"},
        {123, 1, "  0.012300 1  123             Rx   d 1 00", "(0000000000.012300) can0 123#00"},
        {99'999, 0, "  9.999900 1  123             Rx   d 0", "(0000000009.999900) can0 123#"},
        {999'999, 0, " 99.999900 1  123             Rx   d 0", "(0000000099.999900) can0 123#"},
        {1'000'000, 0, "100.000000 1  123             Rx   d 0", "(0000000100.000000) can0 123#"},
        {7, kRemote | 8, "  0.000700 1  123             Rx   r 8", "(0000000000.000700) can0 123#R8"},
        {7, kRemote | 12, "  0.000700 1  123             Rx   r 8", "(0000000000.000700) can0 123#R8"},
        {7, kRemote | 15, "  0.000700 1  123             Rx   r 8", "(0000000000.000700) can0 123#R8"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.ascLine);
        SlotFields slot = canSlot(each.timeStamp, 0x123, false, each.flags);
        // A remote frame carries no data bytes; a data frame's length is the low nibble of flags.
        slot.dataLength = (each.flags & kRemote) != 0 ? 0 : static_cast<std::uint8_t>(each.flags & 0xF);
        for (unsigned index = 0; index < 8; ++index) {
            slot.dataBytes[index] = static_cast<std::uint8_t>(index);
        }
        // The first record is at stamp 0, so relative times equal the second record's stamp.
        const Bytes first = slotBytes(canSlot(0, 0x7FF, false, 0));
        Bytes slots = first;
        const Bytes second = slotBytes(slot);
        slots.insert(slots.end(), second.begin(), second.end());
        const Exported asc = exportOf("asc", slots, TimeBase::relative);
        // 21 is the length of "Start of measurement\n"; the line after it is the 0x7FF record, and
        // the one after that is the case's line.
        const std::size_t firstLine = asc.bytes.find("Start of measurement\n") + 21;
        const std::size_t lineStart = asc.bytes.find('\n', firstLine) + 1;
        EXPECT_EQ(asc.bytes.substr(lineStart, asc.bytes.find('\n', lineStart) - lineStart), each.ascLine);
        const std::string log = exportOf("log", slots, TimeBase::relative).bytes;
        // The log's first line is the 0x7FF record, so the rest must be exactly the case's line.
        EXPECT_EQ(log.substr(log.find('\n') + 1), std::string(each.logLine) + "\n");
    }
}

std::uint32_t u32At(const std::uint8_t* bytes)
{
    return readU32(std::span<const std::uint8_t, 4>(bytes, 4));
}

std::uint16_t u16At(const std::uint8_t* bytes)
{
    return readU16(std::span<const std::uint8_t, 2>(bytes, 2));
}

// Reads the blocks of a pcapng file: (type, body without the type and lengths).
std::vector<std::pair<std::uint32_t, Bytes>> pcapngBlocks(const std::string& file)
{
    std::vector<std::pair<std::uint32_t, Bytes>> blocks;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    std::size_t offset = 0;
    while (offset + 12 <= file.size()) {
        const std::uint32_t type = u32At(bytes + offset);
        const std::uint32_t total = u32At(bytes + offset + 4);
        EXPECT_EQ(total % 4, 0u);
        EXPECT_LE(offset + total, file.size());
        EXPECT_EQ(u32At(bytes + offset + total - 4), total);
        blocks.emplace_back(type, Bytes(bytes + offset + 8, bytes + offset + total - 4));
        offset += total;
    }
    EXPECT_EQ(offset, file.size());
    return blocks;
}

TEST(Pcapng, BlocksAndPackets)
{
    const Exported pcap = exportOf("pcapng", mixedSlots());
    EXPECT_TRUE(pcap.written);
    EXPECT_EQ(exportSummary(pcap.counts, *formatNamed("pcapng"), true),
              "Exported 3 CAN frames, 1 LIN frame and 1 overrun; skipped 1 input record, 0 records of unknown kind "
              "and 1 record cut short; 0 records not selected");
    const auto blocks = pcapngBlocks(pcap.bytes);
    // A section header and two interface descriptions, CAN then LIN, followed by one enhanced
    // packet block per exported record: 3 CAN frames, the LIN frame and the overrun.
    ASSERT_EQ(blocks.size(), 3u + 5u);
    EXPECT_EQ(blocks[0].first, 0x0A0D0D0Au);
    // The first word of the section header body is the pcapng byte-order magic.
    EXPECT_EQ(u32At(blocks[0].second.data()), 0x1A2B3C4Du);
    EXPECT_EQ(blocks[1].first, 1u);
    EXPECT_EQ(u16At(blocks[1].second.data()), 227);  // SocketCAN
    EXPECT_EQ(blocks[2].first, 1u);
    EXPECT_EQ(u16At(blocks[2].second.data()), 212);  // LIN

    struct Packet {
        std::uint32_t interface;
        std::uint64_t microseconds;
        Bytes data;
    };
    std::vector<Packet> packets;
    for (std::size_t index = 3; index < blocks.size(); ++index) {
        const Bytes& body = blocks[index].second;
        ASSERT_EQ(blocks[index].first, 6u);
        // Enhanced packet body: interface at 0, the timestamp's high and low words at 4 and 8, the
        // captured length at 12, the original length at 16 and the packet data from 20.
        const std::uint32_t length = u32At(body.data() + 12);
        EXPECT_EQ(u32At(body.data() + 16), length);
        packets.push_back({u32At(body.data()),
                           (std::uint64_t{u32At(body.data() + 4)} << 32) | u32At(body.data() + 8),
                           Bytes(body.begin() + 20, body.begin() + 20 + length)});
    }
    // Classic frame: identifier big-endian, length, then eight data bytes.
    EXPECT_EQ(packets[0].interface, 0u);
    // Absolute time: the day start in microseconds plus 123'456'789 × 100 µs.
    EXPECT_EQ(packets[0].microseconds, 1'796'947'200'000'000u + 12'345'678'900u);
    EXPECT_EQ(packets[0].data, (Bytes{0, 0, 1, 0x23, 3, 0, 0, 0, 0xDE, 0xAD, 0xBE, 0, 0, 0, 0, 0}));
    // Remote frame with a 29-bit identifier.
    EXPECT_EQ(packets[1].data, (Bytes{0xD8, 0xDA, 0xF1, 0x10, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // FD frame: 72 bytes, the FD flag set.
    ASSERT_EQ(packets[2].data.size(), 72u);
    // The length is 12, and 72 bytes are the 8-byte header and 64 data bytes; 0x80 marks the
    // 29-bit identifier 0xABC.
    EXPECT_EQ(Bytes(packets[2].data.begin(), packets[2].data.begin() + 9), (Bytes{0x80, 0, 0x0A, 0xBC, 12, 4, 0, 0, 0}));
    // fdRecord fills data byte i with i, as the log line's 000102...0B shows, so byte 11 sits at
    // offset 8 + 11.
    EXPECT_EQ(packets[2].data[8 + 11], 11);
    // LIN frame: revision 1, length 2 in the high nibble and checksum type 2 (enhanced),
    // identifier, checksum, no errors, the data.
    EXPECT_EQ(packets[3].interface, 1u);
    // 0x22 is length 2 shifted into the high nibble with checksum type 2 below it; then come
    // identifier 0x50, checksum 0x69, an error byte of 0, and the data 0x12 0x34.
    EXPECT_EQ(packets[3].data, (Bytes{1, 0, 0, 0, 0x22, 0x50, 0x69, 0, 0x12, 0x34}));
    // The overrun: an error frame (controller problem and bus error), receive overflow, at the input record's time.
    EXPECT_EQ(packets[4].interface, 0u);
    EXPECT_EQ(packets[4].microseconds, 1'796'947'200'000'000u + 12'345'682'000u);
    EXPECT_EQ(packets[4].data, (Bytes{0x20, 0, 0, 0x84, 8, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(Export, FailedWriteIsReported)
{
    for (const char* format : {"log", "asc", "pcapng"}) {
        SCOPED_TRACE(format);
        const Exported whole = exportOf(format, mixedSlots());
        // The limit is one byte below the full output, so each format must report the failure and
        // leave only a prefix of its complete bytes.
        const Exported cut = exportOf(format, mixedSlots(), TimeBase::absolute, whole.bytes.size() - 1);
        EXPECT_FALSE(cut.written);
        EXPECT_EQ(cut.bytes, whole.bytes.substr(0, cut.bytes.size()));
    }
}

}  // namespace
}  // namespace morvatix::testing
