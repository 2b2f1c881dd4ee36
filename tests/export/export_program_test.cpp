// morvatix-export as users run it, and its files read back by the tools
// engineers use: python-can, can-utils and tshark.
#include "capture_writer.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

// Indexed by the CAN FD length code; each value is the byte count the fixture writes and expects
// for that code.
constexpr std::uint8_t kFdLengths[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 20, 24, 32, 48, 64};

// What a reader must find for one CAN record.
struct ExpectedCan {
    std::uint32_t identifier;
    bool extended;
    bool remote;
    bool fd;
    // For a data frame this equals data.size(); a remote frame has no data but keeps the length it
    // asks for.
    unsigned length;  // the requested length of a remote frame
    Bytes data;
    // In units of 100 µs, as seconds() below reads them.
    std::uint32_t timeStamp;
};

struct ExpectedLin {
    std::uint8_t protectedId;
    std::uint8_t checksum;
    // Filled from the record's flag bits in exportFixture: noResponse is derived, and each of the
    // other three comes from one bit.
    bool noResponse, framing, parity, checksumError;
    Bytes data;
    std::uint32_t timeStamp;
};

struct Fixture {
    Bytes capture;
    std::vector<ExpectedCan> can;
    std::vector<ExpectedLin> lin;
    // Records of neither port (one input slot and one overrun slot), which every export counts as
    // skipped.
    std::size_t otherRecords = 0;
};

