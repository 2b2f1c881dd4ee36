// Faults of the file system and of memory, through the whole program: the
// message, the exit status and what is left on disk.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"
#include "sanitizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;


class FaultTest : public FolderTest {
protected:
    ProgramRun run(const std::string& argument, const std::string& shellPrefix = "")
    {
        return runIn(programCommand(MORVATIX_PROGRAM), {argument}, shellPrefix);
    }

    ProgramRun runExporter(std::vector<std::string> arguments, const std::string& shellPrefix = "")
    {
        return runIn(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), std::move(arguments),
                     shellPrefix);
    }
};

std::vector<std::string> temporaryFilesIn(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find("morvatix-unfinished") != std::string::npos) {
            found.push_back(entry.path().filename().string());
        }
    }
    return found;
}

// An output that stops taking bytes at any point ends in "Cannot write file"
// and status 2, never "Complete". The report keeps under its name what reached
// it, a prefix of the whole report, as the converter always did; an export
// leaves the old file of its name as it was. No temporary file is left.
TEST_F(FaultTest, OutputFailsAtEveryPoint)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "a file size limit is the shell's, not Wine's";
    }
    // Several output buffers' worth of lines, and a capture whose output fits in one.
    writeFile(path("big.DT"), captureOfCanFrames(60'000));
    writeFile(path("small.DT"), captureOfCanFrames(100));
    const std::string report = "txt";
    constexpr long kAtStart = -2;
    struct Point {
        const char* label;
        const char* capture;
        long fromEnd;  // the file stops growing this many bytes before the end; -1: after the first MiB
    };
    const Point points[] = {
        {"the first write", "big", kAtStart},
        {"inside a line of the second buffer", "big", -1},
        {"the last buffer", "big", 1},
        {"the close", "small", 1},
    };
    const Bytes old = {'o', 'l', 'd', '\n'};
    for (const std::string format : {"txt", "log", "asc", "pcapng"}) {
        for (const Point& point : points) {
            SCOPED_TRACE(format + " at " + point.label);
            // The whole output, for the prefix check.
            const std::string capture = point.capture;
            const ProgramRun whole = format == report ? runExporter({"--to", "txt", capture})
                                                      : runExporter({"--date", "2026-12-11", capture, "whole." + format});
            ASSERT_EQ(whole.status, 0) << whole.standardError;
            fs::rename(path(format == report ? capture + ".txt" : "whole." + format), path("whole.bytes"));
            const Bytes wholeBytes = readFile(path("whole.bytes"));
            const std::string output = std::string(point.capture) + "." + format;
            writeFile(path(output), old);
            // The console is a file too: the smallest limit still lets its few lines through.
            const std::size_t limit = point.fromEnd == kAtStart ? 512
                                      : point.fromEnd < 0      ? (1u << 20) + 512
                                                               : (wholeBytes.size() - 1) / 512 * 512;
            const std::string prefix = "ulimit -f " + std::to_string(limit / 512) + ";";
            const ProgramRun run = format == report
                                       ? this->run(point.capture, prefix)
                                       : runExporter({"--date", "2026-12-11", point.capture, output}, prefix);
            const std::string named = names(std::string(point.capture) + ".DT", output) + "Cannot write file \"" +
                                      output + "\"\n" + (format == report ? "" : "  Reason: File too large\n");
            EXPECT_EQ(run.standardError, (format == report ? kBanner : "") + named);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});
            const Bytes written = readFile(path(output));
            if (format != report) {
                EXPECT_EQ(written, old);
                continue;
            }
            EXPECT_EQ(written.size(), limit);
            // The report's first line holds the moment of its conversion.
            const std::size_t from = std::min<std::size_t>(written.size(), 200);
            ASSERT_LE(written.size(), wholeBytes.size());
            EXPECT_TRUE(std::equal(written.begin() + static_cast<std::ptrdiff_t>(from), written.end(),
                                   wholeBytes.begin() + static_cast<std::ptrdiff_t>(from)));
            if (point.fromEnd == -1) {
                EXPECT_NE(written.back(), '\n');  // the cut falls inside a line
            }
        }
    }
}

