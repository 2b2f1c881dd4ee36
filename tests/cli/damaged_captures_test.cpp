// The captures of real test runs: cut short (salvaged by the exporter, refused
// by morvatix as always), recorded over midnight, and the report written by
// the exporter.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kZone = "TZ=XYZ-3 ";
constexpr std::int64_t kDayStart = 1'796'947'200 - 3 * 3600;  // 2026-12-11 00:00 in that zone

class DamagedCaptureTest : public FolderTest {
protected:
    ProgramRun exporter(std::vector<std::string> arguments)
    {
        return runIn(kZone + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"),
                     std::move(arguments));
    }

};

// 100 CAN frames, each one slot: the .log has one line per record kept.
constexpr std::size_t kFrames = 100;

Bytes framesSlots()
{
    Bytes slots;
    for (std::size_t index = 0; index < kFrames; ++index) {
        const Bytes slot = slotBytes(withData(canSlot(472'251'230 + 10 * static_cast<std::uint32_t>(index),
                                                      0x100 + static_cast<std::uint32_t>(index), false, 2),
                                              {static_cast<std::uint8_t>(index), 0xAB}));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    return slots;
}

// A capture cut short, in each way a cut can fall, gives with --salvage the
// whole records it holds, says so, and ends with status 3; its export is the
// whole capture's, up to the last record kept. Without --salvage it stays a
// data error.
TEST_F(DamagedCaptureTest, SalvageKeepsTheWholeRecords)
{
    const Bytes slots = framesSlots();
    const Bytes whole = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
    const std::size_t slotsStart = whole.size() - slots.size();
    writeFile(path("whole.DT"), whole);
    ASSERT_EQ(exporter({"--date", "2026-12-11", "whole", "whole.log"}).status, 0);
    const std::vector<std::string> wholeLog = linesOf(textOf("whole.log"));
    ASSERT_EQ(wholeLog.size(), kFrames);

    Bytes withTrailer = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots), Chunk{"XTRA", std::nullopt, Bytes(40, 1)}});
    Bytes lying = whole;
    // The MOND chunk says it holds 64 bytes more than there are.
    const std::size_t lengthAt = slotsStart - 4;
    const std::uint32_t claimed = static_cast<std::uint32_t>(slots.size() + 64);
    for (int index = 0; index < 4; ++index) {
        lying[lengthAt + static_cast<std::size_t>(index)] = static_cast<std::uint8_t>(claimed >> (8 * index));
    }
    struct Case {
        const char* label;
        Bytes capture;
        std::size_t kept;
        std::string reason;
    };
    const auto cut = [&](std::size_t size) { return Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)); };
    const std::string at = std::to_string(slotsStart - 8);
    const Case cases[] = {
        {"inside a record", cut(slotsStart + 37 * 32 + 17), 37,
         "chunk at byte " + at + " is longer than the bytes after it (3,200 body bytes, 1,201 left)"},
        {"at a slot border", cut(slotsStart + 60 * 32), 60,
         "chunk at byte " + at + " is longer than the bytes after it (3,200 body bytes, 1,920 left)"},
        {"inside the head of the chunk after it",
         Bytes(withTrailer.begin(), withTrailer.begin() + static_cast<std::ptrdiff_t>(whole.size() + 5)), kFrames,
         "the capture ends 5 bytes into a chunk head at byte " + std::to_string(whole.size()).insert(1, ",")},
        {"a lying chunk length", lying, kFrames,
         "chunk at byte " + at + " is longer than the bytes after it (3,264 body bytes, 3,200 left)"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        writeFile(path("cut.DT"), each.capture);
        fs::remove(path("cut.log"));
        const ProgramRun salvaged = exporter({"--salvage", "--date=2026-12-11", "cut", "cut.log"});
        EXPECT_EQ(salvaged.status, 3);
        EXPECT_EQ(salvaged.standardError,
                  names("cut.DT", "cut.log") + "Salvaged \"cut.DT\": " + each.reason + "; kept " +
                      std::to_string(each.kept) + " whole records\nExported " + std::to_string(each.kept) +
                      " CAN frames and 0 overruns; skipped 0 LIN frames, 0 input records, 0 records of unknown "
                      "kind and 0 records cut short\n");
        const std::vector<std::string> log = linesOf(textOf("cut.log"));
        EXPECT_EQ(log, std::vector<std::string>(wholeLog.begin(), wholeLog.begin() + static_cast<std::ptrdiff_t>(each.kept)));

        // Without --salvage nothing changes: a cut in a chunk's body is a data error, a cut in a chunk head is not seen.
        const ProgramRun plain = exporter({"--date=2026-12-11", "cut", "plain.log"});
        EXPECT_EQ(plain.status, each.reason.find("chunk head") == std::string::npos ? 2 : 0);
    }
    // In a batch the line says it too, and the batch ends with 3; the report is salvaged alike.
    writeFile(path("cut.DT"), cut(slotsStart + 10 * 32));
    const ProgramRun batch = exporter({"--salvage", "--to", "txt", "whole", "cut"});
    EXPECT_EQ(batch.status, 3);
    EXPECT_EQ(linesOf(batch.standardError),
              (std::vector<std::string>{"\"whole.DT\" -> \"whole.txt\": Complete",
                                        "\"cut.DT\" -> \"cut.txt\": Salvaged \"cut.DT\": chunk at byte " + at +
                                            " is longer than the bytes after it (3,200 body bytes, 320 left); kept "
                                            "10 whole records; Complete"}));
    EXPECT_EQ(linesOf(textOf("cut.txt")).size(), 10u + 10u);
}

