// morvatix-export as users run it, and its files read back by the tools
// engineers use: python-can, can-utils and tshark.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include "capture/monitor_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

// Every export here runs in a zone three hours east of UTC, with no daylight saving.
const std::string kZone = "TZ=XYZ-3 ";
// The capture's day, 2026-12-11, starts there at 2026-12-10 21:00 UTC.
constexpr std::int64_t kDayStart = 1'796'947'200 - 3 * 3600;
const std::string kDay = "2026-12-11";

// What a reader must find on the CAN side: a frame, or an error frame for an overrun.
struct ExpectedCan {
    std::uint32_t identifier;
    bool extended;
    bool remote;
    bool fd;
    unsigned length;  // the requested length of a remote frame
    Bytes data;
    std::uint32_t timeStamp;
    bool error = false;
};

struct ExpectedLin {
    std::uint8_t protectedId;
    std::uint8_t checksum;
    unsigned checksumType;  // the link type's code: 0 unknown, 1 classic, 2 enhanced
    std::uint8_t errors;    // no response 1, framing 2, parity 4, checksum 8, invalid identifier 16
    Bytes data;
    std::uint32_t timeStamp;
};

struct Fixture {
    Bytes capture;
    std::vector<ExpectedCan> can;  // in file order, error frames included
    std::vector<ExpectedLin> lin;
    std::size_t canFrames = 0;
    std::size_t overruns = 0;
    std::size_t inputRecords = 0;
};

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

