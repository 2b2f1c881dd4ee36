// The analysis outputs of morvatix-export: the CSV read back by pandas and
// checked against the report, the .log and tshark; selection against
// filtering the whole CSV; statistics of a capture whose counts and periods
// are known.
#include "capture_writer.h"
#include "folder_test.h"
#include "sample_capture.h"
#include "sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include <fstream>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace morvatix::testing {
namespace {

const std::string kZone = "TZ=XYZ-3 ";
const std::string kDay = "2026-12-11";
constexpr std::int64_t kDayStart = 1'796'947'200 - 3 * 3600;  // 2026-12-11 00:00 in that zone

std::vector<std::string> fieldsOf(const std::string& row)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma = row.find(','); comma != std::string::npos; comma = row.find(',', start)) {
        fields.push_back(row.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(row.substr(start));
    return fields;
}

// The sample capture with a record cut short at its end: every kind of record.
Bytes everyKind()
{
    SampleCapture sample = sampleCapture();
    SlotFields cut = inputSlot(472'251'230 + 2000);
    cut.recordKind = 1;
    cut.dataLength = 20;  // two slots, of which one is there
    const Bytes head = slotBytes(cut);
    sample.slots.insert(sample.slots.end(), head.begin(), head.end());
    return captureBytes({settingsChunk(sample.settings), monitorChunk(sample.slots)});
}

class AnalysisTest : public FolderTest {
protected:
    ProgramRun exporter(std::vector<std::string> arguments)
    {
        return runIn(kZone + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"),
                     std::move(arguments));
    }

};

// The report's record lines by kind, told apart by their columns.
std::map<std::string, int> reportLinesByKind(const std::string& report)
{
    std::map<std::string, int> kinds;
    const std::vector<std::string> lines = linesOf(report);
    for (std::size_t index = 10; index < lines.size(); ++index) {
        const std::string& line = lines[index];
        const std::string type = line.size() > 31 ? line.substr(24, 6) : "";
        const char* kind = line.find("== Overrun ==") != std::string::npos            ? "overrun"
                           : line.find("== Unknown record kind") != std::string::npos ? "unknown"
                           : line.substr(14, 54) == std::string(54, ' ')              ? "input"
                           : type == " Data " || type == " Remot" || type == " FData" ? "can"
                                                                                      : "lin";
        ++kinds[kind];
    }
    return kinds;
}

// The CSV read by pandas gives every record of every kind: as many rows of
// each kind as the report has lines, the .log's CAN frames, tshark's LIN
// frames of the pcapng, and the report's input values.
TEST_F(AnalysisTest, PandasReadsWhatTheOtherReadersRead)
{
    if (!haveCommand("/usr/bin/python3 -c 'import pandas'")) {
        GTEST_SKIP() << "pandas (Debian package python3-pandas) is not installed";
    }
    writeFile(path("f.DT"), everyKind());
    for (const std::string output : {"f.csv", "f.log", "f.pcapng", "f.txt"}) {
        const ProgramRun run =
            exporter(output == "f.txt" ? std::vector<std::string>{"f", output}
                                       : std::vector<std::string>{"--date", kDay, "f", output});
        ASSERT_EQ(run.status, 0) << run.standardError;
    }
    const std::vector<std::string> read = linesOf(tool(kZone + "/usr/bin/python3 " +
        shellQuote(std::string(MORVATIX_SOURCE_DIR) + "/tests/cli/read_csv_with_pandas.py") + " f.csv"));
    std::map<std::string, int> rowsByKind;
    std::vector<std::string> can;
    std::vector<std::string> lin;
    std::vector<std::string> inputs;
    for (const std::string& line : read) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "kind") {
            std::string kind;
            int count = 0;
            words >> kind >> count;
            rowsByKind[kind] = count;
        } else {
            (first == "can" ? can : first == "lin" ? lin : inputs).push_back(line.substr(first.size() + 1));
        }
    }

    // Rows of each kind: as many as the report's lines, and the record cut short.
    std::map<std::string, int> expected = reportLinesByKind(textOf("f.txt"));
    expected["cut_short"] = 1;
    ++expected["can"];  // the CAN record cut short has a row, and no report line
    EXPECT_EQ(rowsByKind, expected);

    // CAN rows: the .log's frames, time included; overruns are error frames there.
    std::vector<std::string> logFrames;
    for (const std::string& line : linesOf(textOf("f.log"))) {
        if (line.find(" can0 20000084#") == std::string::npos) {
            logFrames.push_back(line);
        }
    }
    EXPECT_EQ(can, logFrames);

    // LIN rows: tshark's LIN frames, error bits and checksum type included.
    if (haveCommand("command -v tshark")) {
        const std::vector<std::string> fromTshark = linesOf(
            // Diagnostic frames (0x3C) are handed on to ISO 15765 unless it is off: the payload is wanted whole.
            tool("tshark -r f.pcapng -Y lin --disable-protocol iso15765 -T fields -E separator=/s -E occurrence=f "
                 "-e frame.time_epoch "
                 "-e lin.protected_id -e lin.checksum -e lin.checksum_type -e lin.errors -e data.data 2>/dev/null"));
        std::vector<std::string> expectedLin;
        for (const std::string& line : fromTshark) {
            // tshark gives nanoseconds; the CSV has microseconds.
            const std::size_t space = line.find(' ');
            std::string text = line.substr(0, space - 3) + line.substr(space);
            if (text.back() == ' ') {
                text.pop_back();
            }
            expectedLin.push_back(text);
        }
        for (std::string& line : lin) {
            if (line.back() == ' ') {
                line.pop_back();
            }
        }
        EXPECT_EQ(lin, expectedLin);
    }

    // Input values: what the report shows.
    std::vector<std::string> reportInputs;
    const std::vector<std::string> reportLines = linesOf(textOf("f.txt"));
    for (std::size_t index = 10; index < reportLines.size(); ++index) {
        const std::string& line = reportLines[index];
        if (line.substr(14, 54) == std::string(54, ' ')) {
            std::istringstream values(line.substr(68));
            std::string in1, in2, in3, in4;
            values >> in1 >> in2 >> in3 >> in4;
            reportInputs.push_back(in1 + " " + in2 + " " + in3 + " " + in4);
        }
    }
    EXPECT_EQ(inputs, reportInputs);
}