// A recording over midnight: the clock runs on past 24 hours, and the file was
// last written on the next day. Its records are placed on the day it started.
TEST_F(DamagedCaptureTest, OvernightCaptureTakesTheDayItStarted)
{
    Bytes slots;
    const std::uint32_t beforeMidnight = 863'950'000;  // 23:59:55.0000
    for (std::uint32_t index = 0; index < 21; ++index) {
        const Bytes slot = slotBytes(withData(canSlot(beforeMidnight + 10'000 * index, 0x7E8, false, 1), {0x01}));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    writeFile(path("night.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    setWriteTime("night.DT", kDayStart + 86'400 + 5 * 60);  // 2026-12-12 00:05
    ASSERT_EQ(exporter({"night", "night.log"}).status, 0);
    ASSERT_EQ(exporter({"--date", "2026-12-11", "night", "started.log"}).status, 0);
    EXPECT_EQ(textOf("night.log"), textOf("started.log"));
    const std::vector<std::string> lines = linesOf(textOf("night.log"));
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.front().substr(0, 19), "(" + std::to_string(kDayStart + 86'395) + ".000000)");
    EXPECT_EQ(lines.back().substr(0, 19), "(" + std::to_string(kDayStart + 86'415) + ".000000)");
}

// The report through the exporter: by its name, by --format and to standard
// output, morvatix's bytes (but for the first line, the moment of conversion).
TEST_F(DamagedCaptureTest, ReportByNameAndOnStandardOutput)
{
    writeFile(path("r.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(framesSlots())}));
    ProgramCall call;
    call.folder = folder;
    call.arguments = {"r"};
    ASSERT_EQ(runProgram(programCommand(MORVATIX_PROGRAM), call).status, 0);
    const std::string report = textOf("r.txt");
    const auto withoutFirstLine = [](const std::string& text) { return text.substr(text.find('\n')); };
    fs::rename(path("r.txt"), path("morvatix.txt"));

    const ProgramRun named = exporter({"r", "out.txt"});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.standardError, names("r.DT", "out.txt") + "Complete\n");
    EXPECT_EQ(withoutFirstLine(textOf("out.txt")), withoutFirstLine(report));
    const ProgramRun piped = exporter({"--format=txt", "r", "-"});
    EXPECT_EQ(piped.status, 0);
    // The runner gives back a Windows program's standard output with LF line ends.
    std::string expected = withoutFirstLine(report);
    if (windowsProgram()) {
        std::erase(expected, '\r');
    }
    EXPECT_EQ(withoutFirstLine(piped.standardOutput), expected);
}

// A capture whose file ends in zeros, as a file made longer in advance and never
// filled does (each 8 zero bytes an empty chunk of no kind): every output is the
// one of the capture without them, but for the report's first line, the moment
// of conversion.
TEST_F(DamagedCaptureTest, ZeroTailChangesNoOutput)
{
    const Bytes capture = captureBytes({settingsChunk(sampleSettings()), monitorChunk(framesSlots())});
    writeFile(path("plain.DT"), capture);
    const auto withoutFirstLine = [](const std::string& text) { return text.substr(text.find('\n')); };
    // Sparse: megabytes of empty chunks; and a few stray bytes after the last whole one.
    for (const std::uintmax_t tail : {(std::uintmax_t{3} << 20) + 8 * 1001, std::uintmax_t{8} * 1000 + 5}) {
        SCOPED_TRACE(tail);
        writeFile(path("tail.DT"), capture);
        fs::resize_file(path("tail.DT"), capture.size() + tail);
        for (const char* format : {"log", "csv", "asc", "pcapng", "txt"}) {
            SCOPED_TRACE(format);
            std::vector<std::string> outputs;
            for (const char* name : {"plain", "tail"}) {
                const bool report = std::string(format) == "txt";
                const ProgramRun run = exporter(report ? std::vector<std::string>{"--format", format, name, "-"}
                                                       : std::vector<std::string>{"--date", "2026-12-11", "--format",
                                                                                  format, name, "-"});
                ASSERT_EQ(run.status, 0) << run.standardError;
                outputs.push_back(report ? withoutFirstLine(run.standardOutput) : run.standardOutput);
            }
            EXPECT_EQ(outputs[0], outputs[1]);
            EXPECT_GT(outputs[0].size(), 100u);
        }
        const ProgramRun plain = exporter({"--stats", "plain", "-"});
        const ProgramRun tailed = exporter({"--stats", "tail", "-"});
        EXPECT_EQ(tailed.status, 0);
        EXPECT_EQ(tailed.standardOutput, plain.standardOutput);
    }
}

// .log seconds have ten digits until 2286-11-20, then as many as they need.
TEST_F(DamagedCaptureTest, LogSecondsOfAnyWidth)
{
    writeFile(path("w.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(framesSlots())}));
    const ProgramRun run = exporter({"--date", "2286-11-21", "--format", "log", "w", "-"});
    ASSERT_EQ(run.status, 0);
    // 2286-11-21 00:00 in a zone three hours east of UTC, then 13:07:05.123.
    const std::int64_t day = 10'000'022'400 - 3 * 3600;
    EXPECT_EQ(linesOf(run.standardOutput).front(),
              "(" + std::to_string(day + 47'225) + ".123000) can0 100#00AB");
}

}  // namespace
}  // namespace morvatix::testing