// A device is written as it is, and a full one fails the export at once or at its close.
TEST_F(FaultTest, FullDeviceAsOutput)
{
    if (!fs::exists("/dev/full") || windowsProgram()) {
        GTEST_SKIP() << "no /dev/full here";
    }
    writeFile(path("big.DT"), captureOfCanFrames(60'000));
    writeFile(path("small.DT"), captureOfCanFrames(100));
    for (const std::string format : {"log", "asc", "pcapng"}) {
        for (const std::string capture : {"big", "small"}) {
            SCOPED_TRACE(format + " of " + capture);
            const ProgramRun run = runExporter({"--format", format, capture, "/dev/full"});
            EXPECT_EQ(run.standardError, names(capture + ".DT", "/dev/full") +
                                             "Cannot write file \"/dev/full\"\n  Reason: No space left on device\n");
            EXPECT_EQ(run.status, 2);
        }
    }
}

// An old output that cannot be replaced (append-only) fails the run at the
// end, never quietly: the old file stays as it was and nothing is left beside it.
TEST_F(FaultTest, OutputThatCannotBeReplaced)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "file attributes are set with chattr";
    }
    writeFile(path("a.DT"), captureOfCanFrames(100));
    writeFile(path("empty.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk({})}));
    const Bytes old = {'o', 'l', 'd', '\n'};
    struct Case {
        const char* output;
        std::vector<std::string> exporterArguments;  // none: morvatix with the capture
        std::string capture;
    };
    const Case cases[] = {
        {"a.txt", {}, "a"},
        {"a.log", {"a", "a.log"}, "a"},
        {"empty.log", {"empty", "empty.log"}, "empty"},  // an export of no frame at all
        {"a.pcapng", {"--to", "pcapng", "a"}, "a"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.output);
        writeFile(path(each.output), old);
        if (std::system(("chattr +a " + shellQuote(path(each.output)) + " 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "this file system has no append-only files";
        }
        const ProgramRun run = each.exporterArguments.empty() ? this->run(each.capture)
                                                              : runExporter(each.exporterArguments);
        std::system(("chattr -a " + shellQuote(path(each.output))).c_str());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.standardError.find("Cannot write file \"" + std::string(each.output) + "\""), std::string::npos)
            << run.standardError;
        EXPECT_EQ(readFile(path(each.output)), old);
        EXPECT_EQ(temporaryFilesIn(folder), std::vector<std::string>{});
    }
}

// Standard output sent into the capture itself is refused before anything is written.
TEST_F(FaultTest, StandardOutputIntoTheCapture)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "the redirection is the POSIX shell's";
    }
    const Bytes capture = captureOfCanFrames(100);
    writeFile(path("a.DT"), capture);
    const ProgramRun run = runExporter({"--format", "log", "a", "-"}, "sh -c '\"$0\" \"$@\" >> a.DT'");
    EXPECT_EQ(run.standardError,
              names("a.DT", "-") + "Cannot create file \"-\"\n  Reason: standard output is the capture itself\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(readFile(path("a.DT")), capture);
}

// /dev/stdout is a link to where standard output goes, here a file: written
// through, never replaced (as root, replacing it would break the system's link).
TEST_F(FaultTest, LinkToStandardOutputIsWrittenThrough)
{
    if (windowsProgram() || !fs::is_symlink("/dev/stdout")) {
        GTEST_SKIP() << "no /dev/stdout link here";
    }
    writeFile(path("a.DT"), captureOfCanFrames(100));
    const ProgramRun file = runExporter({"--date", "2026-12-11", "a", "a.log"});
    ASSERT_EQ(file.status, 0);
    const ProgramRun linked = runExporter({"--date", "2026-12-11", "--format", "log", "a", "/dev/stdout"});
    EXPECT_EQ(linked.status, 0) << linked.standardError;
    EXPECT_EQ(linked.standardOutput, textOf("a.log"));
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
}

TEST_F(FaultTest, ReportThatCannotBeCreated)
{
    writeFile(path("d.DT"), captureOfCanFrames(1));
    fs::create_directory(path("d.txt"));
    ProgramRun run = this->run("d");
    EXPECT_EQ(run.standardError, kBanner + names("d.DT", "d.txt") + "Cannot create file \"d.txt\"\n");
    EXPECT_EQ(run.status, 2);

    if (windowsProgram()) {
        GTEST_SKIP() << "the Windows programs replace a name; they do not follow links";
    }
    // The report's name is a link into a folder that does not exist: the report
    // would go where the link points, which cannot be made; the link stays.
    writeFile(path("m.DT"), captureOfCanFrames(1));
    fs::create_symlink("missing/m.txt", path("m.txt"));
    run = this->run("m");
    EXPECT_EQ(run.standardError, kBanner + names("m.DT", "m.txt") + "Cannot create file \"m.txt\"\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(fs::is_symlink(path("m.txt")));
    EXPECT_FALSE(fs::exists(path("missing")));
}

TEST_F(FaultTest, ClosedConsoleDoesNotStopTheConversion)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "the shell's pipe is not the Windows console";
    }
    writeFile(path("c.DT"), captureOfCanFrames(100));
    // The console is a pipe whose reader is gone before the first message.
    ProgramCall call;
    call.folder = folder;
    call.arguments = {"c"};
    call.shellPrefix = "timeout 10 sh -c '{ sleep 0.3; \"$0\" \"$@\" 2>&1; echo $? > status; } | true'";
    runProgram(programCommand(MORVATIX_PROGRAM), call);
    EXPECT_EQ(readFile(path("status")), (Bytes{'0', '\n'}));
    const Bytes report = readFile(path("c.txt"));
    EXPECT_EQ(static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')), 10u + 100u);
}

TEST_F(FaultTest, MemoryDoesNotGrowWithTheCapture)
{
#ifdef MORVATIX_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    if (std::getenv("MORVATIX_PROGRAM_RUNNER") != nullptr) {
        GTEST_SKIP() << "a runner in front of the program changes what the limit means";
    }
    // 48 MiB of slots, every 64th a record: all of them are read, few lines are written.
    constexpr std::size_t kSlots = 48 * 1024 * 1024 / 32;
    Bytes slots;
    slots.reserve(kSlots * 32);
    for (std::size_t index = 0; index < kSlots; ++index) {
        SlotFields slot = canSlot(static_cast<std::uint32_t>(index), 0x100, false, 8);
        slot.head = index % 64 == 0;
        slot.dataLength = 8;
        const Bytes bytes = slotBytes(slot);
        slots.insert(slots.end(), bytes.begin(), bytes.end());
    }
    writeFile(path("mem.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    const std::uintmax_t captureKiB = fs::file_size(path("mem.DT")) / 1024;

    // From too little address space to start at all, up to enough: every run that
    // starts either says "Memory allocation error" alone and leaves no report, or converts.
    bool memoryErrorSeen = false;
    std::uintmax_t convertedAtKiB = 0;
    for (std::uintmax_t limitKiB = 2048; limitKiB <= captureKiB / 2 && convertedAtKiB == 0; limitKiB += 1024) {
        SCOPED_TRACE("ulimit -v " + std::to_string(limitKiB));
        const ProgramRun run = this->run("mem", "ulimit -v " + std::to_string(limitKiB) + ";");
        if (run.status == 127) {
            continue;  // the loader itself found no room
        }
        if (run.status == 0) {
            convertedAtKiB = limitKiB;
            EXPECT_EQ(run.standardError, kBanner + names("mem.DT", "mem.txt") + "Complete\n");
            const Bytes report = readFile(path("mem.txt"));
            EXPECT_EQ(static_cast<std::size_t>(std::count(report.begin(), report.end(), '\n')), 10 + kSlots / 64);
            break;
        }
        EXPECT_EQ(run.standardError, kBanner + names("mem.DT", "mem.txt") + "Memory allocation error\n");
        EXPECT_EQ(run.status, 2);
        EXPECT_FALSE(fs::exists(path("mem.txt")));
        memoryErrorSeen = true;
    }
    EXPECT_TRUE(memoryErrorSeen) << "no limit made the buffers fail";
    EXPECT_NE(convertedAtKiB, 0u) << "no limit below half the capture's size converted it";
}

}  // namespace
}  // namespace morvatix::testing
