// The recording's day and the clock times on it: a record's clock is the wall
// time it shows on its day, also on the days summer time starts and ends; the
// day comes from the capture file's time (found from the last timed record,
// however many records without a time follow it) unless --date gives it, and a
// file time that gives no day from 1971 to 2999 dates no record.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

// A zone three hours east of UTC, with no daylight saving; 2026-12-11 00:00 there.
const std::string kZone = "TZ=XYZ-3 ";
constexpr std::int64_t kDayStart = 1'796'947'200 - 3 * 3600;

const char* const kBerlin = "Europe/Berlin";

// Seconds since 1970 of a UTC date and time.
std::int64_t utc(int year, unsigned month, unsigned day, int hour, int minute, int second = 0)
{
    using namespace std::chrono;
    const sys_days date{year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
    return date.time_since_epoch().count() * 86'400 + hour * 3600 + minute * 60 + second;
}

// A clock time as the analyzer counts it, in 100 µs units (the hour may pass 23).
constexpr std::uint32_t clockAt(std::uint32_t hour, std::uint32_t minute, std::uint32_t second = 0,
                                std::uint32_t tenthsOfMilliseconds = 0)
{
    return ((hour * 60 + minute) * 60 + second) * 10'000 + tenthsOfMilliseconds;
}

// "(1774782425.123000)": the .log time of a moment given in seconds and 100 µs units.
std::string logTime(std::int64_t seconds, std::uint32_t tenthsOfMilliseconds = 0)
{
    char text[40];
    std::snprintf(text, sizeof text, "(%010lld.%04u00)", static_cast<long long>(seconds), tenthsOfMilliseconds);
    return text;
}

Bytes frameAt(std::uint32_t clock)
{
    return recordBytes(withData(canSlot(clock, 0x123, false, 2), {0x11, 0x22}));
}

Bytes overruns(std::size_t count)
{
    const Bytes one = recordBytes(overrunSlot());
    Bytes slots;
    slots.reserve(one.size() * count);
    for (std::size_t index = 0; index < count; ++index) {
        slots.insert(slots.end(), one.begin(), one.end());
    }
    return slots;
}

Bytes captureOf(const Bytes& slots)
{
    return captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
}

class RecordingDayTest : public FolderTest {
protected:
    ProgramRun exporter(std::vector<std::string> arguments, const std::string& zone = kZone)
    {
        return runIn(zone + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"),
                     std::move(arguments));
    }


    // The lines of `capture`'s .log on standard output; expects the export to succeed.
    std::vector<std::string> logLines(const std::vector<std::string>& options, const std::string& zone = kZone)
    {
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--format", "log", "f", "-"});
        const ProgramRun run = exporter(arguments, zone);
        EXPECT_EQ(run.status, 0) << run.standardError;
        return linesOf(run.standardOutput);
    }
};

bool haveZone(const char* zone)
{
    const char* folder = std::getenv("TZDIR");
    return fs::exists(fs::path(folder != nullptr ? folder : "/usr/share/zoneinfo") / zone);
}

// On the days Berlin changes between CET (UTC+1) and CEST (UTC+2), at 01:00 UTC,
// each clock time is the wall time it shows; the hour skipped in spring is read
// with the offset before the change, the hour repeated in autumn as its first
// (summer) occurrence; a clock past 24 hours falls on the next day by its own
// offset. The day is given by --date or found from the file's time (ten minutes
// after the frame), with the same result.
TEST_F(RecordingDayTest, ClockIsTheWallTimeOnDaysSummerTimeStartsAndEnds)
{
    if (windowsProgram() || !haveZone(kBerlin)) {
        GTEST_SKIP() << "the zone " << kBerlin << " is not there for the program under test";
    }
    const std::string berlin = "TZ=" + std::string(kBerlin) + " ";
    struct Case {
        const char* label;
        const char* day;
        std::uint32_t clock;
        std::int64_t expected;  // seconds since 1970 of the whole second
    };
    const Case cases[] = {
        {"spring, before the change", "2026-03-29", clockAt(1, 30), utc(2026, 3, 29, 0, 30)},
        {"spring, in the skipped hour", "2026-03-29", clockAt(2, 30), utc(2026, 3, 29, 1, 30)},
        {"spring, at the first summer second", "2026-03-29", clockAt(3, 0), utc(2026, 3, 29, 1, 0)},
        {"spring, after the change", "2026-03-29", clockAt(13, 7, 5, 1230), utc(2026, 3, 29, 11, 7, 5)},
        {"spring, past midnight", "2026-03-29", clockAt(24, 30), utc(2026, 3, 29, 22, 30)},
        {"the day before spring, into the skipped hour", "2026-03-28", clockAt(26, 30), utc(2026, 3, 29, 1, 30)},
        {"the day before spring, after the change", "2026-03-28", clockAt(27, 30), utc(2026, 3, 29, 1, 30)},
        {"the day before spring, before the change", "2026-03-28", clockAt(25, 59, 59), utc(2026, 3, 29, 0, 59, 59)},
        {"autumn, before the change", "2026-10-25", clockAt(1, 30), utc(2026, 10, 24, 23, 30)},
        {"autumn, in the repeated hour", "2026-10-25", clockAt(2, 30), utc(2026, 10, 25, 0, 30)},
        {"autumn, the last repeated second", "2026-10-25", clockAt(2, 59, 59), utc(2026, 10, 25, 0, 59, 59)},
        {"autumn, after the change", "2026-10-25", clockAt(13, 7, 5, 1230), utc(2026, 10, 25, 12, 7, 5)},
        {"the day before autumn, past midnight into the repeated hour", "2026-10-24", clockAt(26, 30),
         utc(2026, 10, 25, 0, 30)},
        {"a summer day", "2026-07-01", clockAt(13, 7, 5, 1230), utc(2026, 7, 1, 11, 7, 5)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        writeFile(path("f.DT"), captureOf(frameAt(each.clock)));
        const std::string expected = logTime(each.expected, each.clock % 10'000);
        const std::vector<std::string> dated = logLines({"--date", each.day}, berlin);
        ASSERT_EQ(dated.size(), 1u);
        EXPECT_EQ(dated[0].substr(0, 19), expected);

        setWriteTime("f.DT", each.expected + 600);
        const std::vector<std::string> found = logLines({}, berlin);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].substr(0, 19), expected);
    }
    // The .asc header shows the first frame's wall time, and the frame lies at its instant after it.
    writeFile(path("f.DT"), captureOf(joined({frameAt(clockAt(1, 59, 59)), frameAt(clockAt(3, 0, 1))})));
    ASSERT_EQ(exporter({"--date", "2026-03-29", "f", "f.asc"}, berlin).status, 0);
    const std::vector<std::string> asc = linesOf(textOf("f.asc"));
    ASSERT_GE(asc.size(), 8u);
    EXPECT_EQ(asc[0], "date Sun Mar 29 01:59:59.000 am 2026");
    EXPECT_EQ(asc[6].substr(0, 10), "  0.000000");
    EXPECT_EQ(asc[7].substr(0, 10), "  2.000000");
}

// A file time that gives no day from 1971 to 2999 (as --date takes them) dates
// no record: the export is refused with status 1 and nothing is written; in a
// batch that capture fails with the reason and the others are converted. With
// --date, or --relative for the formats whose relative times need no day, it converts.
TEST_F(RecordingDayTest, FileTimeThatGivesNoDay)
{
    struct Case {
        const char* label;
        std::int64_t fileTime;
        std::uint32_t clock;
        std::string shown;
    };
    const Case cases[] = {
        {"the first seconds of 1970", 5, clockAt(0, 0), "1970-01-01 00:00:05 UTC"},
        {"in 1971, but after the clock of a recording begun in 1970", utc(1970, 12, 31, 22, 30),
         clockAt(13, 7, 5), "1970-12-31 22:30:00 UTC"},
        {"in 1971, less a clock of two and a half days", utc(1971, 1, 2, 12, 0), clockAt(60, 0),
         "1971-01-02 12:00:00 UTC"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        for (const char* output : {"f.log", "f.asc", "f.pcapng", "f.csv"}) {
            fs::remove(path(output));
        }
        writeFile(path("f.DT"), captureOf(frameAt(each.clock)));
        setWriteTime("f.DT", each.fileTime);
        const std::string refusal = "Cannot tell the day from the file time of \"f.DT\"\n  Reason: it is " +
                                    each.shown + ", which gives no day from 1971 to 2999; give --date";
        for (const char* suffix : {".log", ".asc", ".pcapng", ".csv"}) {
            const ProgramRun run = exporter({"f", std::string("f") + suffix});
            EXPECT_EQ(run.status, 1) << suffix;
            EXPECT_EQ(run.standardError, names("f.DT", std::string("f") + suffix) + refusal + " or --relative\n")
                << suffix;
            EXPECT_FALSE(exists(std::string("f") + suffix)) << suffix;
        }
        // The .asc header shows the date even with --relative.
        const ProgramRun relativeAsc = exporter({"--relative", "f", "f.asc"});
        EXPECT_EQ(relativeAsc.status, 1);
        EXPECT_EQ(relativeAsc.standardError, names("f.DT", "f.asc") + refusal + "\n");
        EXPECT_EQ(exporter({"--relative", "f", "f.log"}).status, 0);
        EXPECT_EQ(textOf("f.log").substr(0, 19), "(0000000000.000000)");
        EXPECT_EQ(exporter({"--date", "2026-12-11", "f", "f.asc"}).status, 0);
        // The report shows the clock alone.
        EXPECT_EQ(exporter({"f", "f.txt"}).status, 0);

        writeFile(path("good.DT"), captureOf(frameAt(clockAt(13, 7, 5))));
        setWriteTime("good.DT", kDayStart + 20 * 3600);
        fs::remove(path("f.log"));
        const ProgramRun batch = exporter({"--to", "log", "f", "good"});
        EXPECT_EQ(batch.status, 2);
        EXPECT_EQ(linesOf(batch.standardError),
                  (std::vector<std::string>{
                      "\"f.DT\" -> \"f.log\": Cannot tell the day from the file time of \"f.DT\"; Reason: it is " +
                          each.shown + ", which gives no day from 1971 to 2999; give --date or --relative",
                      "\"good.DT\" -> \"good.log\": Exported 1 CAN frame and 0 overruns; skipped 0 LIN frames, 0 "
                      "input records, 0 records of unknown kind and 0 records cut short"}));
        EXPECT_FALSE(exists("f.log"));
        EXPECT_EQ(textOf("good.log").substr(0, 19), logTime(kDayStart + 13 * 3600 + 7 * 60 + 5));
    }
}

// The day search looks back from the capture's end past any number of records
// without a time, a buffer (1 MiB of slots) at a time: a frame at 23:00 with
// more than a buffer of overruns after it, in a file last written at 00:30 the
// next day, was recorded on the day before the file's. Each overrun takes that
// frame's time.
TEST_F(RecordingDayTest, LastTimedRecordFoundBehindOverruns)
{
    constexpr std::size_t kSlotsPerMebibyte = (1u << 20) / 32;
    // A CAN FD frame of 64 bytes (three slots) whose head lies in one buffer and the rest in the next.
    const Bytes fdFrame = fdRecord(clockAt(23, 0), 0x123, false, 15, 64);
    struct Case {
        const char* label;
        Bytes frame;
        std::size_t overrunsAfter;
    };
    const Case cases[] = {
        {"no overrun after it", frameAt(clockAt(23, 0)), 0},
        {"a buffer and a half of overruns", frameAt(clockAt(23, 0)), kSlotsPerMebibyte * 3 / 2},
        {"more than two buffers of overruns", frameAt(clockAt(23, 0)), kSlotsPerMebibyte * 2 + 5},
        {"its continuation slots in the last buffer", fdFrame, kSlotsPerMebibyte - 2},
        {"its last slot the last of the buffer before the last", fdFrame, kSlotsPerMebibyte},
    };
    const std::string frameTime = logTime(kDayStart + 23 * 3600);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        writeFile(path("f.DT"), captureOf(joined({each.frame, overruns(each.overrunsAfter)})));
        setWriteTime("f.DT", kDayStart + 86'400 + 30 * 60);
        const std::vector<std::string> lines = logLines({});
        ASSERT_EQ(lines.size(), 1 + each.overrunsAfter);
        EXPECT_EQ(lines.front().substr(0, 19), frameTime);
        EXPECT_EQ(lines.back().substr(0, 19), frameTime);
        EXPECT_EQ(lines, logLines({"--date", "2026-12-11"}));
    }
}

// A capture without a timed record (only overruns, or no record at all) takes
// the day of its file's time; the console says so, and its overruns are put at
// that day's midnight.
TEST_F(RecordingDayTest, CaptureWithoutTimedRecord)
{
    struct Case {
        const char* label;
        Bytes slots;
        std::string exported;
    };
    const Case cases[] = {
        {"only overruns", overruns(3),
         "Exported 0 CAN frames and 3 overruns; skipped 0 LIN frames, 0 input records, 0 records of unknown kind and "
         "0 records cut short"},
        {"no record", Bytes{},
         "Exported 0 CAN frames and 0 overruns; skipped 0 LIN frames, 0 input records, 0 records of unknown kind and "
         "0 records cut short"},
    };
    const std::string note =
        "No timed record in \"f.DT\": the day is that of the file time, and the records are put at its midnight";
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        writeFile(path("f.DT"), captureOf(each.slots));
        setWriteTime("f.DT", kDayStart + 15 * 3600);
        const ProgramRun run = exporter({"f", "f.log"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, names("f.DT", "f.log") + note + "\n" + each.exported + "\n");
        for (const std::string& line : linesOf(textOf("f.log"))) {
            EXPECT_EQ(line.substr(0, 19), logTime(kDayStart));
        }
        EXPECT_EQ(linesOf(textOf("f.log")).size(), each.slots.size() / 32);

        const ProgramRun batch = exporter({"--to", "log", "f"});
        EXPECT_EQ(batch.status, 0);
        EXPECT_EQ(batch.standardError, "\"f.DT\" -> \"f.log\": " + note + "; " + each.exported + "\n");
        // With --date the day is given: nothing to say.
        const ProgramRun dated = exporter({"--date", "2026-12-11", "f", "g.log"});
        EXPECT_EQ(dated.standardError, names("f.DT", "g.log") + each.exported + "\n");
        EXPECT_EQ(textOf("g.log"), textOf("f.log"));
    }
}

// When the file's time dates the records, the console says which day and how
// to choose another; not when --date gave it or nothing is dated.
TEST_F(RecordingDayTest, TheDayFromTheFileTimeIsSaid)
{
    writeFile(path("f.DT"), captureOf(frameAt(clockAt(23, 30))));
    setWriteTime("f.DT", kDayStart + 86'400 + 600);  // 2026-12-12 00:10 in the zone
    const std::string dated = "Dated 2026-12-11, the latest day on which the last record's clock 23:30:00 is not "
                              "after the file's time 2026-12-12 00:10:00; give --date YYYY-MM-DD for another day";
    struct Case {
        std::vector<std::string> arguments;
        bool said;
    };
    const Case cases[] = {
        {{"f", "f.log"}, true},
        {{"f", "f.asc"}, true},
        {{"--format", "csv", "f", "-"}, true},
        {{"--date", "2026-12-11", "f", "f.log"}, false},
        {{"--relative", "f", "f.log"}, false},
        {{"f", "f.txt"}, false},
        {{"--to", "log", "f"}, false},  // a batch keeps one line per capture
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.arguments[each.arguments.size() - 2] + " " + each.arguments.back());
        const ProgramRun run = exporter(each.arguments);
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(run.standardError.find(dated) != std::string::npos, each.said) << run.standardError;
    }
}

}  // namespace
}  // namespace morvatix::testing