// Seconds of a time stamp (100 µs units) after `origin` seconds, with `decimals` decimals.
std::string seconds(std::uint32_t timeStamp, int decimals, std::int64_t origin = 0)
{
    std::ostringstream text;
    text << origin + timeStamp / 10'000 << '.';
    std::string fraction = std::to_string(std::uint64_t{timeStamp % 10'000} * 100'000);  // nanoseconds
    fraction = std::string(9 - fraction.size(), '0') + fraction;
    text << fraction.substr(0, static_cast<std::size_t>(decimals));
    return text.str();
}

// The report's clock time of a time stamp, on the capture's day, to the microsecond.
std::string clockTime(std::uint32_t timeStamp)
{
    char text[40];
    std::snprintf(text, sizeof text, "%s %02u:%02u:%02u.%04u00", kDay.c_str(), timeStamp / 36'000'000u,
                  timeStamp / 600'000u % 60, timeStamp / 10'000u % 60, timeStamp % 10'000u);
    return text;
}

constexpr std::uint32_t kFirstTime = 472'251'230;  // 13:07:05.1230

// Every CAN frame form, LIN frames with every error bit and incomplete headers,
// overruns before the first timed record and after an input record.
Fixture exportFixture()
{
    Fixture fixture;
    Bytes slots;
    std::uint32_t time = kFirstTime;
    auto add = [&slots](const Bytes& record) { slots.insert(slots.end(), record.begin(), record.end()); };
    add(recordBytes(overrunSlot()));
    fixture.can.push_back({0, false, false, false, 8, {}, time, true});
    ++fixture.overruns;
    for (unsigned length = 0; length <= 8; ++length) {
        const bool extended = length % 2 == 1;
        const std::uint32_t identifier = extended ? 0x1ABCDE00u + length : 0x700u + length;
        SlotFields slot = canSlot(time += length == 0 ? 0 : 7, identifier, extended, length);
        slot.dataLength = static_cast<std::uint8_t>(length);
        Bytes data;
        for (unsigned index = 0; index < length; ++index) {
            slot.dataBytes[index] = static_cast<std::uint8_t>(0xA0 + 16 * index + length);
            data.push_back(slot.dataBytes[index]);
        }
        add(recordBytes(slot));
        fixture.can.push_back({identifier, extended, false, false, length, data, time});

        const std::uint32_t remoteIdentifier = extended ? identifier & 0x7FF : identifier;
        SlotFields remote = canSlot(time += 3, remoteIdentifier, !extended, kRemote | length);
        add(recordBytes(remote));
        fixture.can.push_back({remoteIdentifier, !extended, true, false, length, {}, time});
    }
    // CAN FD frames of every length from 1 to 64 bytes.
    for (unsigned code = 1; code < 16; ++code) {
        const unsigned length = kFdLengthOfCode[code];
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
    fixture.canFrames = fixture.can.size() - fixture.overruns;

    SettingsValues settings = sampleSettings();
    setLinLengthCheck(settings, 1);
    struct LinCase {
        std::uint32_t flags;
        std::uint8_t sync;
        Bytes data;
        std::int8_t expectedLength;
        std::uint8_t checksum;
        unsigned checksumType;
        std::uint8_t errors;
        bool idShown;
    };
    const LinCase linCases[] = {
        {kLinHeader | kChecksumPresent, 0x55, {0x12, 0x34}, 2, 0x69, 2, 0, true},  // enhanced checksum
        {kLinHeader | kChecksumPresent, 0x55, {0x12, 0x34}, 2, 0xB9, 1, 0, true},  // classic checksum
        {kLinHeader, 0x55, {}, 4, 0, 0, 0x01, true},                               // no response
        {kLinHeader | kChecksumPresent | (1u << 16), 0x55, {1, 2, 3, 4, 5, 6, 7, 8}, 8, 0xC3, 0, 0x02, true},
        {kLinHeader | kChecksumPresent | (1u << 12), 0x55, {0x77}, 1, 0xC3, 0, 0x04, true},
        {kLinHeader | kChecksumPresent | (1u << 11), 0x55, {0x01, 0x02, 0x03}, 3, 0xC3, 0, 0x08, true},
        {kLinHeader | kChecksumPresent, 0x55, {0x01, 0x02, 0x03}, 2, 0xC3, 0, 0x02, true},  // one byte long
        {kSyncPresent, 0x55, {}, 0, 0, 0, 0x10, false},        // the sync byte only
        {kSyncPresent, 0x54, {}, 0, 0, 0, 0x12, false},        // a bad sync byte and no identifier
    };
    std::uint8_t protectedId = 0x50;
    for (const LinCase& each : linCases) {
        SlotFields slot = linSlot(time += 13, protectedId, each.sync, each.checksum, each.flags);
        slot.dataLength = static_cast<std::uint8_t>(each.data.size());
        std::copy(each.data.begin(), each.data.end(), slot.dataBytes.begin());
        add(recordBytes(slot));
        setLinExpectedLength(settings, protectedId & 0x3Fu, each.expectedLength);
        const bool checksum = (each.flags & kChecksumPresent) != 0;
        fixture.lin.push_back({static_cast<std::uint8_t>(each.idShown ? protectedId : 0),
                               static_cast<std::uint8_t>(checksum ? each.checksum : 0), each.checksumType, each.errors,
                               each.data, time});
        protectedId = static_cast<std::uint8_t>(protectedId + 0x11);
    }
    add(recordBytes(inputSlot(time += 1)));
    ++fixture.inputRecords;
    add(recordBytes(overrunSlot()));
    fixture.can.push_back({0, false, false, false, 8, {}, time, true});
    ++fixture.overruns;
    fixture.capture = captureBytes({settingsChunk(settings), monitorChunk(slots)});
    return fixture;
}

// "1 CAN frame", "2 CAN frames".
std::string counted(std::size_t count, const std::string& singular, const std::string& plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// The closing line of the fixture's export in a format: every kind once, by where it went.
std::string closingLine(const Fixture& fixture, const std::string& format)
{
    const std::string can = counted(fixture.canFrames, "CAN frame", "CAN frames");
    const std::string lin = counted(fixture.lin.size(), "LIN frame", "LIN frames");
    const std::string overruns = counted(fixture.overruns, "overrun", "overruns");
    const std::string inputs = counted(fixture.inputRecords, "input record", "input records");
    const std::string rest = "0 records of unknown kind and 0 records cut short";
    if (format == "pcapng") {
        return "Exported " + can + ", " + lin + " and " + overruns + "; skipped " + inputs + ", " + rest + "\n";
    }
    return "Exported " + can + " and " + overruns + "; skipped " + lin + ", " + inputs + ", " + rest + "\n";
}

class ExportProgramTest : public FolderTest {
protected:
    ProgramRun run(std::vector<std::string> arguments, const std::string& shellPrefix = kZone)
    {
        return runIn(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), std::move(arguments),
                     shellPrefix);
    }


};

#define REQUIRE_TOOL(check, what)                          \
    if (!haveCommand(check)) {                             \
        GTEST_SKIP() << what << " is not installed";       \
    }

#define kTimeWanted \
    " needs a clock time such as 13:07, 13:07:05 or 13:07:05.123, or seconds after the first record such as +12.5, not "

TEST_F(ExportProgramTest, CommandLine)
{
    const std::string synopsis = "usage: morvatix-export [OPTION]... CAPTURE OUTPUT";
    struct Case {
        std::vector<std::string> arguments;
        const char* problem;  // the first line on standard error
    };
    const Case cases[] = {
        {{}, "CAPTURE and OUTPUT are needed"},
        {{"a.DT"}, "CAPTURE and OUTPUT are needed"},
        {{"a.DT", "b.log", "c"}, "too many names"},
        {{"a.DT", "b.blf"},
         "unknown output suffix \".blf\" (known: .log, .asc, .pcapng, .csv, .txt, .html; or give --format)"},
        {{"a.DT", "dir.x/b"},
         "output \"dir.x/b\" has no suffix (known: .log, .asc, .pcapng, .csv, .txt, .html; or give --format)"},
        {{"a.DT", "-"}, "output \"-\" (standard output) needs --format log|asc|pcapng|csv|txt|html"},
        {{"--format", "xml", "a", "b.log"}, "unknown format \"xml\" (known: log, asc, pcapng, csv, txt, html)"},
        {{"--format=xml", "a", "b.log"}, "unknown format \"xml\" (known: log, asc, pcapng, csv, txt, html)"},
        {{"a", "b.log", "--format"}, "--format needs a value"},
        {{"--date", "2026-02-29", "a", "b.log"},
         "--date needs a day as YYYY-MM-DD from 1971 to 2999, not \"2026-02-29\""},
        {{"--date", "11.12.2026", "a", "b.log"},
         "--date needs a day as YYYY-MM-DD from 1971 to 2999, not \"11.12.2026\""},
        {{"--relatve", "a", "b.log"}, "unknown option \"--relatve\""},
        {{"--to", "log"}, "--to needs at least one capture"},
        {{"--to", "blf", "a"}, "unknown format \"blf\" for --to (known: log, asc, pcapng, csv, txt, html)"},
        {{"--to", "log", "--format", "asc", "a"}, "--format does not apply to --to; it names the format of a single OUTPUT"},
        {{"--jobs", "0", "--to", "log", "a"}, "--jobs needs a whole number from 1 to 256, not \"0\""},
        {{"--jobs", "2", "a", "b.log"},
         "--jobs does not apply to a single CAPTURE OUTPUT; it sets how many captures --to converts at once"},
        {{"--jobs=2", "--stats", "a"}, "--jobs does not apply to --stats; it sets how many captures --to converts at once"},
        {{"--salvage=yes", "a", "b.log"}, "unknown option \"--salvage=yes\""},
        // Selection: the value that is wrong is named.
        {{"--ids", "100-1FF,7G8", "a", "b.log"},
         "--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,0x7E8, not \"7G8\""},
        {{"--ids=200-100", "a", "b.log"},
         "--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,0x7E8, not \"200-100\""},
        {{"--ids", "20000000", "a", "b.log"},
         "--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,0x7E8, not \"20000000\""},
        {{"--ids", "0x", "a", "b.log"},
         "--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,0x7E8, not \"0x\""},
        {{"--ports", "can,flexray", "a", "b.log"}, "--ports needs can, lin or can,lin, not \"can,flexray\""},
        {{"--from", "25:00:00", "a", "b.log"}, "--from" kTimeWanted "\"25:00:00\""},
        {{"--from", "13:7", "a", "b.log"}, "--from" kTimeWanted "\"13:7\""},
        {{"--from", "13:07:", "a", "b.log"}, "--from" kTimeWanted "\"13:07:\""},
        {{"--from", "13:07.5", "a", "b.log"}, "--from" kTimeWanted "\"13:07.5\""},
        {{"--until=+1.2345678", "a", "b.log"}, "--until" kTimeWanted "\"+1.2345678\""},
        // Options that do not apply to a run are refused, not ignored, with what they are for.
        {{"--relative", "a", "b.txt"},
         "--relative does not apply to the report (txt); it starts the times an export writes at 0"},
        {{"--date=2026-12-11", "--to", "txt", "a"},
         "--date does not apply to the report (txt); it dates the times an export writes"},
        {{"--ids", "7E8", "--format", "txt", "a", "-"},
         "--ids does not apply to the report (txt); it selects the records of an export or of --stats"},
        {{"--stats", "--relative", "a"}, "--relative does not apply to --stats; it starts the times an export writes at 0"},
        {{"--stats", "--to", "log", "a"}, "--to does not apply to --stats; it converts each CAPTURE to a file beside it"},
        {{"--stats", "--format=csv", "a"}, "--format does not apply to --stats; it names the format of a single OUTPUT"},
        // A CSV file typed in the wrong place is neither read as a capture nor written.
        {{"--stats", "a", "b.csv", "c"}, "--stats writes its table as CSV to one file, named last, not \"b.csv\""},
        {{"--stats", "a", "-", "c.csv"}, "--stats writes its table as CSV to one file, named last, not \"-\""},
        {{"--series", "l.csv", "a", "b.log"},
         "--series does not apply to a single CAPTURE OUTPUT; it writes the load over time of --stats"},
        {{"--stats", "--series", "l.txt", "a"}, "--series needs a file named *.csv, not \"l.txt\""},
        {{"--stats", "--series", "s.csv", "a", "s.csv"}, "--series needs a file of its own, not the statistics' \"s.csv\""},
        {{"--stats", "--interval", "2", "a"}, "--interval goes with --series"},
        {{"--stats", "--series", "l.csv", "--interval", "0.00005", "a"},
         "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not \"0.00005\""},
        {{"--stats", "--series", "l.csv", "--interval", "0", "a"},
         "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not \"0\""},
        {{"--stats", "--series", "l.csv", "--interval", "86400.0001", "a"},
         "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not "
         "\"86400.0001\""},
        {{"--stats", "--series", "l.csv", "--interval", "1.", "a"},
         "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not \"1.\""},
        {{"--stats", "--series", "l.csv", "--interval", ".5", "a"},
         "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not \".5\""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.problem);
        const ProgramRun run = this->run(each.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.standardError.substr(0, run.standardError.find('\n')),
                  std::string("morvatix-export: ") + each.problem);
        EXPECT_NE(run.standardError.find("\n" + synopsis), std::string::npos);
        EXPECT_EQ(run.standardOutput, "");
    }
    for (const std::string help : {"--help", "-h"}) {
        const ProgramRun run = this->run({"a.DT", help, "b.log"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardOutput.substr(0, synopsis.size()), synopsis);
        EXPECT_NE(run.standardOutput.find("--relative"), std::string::npos);
        EXPECT_EQ(run.standardError, "");
    }
    const ProgramRun version = this->run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.standardOutput, "morvatix-export 1.00\n");
    EXPECT_TRUE(fs::is_empty(folder));

    // After "--" every word is a name, and the format flag beats the suffix.
    writeFile(path("-x.DT"), exportFixture().capture);
    const ProgramRun named = this->run({"--format", "asc", "--date", kDay, "--", "-x", "-x.log"});
    EXPECT_EQ(named.status, 0) << named.standardError;
    EXPECT_EQ(textOf("-x.log").substr(0, 5), "date ");
}

// What failed, said in the converter's words (and why a capture is malformed);
// a failed write at every point is a row of the fault tests.
TEST_F(ExportProgramTest, FailuresSayWhatFailed)
{
    const Bytes capture = exportFixture().capture;
    const std::string kNoSuchFile = systemWords("No such file or directory", "File not found");
    struct Case {
        const char* label;
        std::function<void()> setUp;
        std::vector<std::string> arguments;
        std::string message;  // after the From and To lines
        bool outputCreated;   // whether the output's name exists afterwards
    };
    const Case cases[] = {
        {"no capture", [] {}, {"c", "c.log"}, "Cannot open file \"c.DT\"\n  Reason: " + kNoSuchFile + "\n", false},
        {"capture is a folder", [&] { fs::create_directory(path("c.DT")); }, {"c", "c.log"},
         "Cannot open file \"c.DT\"\n  Reason: " + systemWords("Is a directory", "Directory name invalid") + "\n", false},
        {"capture too large",
         [&] {
             writeFile(path("c.DT"), captureMagic());
             fs::resize_file(path("c.DT"), std::uintmax_t{1} << 31);  // sparse: no disk used
         },
         {"c", "c.log"}, "Cannot read file \"c.DT\"\n  Reason: it is larger than a capture can be (2 GiB)\n", false},
        {"malformed capture", [&] { writeFile(path("c.DT"), captureMagic()); }, {"c", "c.log"},
         "Data error \"c.DT\"\n  Reason: no valid DINF chunk before the end at byte 16\n", false},
        {"output is a folder",
         [&] {
             writeFile(path("c.DT"), capture);
             fs::create_directory(path("c.log"));
         },
         {"c", "c.log"}, "Cannot create file \"c.log\"\n  Reason: " + systemWords("Is a directory", "Directory name invalid") + "\n", true},
        // The output never replaces the capture.
        {"output is the capture", [&] { writeFile(path("x.log"), capture); }, {"x.log", "x.log"},
         "Cannot create file \"x.log\"\n  Reason: it is the capture itself\n", true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        removeFolder(folder);
        fs::create_directory(folder);
        each.setUp();
        const ProgramRun run = this->run(each.arguments);
        std::string input = each.arguments[0];
        input += input.find('.') == std::string::npos ? ".DT" : "";
        EXPECT_EQ(run.standardError,
                  names(input, each.arguments[1]) + each.message);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(fs::exists(path(each.arguments[1])), each.outputCreated);
    }
    EXPECT_EQ(readFile(path("x.log")), capture);
}

// A capture named as people name files: without extension when it has none,
// and a name that differs from an existing one only in case gets a hint.
TEST_F(ExportProgramTest, CaptureNamesAsTyped)
{
    const Bytes capture = exportFixture().capture;
    writeFile(path("noext"), capture);
    const ProgramRun bare = this->run({"--date", kDay, "noext", "a.log"});
    EXPECT_EQ(bare.status, 0) << bare.standardError;
    EXPECT_EQ(linesOf(bare.standardError)[0], "  From: \"noext\"");

    // With both there, ".DT" is added as for morvatix.
    writeFile(path("noext.DT"), captureMagic());
    const ProgramRun both = this->run({"--date", kDay, "noext", "b.log"});
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(linesOf(both.standardError)[0], "  From: \"noext.DT\"");

    if (windowsProgram()) {
        GTEST_SKIP() << "Windows names ignore case: night.DT opens night.dt";
    }
    writeFile(path("night.dt"), capture);
    const ProgramRun typed = this->run({"--date", kDay, "night", "c.log"});
    EXPECT_EQ(typed.status, 2);
    EXPECT_EQ(typed.standardError, names("night.DT", "c.log") +
                                       "Cannot open file \"night.DT\"\n  Reason: No such file or directory; did you "
                                       "mean \"night.dt\"?\n");
}

TEST_F(ExportProgramTest, ClosingLineCountsEachKind)
{
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    struct Case {
        std::string output;
        std::string closing;
    };
    const Case cases[] = {
        {"f.log", closingLine(fixture, "log")},
        {"f.asc", closingLine(fixture, "asc")},
        {"f.pcapng", closingLine(fixture, "pcapng")},
    };
    for (const Case& each : cases) {
        const ProgramRun run = this->run({"--date", kDay, "f", each.output});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, names("f.DT", each.output) + each.closing);
    }
}

// Nothing in an export depends on when it runs; the day comes from the
// capture file's date unless --date gives it.
TEST_F(ExportProgramTest, SameCaptureGivesTheSameBytes)
{
    writeFile(path("f.DT"), exportFixture().capture);
    // The evening of the capture's day in the zone, as the file's date: written after its last record.
    setWriteTime("f.DT", kDayStart + 20 * 3600);
    for (const std::string suffix : {".log", ".asc", ".pcapng"}) {
        SCOPED_TRACE(suffix);
        ASSERT_EQ(this->run({"f", "a" + suffix}).status, 0);
        ASSERT_EQ(this->run({"--date", kDay, "f", "b" + suffix}).status, 0);
        ASSERT_EQ(this->run({"--date", "2026-12-12", "f", "c" + suffix}).status, 0);
        ASSERT_EQ(this->run({"--relative", "f", "r" + suffix}).status, 0);
        ASSERT_EQ(this->run({"--relative", "--date", "2001-01-01", "f", "s" + suffix}).status, 0);
        EXPECT_EQ(readFile(path("a" + suffix)), readFile(path("b" + suffix)));
        EXPECT_NE(readFile(path("a" + suffix)), readFile(path("c" + suffix)));
        EXPECT_NE(readFile(path("a" + suffix)), readFile(path("r" + suffix)));
    }
    // Relative .log and .pcapng times do not depend on the day at all.
    EXPECT_EQ(readFile(path("r.log")), readFile(path("s.log")));
    EXPECT_EQ(readFile(path("r.pcapng")), readFile(path("s.pcapng")));
    // A clock that has moved on changes nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (const std::string suffix : {".log", ".asc", ".pcapng"}) {
        ASSERT_EQ(this->run({"f", "d" + suffix}).status, 0);
        EXPECT_EQ(readFile(path("a" + suffix)), readFile(path("d" + suffix))) << suffix;
    }
}

// python-can's readers give each frame the report's clock time on the capture's
// day: the .asc with its absolute time stamps (header date plus frame time).
TEST_F(ExportProgramTest, PythonCanReadsClockTimes)
{
    REQUIRE_TOOL("/usr/bin/python3 -c 'import can'", "python-can (Debian package python3-can)");
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    std::string expected;
    std::string expectedRelative;
    for (const ExpectedCan& frame : fixture.can) {
        std::ostringstream line;
        if (frame.error) {
            line << "ERROR";
        } else {
            line << std::hex << std::uppercase << frame.identifier << std::dec << ' ' << frame.extended << ' '
                 << frame.remote << ' ' << frame.fd << ' ' << frame.length << ' ' << hex(frame.data);
        }
        expected += line.str() + ' ' + clockTime(frame.timeStamp) + '\n';
        expectedRelative += line.str() + ' ' + seconds(frame.timeStamp - kFirstTime, 6) + '\n';
    }
    const std::string script =
        kZone + "/usr/bin/python3 " + shellQuote(std::string(MORVATIX_SOURCE_DIR) + "/tests/cli/read_with_python_can.py");
    for (const std::string output : {"f.log", "f.asc"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(this->run({"--date", kDay, "f", output}).status, 0);
        EXPECT_EQ(tool(script + " clock " + output), expected);
        ASSERT_EQ(this->run({"--relative", "f", "r" + output}).status, 0);
        EXPECT_EQ(tool(script + " seconds r" + output), expectedRelative);
    }
}

// can-utils' asc2log turns the .asc back into the .log frame for frame, time
// included. The ASC format keeps no class for an error frame, so there only
// the time and the error flag must agree.
TEST_F(ExportProgramTest, Asc2logGivesBackTheLog)
{
    REQUIRE_TOOL("command -v asc2log && command -v localedef", "can-utils or localedef");
    // asc2log reads the header's date in an en_US locale, which this machine may lack: one is made here.
    fs::create_directory(path("locale"));
    if (!haveCommand("localedef -i en_US -f ISO-8859-1 " + shellQuote(path("locale/en_US")))) {
        GTEST_SKIP() << "no en_US locale can be made with localedef";
    }
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    ASSERT_EQ(this->run({"--date", kDay, "f", "f.asc"}).status, 0);
    ASSERT_EQ(this->run({"--date", kDay, "f", "f.log"}).status, 0);
    // asc2log leaves the daylight-saving flag of its date unset; in a zone whose summer time is its
    // standard time (still three hours east) that flag cannot move the times.
    const std::string converted =
        tool("TZ=XYZ-3ABC-3,M3.5.0,M10.5.0 LOCPATH=" + shellQuote(path("locale")) + " asc2log -I f.asc");
    std::istringstream convertedLines(converted);
    std::istringstream logLines(textOf("f.log"));
    std::string fromAsc;
    std::string fromLog;
    std::size_t frames = 0;
    while (std::getline(logLines, fromLog)) {
        ASSERT_TRUE(std::getline(convertedLines, fromAsc)) << "missing: " << fromLog;
        if (fromAsc.size() > 2 && fromAsc.compare(fromAsc.size() - 2, 2, " R") == 0) {
            fromAsc.resize(fromAsc.size() - 2);  // asc2log adds the direction to frames received
        }
        // "(seconds) can0 ID#...": an error frame's identifier is eight digits starting with the error flag.
        const std::size_t id = fromLog.find(" can0 ") + 6;
        if (fromLog.compare(id, 1, "2") == 0 && fromLog[id + 8] == '#') {
            EXPECT_EQ(fromAsc.substr(0, id + 1), fromLog.substr(0, id + 1));
            EXPECT_EQ(fromAsc[id + 8], '#') << fromAsc;
        } else {
            EXPECT_EQ(fromAsc, fromLog);
        }
        ++frames;
    }
    EXPECT_FALSE(std::getline(convertedLines, fromAsc)) << "extra: " << fromAsc;
    EXPECT_EQ(frames, fixture.can.size());
}

TEST_F(ExportProgramTest, StandardOutputPipedIntoLog2asc)
{
    REQUIRE_TOOL("command -v log2asc", "can-utils");
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    ASSERT_EQ(this->run({"--date", kDay, "f", "f.log"}).status, 0);
    // Standard output carries the same bytes as the file, and a pipe takes them.
    const ProgramRun piped = this->run({"--date", kDay, "--format", "log", "f", "-"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.standardOutput, textOf("f.log"));
    EXPECT_EQ(piped.standardError, names("f.DT", "-") +
                                       closingLine(fixture, "log"));
    const std::string asc = tool("{ " + kZone + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM") +
                                 " --date " + kDay + " --format log f - 2>/dev/null | log2asc can0; }");
    std::istringstream lines(asc);
    std::string line;
    std::size_t frames = 0;
    std::size_t errors = 0;
    std::size_t dates = 0;
    while (std::getline(lines, line)) {
        frames += line.find(" Rx ") != std::string::npos ? 1 : 0;
        errors += line.find("ErrorFrame") != std::string::npos ? 1 : 0;
        dates += line.rfind("date ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(frames, fixture.canFrames);
    EXPECT_EQ(errors, fixture.overruns);
    EXPECT_EQ(dates, 1u);
}

// A reader that goes away ends the export quietly, as the shell's tools end: by SIGPIPE (status 141).
TEST_F(ExportProgramTest, ClosedOutputPipe)
{
    // Enough frames to fill a pipe many times over.
    Bytes slots;
    for (std::uint32_t index = 0; index < 20'000; ++index) {
        const Bytes slot = slotBytes(canSlot(index, 0x123, false, 0));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    writeFile(path("big.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    for (const std::string format : {"log", "asc", "pcapng"}) {
        SCOPED_TRACE(format);
        const ProgramRun run =
            this->run({"--format", format, "big", "-"},
                      kZone + "timeout 20 sh -c '{ \"$0\" \"$@\"; echo $? > status; } | head -c 10 > /dev/null'");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, names("big.DT", "-"));
        EXPECT_EQ(textOf("status"), "141\n");
    }
}

TEST_F(ExportProgramTest, TsharkReadsBothPortsFromThePcapng)
{
    REQUIRE_TOOL("command -v tshark", "tshark");
    const Fixture fixture = exportFixture();
    writeFile(path("f.DT"), fixture.capture);
    ASSERT_EQ(this->run({"--date", kDay, "f", "f.pcapng"}).status, 0);
    const std::string fields =
        tool("tshark -r f.pcapng -T fields -E separator=/s -E occurrence=f -e frame.interface_id -e frame.time_epoch "
             "-e can.id -e can.flags.xtd -e can.flags.rtr -e can.flags.err -e can.err.ctrl.rx_overflow "
             "-e canfd.flags.brs -e can.len -e data.data -e lin.protected_id -e lin.checksum -e lin.checksum_type "
             "-e lin.errors 2>/dev/null");

    std::string expected;
    for (const ExpectedCan& frame : fixture.can) {
        const std::string time = seconds(frame.timeStamp, 9, kDayStart);
        if (frame.error) {
            // An error frame, receive overflow among its controller problems.
            expected += "0 " + time + "    1 1  8     \n";
            continue;
        }
        // A remote frame has no data; the reader shows its padding as zeros.
        const std::string data = frame.remote ? std::string(2 * frame.length, '0') : hex(frame.data, false);
        expected += "0 " + time + " " + std::to_string(frame.identifier) + " " + (frame.extended ? "1" : "0") + " " +
                    (frame.fd ? "" : frame.remote ? "1" : "0") + " " + (frame.fd ? "" : "0") + "  " +
                    (frame.fd ? "0" : "") + " " + std::to_string(frame.length) + " " + data + "    \n";
    }
    for (const ExpectedLin& frame : fixture.lin) {
        char tail[64];
        std::snprintf(tail, sizeof tail, " 0x%02x 0x%02x %u 0x%02x\n", frame.protectedId, frame.checksum,
                      frame.checksumType, frame.errors);
        expected += "1 " + seconds(frame.timeStamp, 9, kDayStart) + "        " + hex(frame.data, false) + tail;
    }
    // tshark lists the packets in file order; compare as sorted sets of lines per interface.
    auto sorted = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);) {
            lines.push_back(line);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sorted(fields), sorted(expected));
}

// Many captures at once: each beside itself, one line per capture in the order
// given, a broken one in between, status 2; the reports are morvatix's own.
TEST_F(ExportProgramTest, BatchOverAFolder)
{
    const Fixture fixture = exportFixture();
    std::vector<std::string> names;
    for (int index = 0; index < 12; ++index) {
        names.push_back("run" + std::to_string(index));
        writeFile(path(names.back() + ".DT"), index == 5 ? captureMagic() : fixture.capture);
    }
    names.push_back("missing");
    for (const std::string format : {"log", "asc", "pcapng", "txt"}) {
        SCOPED_TRACE(format);
        // The report shows the analyzer's clock: a day does not apply to it.
        std::vector<std::string> arguments = {"--jobs", "2", "--to", format};
        if (format != "txt") {
            arguments.insert(arguments.begin(), {"--date", kDay});
        }
        arguments.insert(arguments.end(), names.begin(), names.end());
        const ProgramRun run = this->run(arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.standardOutput, "");
        std::string expected;
        const std::string done = format == "txt" ? "Complete\n" : closingLine(fixture, format);
        for (const std::string& name : names) {
            const std::string from = "\"" + name + ".DT\" -> \"" + name + "." + format + "\": ";
            // Every line of a malformed capture says why, the report's too.
            const std::string reason = "; Reason: no valid DINF chunk before the end at byte 16";
            expected += from + (name == "run5" ? "Data error \"run5.DT\"" + reason + "\n"
                                : name == "missing" ? "Cannot open file \"missing.DT\"; Reason: " +
                                                          systemWords("No such file or directory", "File not found") + "\n"
                                                    : done);
        }
        EXPECT_EQ(run.standardError, expected);
    }
    // The same bytes as one capture at a time.
    ASSERT_EQ(this->run({"--date", kDay, "run0", "one.pcapng"}).status, 0);
    EXPECT_EQ(readFile(path("run11.pcapng")), readFile(path("one.pcapng")));
    ProgramCall call;
    call.folder = folder;
    call.arguments = {"run0"};
    ASSERT_EQ(runProgram(programCommand(MORVATIX_PROGRAM, "MORVATIX_PROGRAM"), call).status, 0);
    const std::string report = textOf("run0.txt");
    const std::string batchReport = textOf("run7.txt");
    // Line 1 holds the moment of the conversion; every other byte is the same.
    EXPECT_EQ(batchReport.substr(batchReport.find('\n')), report.substr(report.find('\n')));
    EXPECT_GT(report.size(), 1000u);
}

}  // namespace
}  // namespace morvatix::testing