// Each selection keeps exactly the rows that filtering the whole CSV keeps,
// writes them byte for byte as the whole export does, and counts the rest.
TEST_F(AnalysisTest, SelectionKeepsWhatAFilterKeeps)
{
    writeFile(path("f.DT"), everyKind());
    ASSERT_EQ(exporter({"--date", kDay, "f", "all.csv"}).status, 0);
    const std::vector<std::string> all = linesOf(textOf("all.csv"));
    ASSERT_GT(all.size(), 15u);
    const double first = kDayStart + 13 * 3600 + 7 * 60 + 5.118;  // the first record: 13:07:05.118
    using Row = std::vector<std::string>;
    // Columns: 0 time, 3 kind, 4 port, 6 identifier, 39 cut_short.
    const auto identifier = [](const Row& row) {
        return row[6].empty() ? -1L : std::stol(row[6], nullptr, 16);
    };
    const auto seconds = [](const Row& row) { return row[0].empty() ? -1.0 : std::stod(row[0]); };
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::function<bool(const Row&)> kept;
    };
    const Case cases[] = {
        {"identifiers", {"--ids", "123,7e8"},
         [&](const Row& row) { return identifier(row) == 0x123 || identifier(row) == 0x7E8; }},
        {"a range, LIN identifiers too", {"--ids=10-7FF"},
         [&](const Row& row) { return identifier(row) >= 0x10 && identifier(row) <= 0x7FF ; }},
        {"the LIN port", {"--ports", "lin"}, [](const Row& row) { return row[4] == "lin" ; }},
        {"the CAN port: frames and overruns", {"--ports=can"},
         [](const Row& row) { return row[4] == "can" ; }},
        {"a clock window", {"--from", "13:07:05.130", "--until", "13:07:05.200"},
         [&](const Row& row) {
             const double time = seconds(row) - kDayStart;
             return time > 47225.1299 && time < 47225.2009;
         }},
        {"seconds after the first record", {"--from", "+0.05"},
         [&](const Row& row) { return seconds(row) >= first + 0.0499; }},
        {"ports, identifiers and time at once", {"--ports", "can", "--ids", "100-7FF", "--until", "+0.012"},
         [&](const Row& row) {
             return row[3] == "can" && identifier(row) >= 0x100 && identifier(row) <= 0x7FF &&
                    seconds(row) <= first + 0.0121;
         }},
        {"nothing", {"--ids", "1FFFFFFF"}, [](const Row&) { return false; }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        std::vector<std::string> arguments = {"--date", kDay, "--format", "csv"};
        arguments.insert(arguments.end(), each.options.begin(), each.options.end());
        arguments.insert(arguments.end(), {"f", "-"});
        const ProgramRun run = exporter(arguments);
        ASSERT_EQ(run.status, 0) << run.standardError;
        std::vector<std::string> expected = {all[0]};
        for (std::size_t index = 1; index < all.size(); ++index) {
            // A record cut short is no whole record to select: it is always there.
            const Row row = fieldsOf(all[index]);
            if (row[39] == "1" || each.kept(row)) {
                expected.push_back(all[index]);
            }
        }
        EXPECT_EQ(linesOf(run.standardOutput), expected);
        const std::size_t left = all.size() - expected.size();
        const std::string closing = linesOf(run.standardError).back();
        EXPECT_EQ(closing.substr(closing.rfind("; ") + 2),
                  std::to_string(left) + (left == 1 ? " record" : " records") + " not selected");
    }
}