// Two digits per byte, high half first; an empty vector gives an empty string. Lowercase matches
// what tshark prints.
std::string hex(const Bytes& bytes, bool upper = true)
{
    static const char* const kUpper = "0123456789ABCDEF";
    static const char* const kLower = "0123456789abcdef";
    const char* digits = upper ? kUpper : kLower;
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Whole seconds, a point, then the first decimals digits of the nine-digit nanosecond fraction;
// 12'345'678 with 6 decimals gives "1234.567800".
std::string seconds(std::uint32_t timeStamp, int decimals)
{
    std::ostringstream text;
    text << timeStamp / 10'000 << '.';
    std::string fraction = std::to_string(std::uint64_t{timeStamp % 10'000} * 100'000);  // nanoseconds
    // Left-pads to nine digits, so a remainder of 5 (500'000 ns) reads "000500000" and not
    // "500000".
    fraction = std::string(9 - fraction.size(), '0') + fraction;
    text << fraction.substr(0, static_cast<std::size_t>(decimals));
    return text.str();
}

// Every CAN frame form, LIN frames with every error bit, and records the exports skip.
Fixture exportFixture()
{
    Fixture fixture;
    Bytes slots;
    // Each record adds a small step to time before using it, so time stamps rise strictly in file
    // order.
    std::uint32_t time = 12'345'678;  // 1234.5678 s
    auto add = [&slots](const Bytes& record) { slots.insert(slots.end(), record.begin(), record.end()); };
    for (unsigned length = 0; length <= 8; ++length) {
        // Odd lengths make extended data frames and even lengths standard ones; each is followed
        // by a remote frame in the other format.
        const bool extended = length % 2 == 1;
        const std::uint32_t identifier = extended ? 0x1ABCDE00u + length : 0x700u + length;
        SlotFields slot = canSlot(time += 7, identifier, extended, length);
        slot.dataLength = static_cast<std::uint8_t>(length);
        Bytes data;
        for (unsigned index = 0; index < length; ++index) {
            slot.dataBytes[index] = static_cast<std::uint8_t>(0xA0 + 16 * index + length);
            data.push_back(slot.dataBytes[index]);
        }
        add(recordBytes(slot));
        fixture.can.push_back({identifier, extended, false, false, length, data, time});

        // An extended identifier is cut to its low 11 bits to fit the standard remote frame; for
        // length 3, 0x1ABCDE03 becomes 0x603.
        const std::uint32_t remoteIdentifier = extended ? identifier & 0x7FF : identifier;
        SlotFields remote = canSlot(time += 3, remoteIdentifier, !extended, kRemote | length);
        add(recordBytes(remote));
        fixture.can.push_back({remoteIdentifier, !extended, true, false, length, {}, time});
    }
    // CAN FD frames of every length from 1 to 64 bytes.
    for (unsigned code = 1; code < 16; ++code) {
        const unsigned length = kFdLengths[code];
        // Every third code is extended. The first eight data bytes go in the slot, and any beyond
        // those are passed to recordBytes separately.
        SlotFields fd = canSlot(time += 11, 0x100u + code, code % 3 == 0, kFd | code);
        fd.dataLength = static_cast<std::uint8_t>(length);
        Bytes data;
        for (unsigned index = 0; index < length; ++index) {
            data.push_back(static_cast<std::uint8_t>(code * 7 + index));
        }
        std::copy(data.begin(), data.begin() + std::min(length, 8u), fd.dataBytes.begin());
        add(recordBytes(fd, length > 8 ? Bytes(data.begin() + 8, data.end()) : Bytes{}));
        fixture.can.push_back({0x100u + code, code % 3 == 0, false, true, length, data, time});
    }
    struct LinCase {
        std::uint32_t flags;
        Bytes data;
    };
    const LinCase linCases[] = {
        {kLinHeader | kChecksumPresent, {0x12, 0x34}},
        {kLinHeader, {}},
        {kLinHeader | kChecksumPresent | (1u << 16), {1, 2, 3, 4, 5, 6, 7, 8}},
        {kLinHeader | kChecksumPresent | (1u << 12), {0x77}},
        {kLinHeader | kChecksumPresent | (1u << 11), {0x01, 0x02, 0x03}},
        {kSyncPresent | (1u << 16), {}},
    };
    // Each LIN case gets its own protected identifier (0x50, 0x61, 0x72 and so on), so the tools'
    // lines can be told apart.
    std::uint8_t protectedId = 0x50;
    for (const LinCase& each : linCases) {
        SlotFields slot = linSlot(time += 13, protectedId, 0x55, 0xC3, each.flags);
        slot.dataLength = static_cast<std::uint8_t>(each.data.size());
        std::copy(each.data.begin(), each.data.end(), slot.dataBytes.begin());
        add(recordBytes(slot));
        // The expected checksum is 0xC3 only when the checksum flag is set; otherwise it is 0.
        const bool checksum = (each.flags & kChecksumPresent) != 0;
        // noResponse is expected only when every bit of kLinHeader is set and the frame has
        // neither data nor checksum.
        fixture.lin.push_back({protectedId, static_cast<std::uint8_t>(checksum ? 0xC3 : 0),
                               (each.flags & kLinHeader) == kLinHeader && each.data.empty() && !checksum,
                               (each.flags & (1u << 16)) != 0, (each.flags & (1u << 12)) != 0,
                               (each.flags & (1u << 11)) != 0, each.data, time});
        protectedId = static_cast<std::uint8_t>(protectedId + 0x11);
    }
    add(recordBytes(inputSlot(time += 1)));
    add(recordBytes(overrunSlot()));
    fixture.otherRecords = 2;
    // The settings chunk comes before the monitor chunk that holds every slot.
    fixture.capture = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
    return fixture;
}

// Tests compare only this first line of the usage text.
const std::string kUsageFirstLine = "usage: morvatix-export CAPTURE OUTPUT\n";

class ExportProgramTest : public ::testing::Test {
protected:
    // Each test gets a new empty folder that is removed afterwards, so no file from one test
    // reaches another.
    void SetUp() override { folder = makeTemporaryFolder(); }
    void TearDown() override { removeFolder(folder); }

    std::string path(const std::string& name) const { return (fs::path(folder) / name).string(); }

    // Runs morvatix-export with the test's folder as the call's folder; file arguments are names
    // relative to it.
    ProgramRun run(std::vector<std::string> arguments)
    {
        ProgramCall call;
        call.folder = folder;
        call.arguments = std::move(arguments);
        return runProgram(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), call);
    }

    // Runs a shell command in the folder; its standard output, or a skip when the tool is missing.
    std::string tool(const std::string& command)
    {
        ProgramCall call;
        call.folder = folder;
        const ProgramRun result = runProgram(command, call);
        // EXPECT rather than ASSERT, so the output is still returned and the caller's comparison
        // shows what the tool printed.
        EXPECT_EQ(result.status, 0) << command << "\n" << result.standardError;
        return result.standardOutput;
    }

    std::string folder;
};

bool haveCommand(const std::string& check)
{
    // The check is quoted as one argument to sh -c with all its output discarded; exit status 0
    // means the command is present.
    return std::system(("sh -c " + shellQuote(check + " >/dev/null 2>&1")).c_str()) == 0;
}

TEST_F(ExportProgramTest, UsageAndHelp)
{
    // Too few or too many arguments, and outputs whose extension names no format, all exit with 1,
    // usage on standard error and nothing on standard output.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"a.DT"}, {"a.DT", "b.log", "c"},
                                                                       {"a.DT", "b.txt"}, {"a.DT", "b"}}) {
        const ProgramRun run = this->run(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardError.substr(0, kUsageFirstLine.size()), kUsageFirstLine);
        EXPECT_EQ(run.standardOutput, "");
    }
    // --help succeeds and prints the usage to standard output instead.
    const ProgramRun help = this->run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.standardOutput.substr(0, kUsageFirstLine.size()), kUsageFirstLine);
    // None of these runs may leave a file behind.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExportProgramTest, FailuresSayWhatFailed)
{
    // Each failure message starts by naming both files; a capture given as "c" is reported with
    // ".DT" added.
    const std::string names = "  From: \"c.DT\"\n  To  : \"c.log\"\n";
    ProgramRun run = this->run({"c", "c.log"});
    EXPECT_EQ(run.standardError, names + "Cannot open file \"c.DT\"\n");
    EXPECT_EQ(run.status, 2);

    // A file holding only the magic bytes fails as a data error and leaves no output file.
    writeFile(path("c.DT"), captureMagic());
    run = this->run({"c", "c.log"});
    EXPECT_EQ(run.standardError,
              names + "Data error \"c.DT\"\n  Reason: no valid DINF chunk before the end at byte 16\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_FALSE(fs::exists(path("c.log")));

    writeFile(path("c.DT"), exportFixture().capture);
    // A folder at the output name makes creating the file fail.
    fs::create_directory(path("c.log"));
    run = this->run({"c", "c.log"});
    EXPECT_EQ(run.standardError, names + "Cannot create file \"c.log\"\n");
    EXPECT_EQ(run.status, 2);

    // /dev/full opens but fails writes, which produces the write error; this step is skipped where
    // that device is absent.
    if (fs::exists("/dev/full")) {
        fs::create_symlink("/dev/full", path("full.pcapng"));
        run = this->run({"c.DT", "full.pcapng"});
        EXPECT_EQ(run.standardError, "  From: \"c.DT\"\n  To  : \"full.pcapng\"\nCannot write file \"full.pcapng\"\n");
        EXPECT_EQ(run.status, 2);
    }

    // The output never replaces the capture.
    const Bytes capture = exportFixture().capture;
    writeFile(path("x.log"), capture);
    // The same name as input and output is refused when the file would be created, and the
    // capture's bytes must stay unchanged.
    run = this->run({"x.log", "x.log"});
    EXPECT_EQ(run.standardError, "  From: \"x.log\"\n  To  : \"x.log\"\nCannot create file \"x.log\"\n");
    EXPECT_EQ(readFile(path("x.log")), capture);
}

TEST_F(ExportProgramTest, ClosingLineCountsTheRecords)
{
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    // The log and asc exports take CAN only, so LIN records count as skipped: 33 exported and 8
    // skipped with this fixture, while pcapng exports 39 and skips 2.
    const std::string canOnly = "Exported " + std::to_string(fixture.can.size()) + " records, skipped " +
                                std::to_string(fixture.lin.size() + fixture.otherRecords) + "\n";
    for (const std::string output : {"f.log", "f.asc"}) {
        const ProgramRun run = this->run({"f", output});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, "  From: \"f.DT\"\n  To  : \"" + output + "\"\n" + canOnly);
    }
    const ProgramRun run = this->run({"f", "f.pcapng"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.standardError, "  From: \"f.DT\"\n  To  : \"f.pcapng\"\nExported " +
                                     std::to_string(fixture.can.size() + fixture.lin.size()) + " records, skipped " +
                                     std::to_string(fixture.otherRecords) + "\n");
}

TEST_F(ExportProgramTest, PythonCanReadsTheLogAndAscExports)
{
    // Uses the system python3 and skips the test when it cannot import can.
    if (!haveCommand("/usr/bin/python3 -c 'import can'")) {
        GTEST_SKIP() << "python-can is not installed (Debian package python3-can)";
    }
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    std::string expected;
    for (const ExpectedCan& frame : fixture.can) {
        std::ostringstream line;
        // One line per frame in the script's form: identifier in uppercase hex, flags as 1 or 0,
        // length, data in uppercase hex, and seconds to six decimals.
        line << std::hex << std::uppercase << frame.identifier << std::dec << ' ' << frame.extended << ' '
             << frame.remote << ' ' << frame.fd << ' ' << frame.length << ' ' << hex(frame.data) << ' '
             << seconds(frame.timeStamp, 6) << '\n';
        expected += line.str();
    }
    const std::string script = std::string(MORVATIX_SOURCE_DIR) + "/tests/export/read_with_python_can.py";
    for (const std::string output : {"f.log", "f.asc"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(this->run({"f", output}).status, 0);
        EXPECT_EQ(tool("/usr/bin/python3 " + shellQuote(script) + " " + output), expected);
    }
}

TEST_F(ExportProgramTest, Log2ascAcceptsTheLogExport)
{
    if (!haveCommand("command -v log2asc")) {
        GTEST_SKIP() << "can-utils is not installed";
    }
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    ASSERT_EQ(this->run({"f", "f.log"}).status, 0);
    // log2asc turns the log into asc on channel can0; received frames contain " Rx ", and exactly
    // one line must start with "date ".
    const std::string asc = tool("log2asc -I f.log can0");
    std::istringstream lines(asc);
    std::string line;
    std::size_t frames = 0;
    std::size_t dates = 0;
    while (std::getline(lines, line)) {
        frames += line.find(" Rx ") != std::string::npos ? 1 : 0;
        // rfind from position 0 tests for a prefix.
        dates += line.rfind("date ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(frames, fixture.can.size());
    EXPECT_EQ(dates, 1u);
}

TEST_F(ExportProgramTest, TsharkReadsBothPortsFromThePcapng)
{
    if (!haveCommand("command -v tshark")) {
        GTEST_SKIP() << "tshark is not installed";
    }
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    ASSERT_EQ(this->run({"f", "f.pcapng"}).status, 0);
    // Fields are separated by single spaces and keep only their first occurrence, so a field a
    // frame lacks leaves an empty place between two spaces; standard error is discarded.
    const std::string fields =
        tool("tshark -r f.pcapng -T fields -E separator=/s -E occurrence=f -e frame.interface_id -e frame.time_epoch "
             "-e can.id -e can.flags.xtd -e can.flags.rtr -e canfd.flags.brs -e can.len -e data.data "
             "-e lin.protected_id -e lin.checksum -e lin.errors.no_slave_response -e lin.errors.framing_error "
             "-e lin.errors.parity_error -e lin.errors.checksum_error 2>/dev/null");

    std::string expected;
    for (const ExpectedCan& frame : fixture.can) {
        // A remote frame has no data; the reader shows its padding as zeros.
        const std::string data = frame.remote ? std::string(2 * frame.length, '0') : hex(frame.data, false);
        // Interface 0 holds CAN. Classic frames fill rtr and leave brs empty, and FD frames do the
        // reverse; identifiers are decimal, and the six trailing spaces are the empty LIN fields.
        expected += "0 " + seconds(frame.timeStamp, 9) + " " + std::to_string(frame.identifier) + " " +
                    (frame.extended ? "1" : "0") + " " + (frame.fd ? "" : frame.remote ? "1" : "0") + " " +
                    (frame.fd ? "0" : "") + " " + std::to_string(frame.length) + " " + data + "      \n";
    }
    for (const ExpectedLin& frame : fixture.lin) {
        char protectedId[8];
        char checksum[8];
        // The byte as 0x plus two lowercase hex digits, e.g. 0x50.
        std::snprintf(protectedId, sizeof protectedId, "0x%02x", frame.protectedId);
        std::snprintf(checksum, sizeof checksum, "0x%02x", frame.checksum);
        // Interface 1 holds LIN; the six spaces after the time frame the five empty CAN fields
        // before data.data.
        expected += "1 " + seconds(frame.timeStamp, 9) + "      " + hex(frame.data, false) + " " + protectedId + " " +
                    checksum + " " + (frame.noResponse ? "1" : "0") + " " + (frame.framing ? "1" : "0") + " " +
                    (frame.parity ? "1" : "0") + " " + (frame.checksumError ? "1" : "0") + "\n";
    }
    EXPECT_EQ(fields, expected);
}

}  // namespace
}  // namespace morvatix::testing