// Statistics of a capture whose counts, periods, lengths and load are known.
TEST_F(AnalysisTest, StatisticsOfAKnownCapture)
{
    SettingsValues settings = sampleSettings();
    setCanBaudRate(settings, 500'000);
    setLinBaudRate(settings, 192'000);  // 19,200 bit/s
    const std::uint32_t start = 36'000'000;  // 01:00:00.000
    Bytes slots;
    auto add = [&slots](const SlotFields& slot) {
        const Bytes record = recordBytes(slot);
        slots.insert(slots.end(), record.begin(), record.end());
    };
    // 0x100 every 10 ms, five times, 8 bytes; 0x200 at 0, 15 and 40 ms with 4 and 2 bytes.
    for (std::uint32_t index = 0; index < 5; ++index) {
        add(withData(canSlot(start + 100 * index, 0x100, false, 8), {1, 2, 3, 4, 5, 6, 7, 8}));
    }
    add(withData(canSlot(start + 5, 0x200, false, 4), {1, 2, 3, 4}));
    add(withData(canSlot(start + 155, 0x200, false, 4), {1, 2, 3, 4}));
    add(withData(canSlot(start + 405, 0x200, false, 2), {1, 2}));
    // An extended identifier of the same value as a standard one is another frame; a clock that goes back gives
    // no period.
    add(withData(canSlot(start + 50, 0x100, true, 1), {9}));
    add(withData(canSlot(start + 300, 0x300, false, 1), {9}));
    add(withData(canSlot(start + 200, 0x300, false, 1), {9}));
    // LIN 0x10 every 50 ms, three times, two bytes and a checksum; the last with a parity error.
    for (std::uint32_t index = 0; index < 3; ++index) {
        add(withData(linSlot(start + 500 * index, 0x50, 0x55, 0x5A,
                             kLinHeader | kChecksumPresent | (index == 2 ? 1u << 12 : 0u)),
                     {0x12, 0x34}));
    }
    add(overrunSlot());
    add(inputSlot(start + 2000));
    writeFile(path("k.DT"), captureBytes({settingsChunk(settings), monitorChunk(slots)}));

    const ProgramRun run = exporter({"--stats", "k", "k.csv"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(linesOf(run.standardError).back(),
              "Counted 11 CAN frames, 3 LIN frames, 1 overrun, 1 input record, 0 records of unknown kind and 0 "
              "records cut short; skipped nothing");
    // CAN bits with their stuff bits (each frame's count is checked bit by bit in the frames' tests): 0x100
    // 5 x 122, 0x200 2 x 86 + 67, the extended 0x100 82, 0x300 2 x 57: 1,045 bits in one second of 500,000:
    // 0.21 %. LIN: 3 x (34 + 10 x 3) = 192 bits of 19,200: 1.00 %. 0x200's periods are 15 and 25 ms: a
    // deviation of 7.071, the 99th percentile 15 + 0.99 x 10, the median 20.
    const std::vector<std::string> rows = {
        "port,identifier,frames,first,last,period_min_ms,period_mean_ms,period_max_ms,lengths,"
        "frames_with_findings,busiest_second_load_percent,mean_load_percent,overruns,records_skipped,"
        "records_not_selected,period_std_ms,period_p99_ms,nominal_ms,missing,late,bits,message",
        "can,0x100,5,01:00:00.000,01:00:00.040,10.0,10.0,10.0,8,0,,,,,,0.000,10.000,10.000,0,0,610,",
        "can,0x200,3,01:00:00.000,01:00:00.040,15.0,20.0,25.0,2 4,0,,,,,,7.071,24.900,20.000,0,0,239,",
        "can,0x300,2,01:00:00.030,01:00:00.020,,,,1,0,,,,,,,,,,,114,",
        "can,0x00000100,1,01:00:00.005,01:00:00.005,,,,1,0,,,,,,,,,,,82,",
        "lin,0x10,3,01:00:00.000,01:00:00.100,50.0,50.0,50.0,2,1,,,,,,0.000,50.000,50.000,0,0,192,",
        "can,all,11,01:00:00.000,01:00:00.020,,,,,0,0.21,0.21,,,,,,,,,1045,",
        "lin,all,3,01:00:00.000,01:00:00.100,,,,,1,1.00,1.00,,,,,,,,,192,",
        "capture,all,14,,,,,,,,,,1,1,0,,,,,,1237,",
    };
    EXPECT_EQ(linesOf(textOf("k.csv")), rows);

    // With descriptions each identifier's row names its message; the extended 0x100 is another identifier.
    std::ofstream(path("k.dbc"), std::ios::binary) << "BO_ 256 Alpha: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
                                                     "BO_ 2147484416 Beta: 8 ECU\n";
    std::ofstream(path("k.ldf"), std::ios::binary) << "LIN_description_file;\nSignals {\n  L: 8, 0, M, S;\n}\n"
                                                     "Frames {\n  Lin10: 0x10, M, 2 {\n    L, 0;\n  }\n}\n";
    const ProgramRun named = exporter({"--stats", "--dbc", "k.dbc", "--ldf", "k.ldf", "k", "named.csv"});
    ASSERT_EQ(named.status, 0) << named.standardError;
    std::vector<std::string> namedRows = rows;
    namedRows[1] += "Alpha";
    namedRows[5] += "Lin10";
    EXPECT_EQ(linesOf(textOf("named.csv")), namedRows);

    // The same rows as a table on standard output, and a selection applies: the summaries say they count
    // what it kept.
    const ProgramRun table = exporter({"--stats", "--ports", "lin", "k"});
    ASSERT_EQ(table.status, 0);
    const std::vector<std::string> tableRows = linesOf(table.standardOutput);
    ASSERT_EQ(tableRows.size(), 4u) << table.standardOutput;
    EXPECT_EQ(tableRows[1].substr(0, 31), "lin     0x10       3         01");
    // The capture: 3 frames kept; the 11 CAN frames, the overrun (a CAN port record) and the input record
    // (of no port) not selected.
    std::istringstream capture(tableRows[3]);
    std::vector<std::string> words;
    for (std::string word; capture >> word;) {
        words.push_back(word);
    }
    EXPECT_EQ(tableRows[2].substr(0, 16), "lin     selected");
    EXPECT_EQ(words, (std::vector<std::string>{"capture", "selected", "3", "-", "-", "-", "-", "-", "-", "-", "-", "-", "0",
                                               "0", "13", "-", "-", "-", "-", "-", "192", "-"}));
}

// Periods against a nominal one: the median of the periods, or the cycle time a description gives; loads of
// a second whose frames stand apart, and of a LIN rate under 10 bit/s.
TEST_F(AnalysisTest, StatisticsOfPeriodsAndLoads)
{
    SettingsValues settings = sampleSettings();
    setCanBaudRate(settings, 10'000);
    setLinBaudRate(settings, 96);  // 9.6 bit/s
    const std::uint32_t start = 36'000'000 + 50'000;  // 01:00:05.000
    Bytes slots;
    auto add = [&slots](const SlotFields& slot) {
        const Bytes record = recordBytes(slot);
        slots.insert(slots.end(), record.begin(), record.end());
    };
    // 0x100 (122 bits each) at 0, 10, 20, 50, 61, 75 and 91 ms: periods 10, 10, 30, 11, 14 and 16 ms.
    for (const std::uint32_t milliseconds : {0u, 10u, 20u, 50u, 61u, 75u, 91u}) {
        add(withData(canSlot(start + 10 * milliseconds, 0x100, false, 8), {1, 2, 3, 4, 5, 6, 7, 8}));
    }
    // 0x300 (126 bits each) in second 5, then second 4, then second 5 again: second 5 holds 7 x 122 + 2 x 126.
    add(withData(canSlot(start + 9'500, 0x300, false, 8), {0, 0, 0, 0, 0, 0, 0, 0}));
    add(withData(canSlot(start - 10'000, 0x300, false, 8), {0, 0, 0, 0, 0, 0, 0, 0}));
    add(withData(canSlot(start + 9'600, 0x300, false, 8), {0, 0, 0, 0, 0, 0, 0, 0}));
    // One LIN frame of 64 bits in a second of 9.6 bit/s.
    add(withData(linSlot(start, 0x50, 0x55, 0x5A, kLinHeader | kChecksumPresent), {0x12, 0x34}));
    writeFile(path("p.DT"), captureBytes({settingsChunk(settings), monitorChunk(slots)}));

    // The median of 10, 10, 11, 14, 16, 30 is 12.5: 30 ms misses round(2.4) - 1 = 1 frame and is the one
    // longer than 18.75. The sample deviation is 7.653; the 99th percentile 16 + 0.95 x (30 - 16).
    const ProgramRun run = exporter({"--stats", "p", "p.csv"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::vector<std::string> rows = linesOf(textOf("p.csv"));
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[1], "can,0x100,7,01:00:05.000,01:00:05.091,10.0,15.2,30.0,8,0,,,,,,7.653,29.300,12.500,1,1,854,");
    // 1,106 bits of 10,000 in second 5; all 1,232 over the span from the first frame to the last in capture
    // order, 0.96 s, rounded to one second.
    EXPECT_EQ(rows[4], "can,all,10,01:00:05.000,01:00:05.960,,,,,0,11.06,12.32,,,,,,,,,1232,");
    // 64 bits of 9.6 bit/s.
    EXPECT_EQ(rows[5], "lin,all,1,01:00:05.000,01:00:05.000,,,,,0,666.67,666.67,,,,,,,,,64,");

    // The load series in half seconds: the second 0x300 frame went back to 01:00:04.000, and the half second
    // after it holds no frame. Loads over 5,000 CAN bits and 4.8 LIN bits a half second.
    const ProgramRun series = exporter({"--stats", "--series", "p-load.csv", "--interval", "0.5", "p"});
    ASSERT_EQ(series.status, 0) << series.standardError;
    const std::vector<std::string> seriesRows = linesOf(textOf("p-load.csv"));
    EXPECT_EQ(seriesRows, (std::vector<std::string>{
                              "port,start,frames,bits,load_percent",
                              "can,01:00:04.000,1,126,2.52",
                              "can,01:00:04.500,0,0,0.00",
                              "can,01:00:05.000,7,854,17.08",
                              "can,01:00:05.500,2,252,5.04",
                              "lin,01:00:05.000,1,64,1333.33",
                          }));
    // Its sums are the statistics' port rows, whatever the interval.
    for (const char* interval : {"0.0001", "0.3", "1", "86400"}) {
        const ProgramRun each = exporter({"--stats", "--series", "sums.csv", "--interval", interval, "p", "sums-stats.csv"});
        ASSERT_EQ(each.status, 0) << each.standardError;
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> sums;
        const std::vector<std::string> lines = linesOf(textOf("sums.csv"));
        std::set<std::string> starts;  // of each port's rows: none twice, however short the interval
        for (std::size_t index = 1; index < lines.size(); ++index) {
            const std::vector<std::string> fields = fieldsOf(lines[index]);
            sums[fields[0]].first += std::stoull(fields[2]);
            sums[fields[0]].second += std::stoull(fields[3]);
            EXPECT_TRUE(starts.insert(fields[0] + fields[1]).second) << interval << " " << lines[index];
        }
        const std::vector<std::string> stats = linesOf(textOf("sums-stats.csv"));
        for (const std::string& row : stats) {
            const std::vector<std::string> fields = fieldsOf(row);
            if (fields[1] == "all" && fields[0] != "capture") {
                EXPECT_EQ(std::to_string(sums[fields[0]].first), fields[2]) << interval << " " << fields[0];
                EXPECT_EQ(std::to_string(sums[fields[0]].second), fields[20]) << interval << " " << fields[0];
            }
        }
        EXPECT_EQ(sums.size(), 2u) << interval;
    }

#ifndef _WIN32
    // A series that cannot be written takes the statistics with it, and the failure names the series.
    std::filesystem::create_symlink("/dev/full", path("full.csv"));
    const ProgramRun full = exporter({"--stats", "--series", "full.csv", "p", "kept.csv"});
    EXPECT_EQ(full.status, 2);
    EXPECT_NE(full.standardError.find("Cannot write file \"full.csv\""), std::string::npos) << full.standardError;
    EXPECT_FALSE(std::filesystem::exists(path("kept.csv")));
#endif

    // A cycle time of 10 ms: 30 ms misses 2, 16 ms (round(1.6) - 1) misses 1; 30 and 16 are late.
    std::ofstream(path("p.dbc"), std::ios::binary)
        << "BO_ 256 Alpha: 8 ECU\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
           "BA_DEF_ BO_ \"GenMsgCycleTime\" INT 0 65535;\nBA_ \"GenMsgCycleTime\" BO_ 256 10;\n";
    const ProgramRun named = exporter({"--stats", "--dbc", "p.dbc", "p", "named.csv"});
    ASSERT_EQ(named.status, 0) << named.standardError;
    const std::vector<std::string> namedRows = linesOf(textOf("named.csv"));
    ASSERT_EQ(namedRows.size(), 7u);
    EXPECT_EQ(namedRows[1],
              "can,0x100,7,01:00:05.000,01:00:05.091,10.0,15.2,30.0,8,0,,,,,,7.653,29.300,10.000,3,2,854,Alpha");
}

// A recording split into captures counts as the one capture that holds all its records, whatever order the
// captures are named in: periods run across the files.
TEST_F(AnalysisTest, StatisticsOfSeveralCapturesOfOneRecording)
{
    SettingsValues settings = sampleSettings();
    setCanBaudRate(settings, 10'000);
    const std::uint32_t start = 36'000'000;
    auto record = [](std::uint32_t time, std::uint32_t identifier) {
        return recordBytes(withData(canSlot(time, identifier, false, 2), {1, 2}));
    };
    // 0x100 at 0, 10 and 20 ms, then 45 and 55 ms in the second file; 0x200 once in each.
    const Bytes first = joined({record(start, 0x100), record(start + 100, 0x100), record(start + 150, 0x200),
                                record(start + 200, 0x100), slotBytes(overrunSlot())});
    const Bytes second = joined({record(start + 450, 0x100), record(start + 500, 0x200), record(start + 550, 0x100),
                                 recordBytes(inputSlot(start + 560))});
    writeFile(path("part1.DT"), captureBytes({settingsChunk(settings), monitorChunk(first)}));
    writeFile(path("part2.DT"), captureBytes({settingsChunk(settings), monitorChunk(second)}));
    writeFile(path("whole.DT"), captureBytes({settingsChunk(settings), monitorChunk(joined({first, second}))}));

    const ProgramRun whole = exporter({"--stats", "--series", "whole-load.csv", "--interval", "0.01", "whole",
                                       "whole.csv"});
    ASSERT_EQ(whole.status, 0) << whole.standardError;
    const ProgramRun split = exporter({"--stats", "--series", "split-load.csv", "--interval", "0.01", "part2",
                                       "part1", "split.csv"});
    ASSERT_EQ(split.status, 0) << split.standardError;
    EXPECT_EQ(linesOf(split.standardError),
              (std::vector<std::string>{"  From: \"part2.DT\"", "  From: \"part1.DT\"", "  To  : \"split.csv\"",
                                        linesOf(whole.standardError).back()}));
    EXPECT_EQ(textOf("split.csv"), textOf("whole.csv"));
    EXPECT_EQ(textOf("split-load.csv"), textOf("whole-load.csv"));
    // The period from 20 to 45 ms crosses the files: 10, 10, 25, 10.
    const std::vector<std::string> rows = linesOf(textOf("split.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, 55), "can,0x100,5,01:00:00.000,01:00:00.055,10.0,13.8,25.0,2,");
    EXPECT_EQ(rows.back(), "capture,all,7,,,,,,,,,,1,1,0,,,,,,469,");

    // Standard output when the last name is not a CSV file: every name a capture.
    const ProgramRun shown = exporter({"--stats", "part1", "part2"});
    ASSERT_EQ(shown.status, 0) << shown.standardError;
    EXPECT_EQ(linesOf(shown.standardOutput).size(), 5u) << shown.standardOutput;

    // A capture named twice, also as itself without its extension, would count its records twice: refused.
    const ProgramRun twice = exporter({"--stats", "part1", "part2", "part1.DT", "twice.csv"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(linesOf(twice.standardError).back(),
              "  Reason: it is the same file as a capture named before it; each is counted once");
    EXPECT_FALSE(std::filesystem::exists(path("twice.csv")));
}

// However many extended identifiers a capture holds, the statistics keep rows
// for the first 16,384 and count the frames of the rest together.
TEST_F(AnalysisTest, StatisticsOfManyIdentifiersStayBounded)
{
    constexpr std::uint32_t kIdentifiers = 16'384 + 2;
    Bytes slots;
    slots.reserve(kIdentifiers * 32);
    for (std::uint32_t index = 0; index < kIdentifiers; ++index) {
        const Bytes slot = slotBytes(canSlot(36'000'000 + index, 0x10000 + index, true, 0));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    writeFile(path("many.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    const ProgramRun run = exporter({"--stats", "many", "-"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::vector<std::string> rows = linesOf(run.standardOutput);
    ASSERT_EQ(rows.size(), 1u + 16'384u + 1u + 2u);
    EXPECT_EQ(rows[16'384].substr(0, 16), "can,0x00013FFF,1");
    EXPECT_EQ(rows[16'385].substr(0, 15), "can,further,2,0");
    EXPECT_EQ(rows[16'386].substr(0, 16), "can,all,16386,01");
    // The further row's periods are kept too: one of a tick (0.1 ms).
    const std::vector<std::string> titles = fieldsOf(rows[0]);
    const std::vector<std::string> further = fieldsOf(rows[16'385]);
    ASSERT_EQ(further.size(), titles.size());
    for (const char* column : {"period_p99_ms", "nominal_ms"}) {
        const auto at = std::find(titles.begin(), titles.end(), column) - titles.begin();
        EXPECT_EQ(further[static_cast<std::size_t>(at)], "0.100") << column;
    }
}

// A load series too long for memory (every 0.1 ms of a whole day) fails as it would on one thread, whichever
// thread counted: "Memory allocation error", and neither file is left.
TEST_F(AnalysisTest, ASeriesTooLongForMemoryFailsCleanly)
{
#ifdef MORVATIX_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    if (windowsProgram()) {
        GTEST_SKIP() << "a runner in front of the program changes what the limit means";
    }
    // Records enough for the count to be shared between threads, from just after midnight to just before.
    Bytes slots;
    constexpr std::uint32_t kFrames = 20'000;
    for (std::uint32_t index = 0; index < kFrames; ++index) {
        const Bytes slot = slotBytes(canSlot(10 + index * (863'999'000 / kFrames), 0x100 + index % 300, false, 0));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    writeFile(path("day.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    const ProgramRun run =
        runIn(kZone + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"),
              {"--stats", "--series", "load.csv", "--interval", "0.0001", "day", "stats.csv"}, "ulimit -v 1048576;");
    EXPECT_EQ(run.status, 2) << run.standardError;
    EXPECT_NE(run.standardError.find("Memory allocation error"), std::string::npos) << run.standardError;
    EXPECT_FALSE(std::filesystem::exists(path("stats.csv")));
    EXPECT_FALSE(std::filesystem::exists(path("load.csv")));
}

}  // namespace
}  // namespace morvatix::testing
