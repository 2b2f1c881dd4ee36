// Runs that end early leave nothing half-written: a capture that cannot be
// read part-way, a signal in the middle of writing, and two runs at once on one
// output name. Afterwards an output is the old file or the complete new one,
// and no temporary file is left.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

// Written by the tests, never by the programs: recognisable when it survives.
const Bytes kOldOutput = {'o', 'l', 'd', ' ', 'o', 'u', 't', 'p', 'u', 't', '\n'};

// Enough frames for several output buffers: the programs write to the file before they finish.
constexpr std::size_t kFrames = 200'000;

struct Output {
    const char* format;  // "txt": morvatix's report
    const char* name;
};

const Output kOutputs[] = {{"txt", "big.txt"}, {"log", "big.log"}, {"asc", "big.asc"}, {"pcapng", "big.pcapng"}};

class InterruptionTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        writeFile(path("big.DT"), captureOfCanFrames(kFrames));
    }

    // Runs the program that writes `output`, with the faults of `environment` preloaded (POSIX only).
    ProgramRun runFor(const Output& output, const std::string& environment)
    {
        // The sanitizers' own check of the library order does not know the preloaded faults.
        const std::string prefix = environment.empty() ? "timeout 60 "
                                                       : "LD_PRELOAD=" + shellQuote(MORVATIX_FAULT_LIBRARY) +
                                                             " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " +
                                                             environment + " timeout 60 ";
        if (std::string(output.format) == "txt") {
            return runIn(prefix + programCommand(MORVATIX_PROGRAM), {"big"});
        }
        return runIn(prefix + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"),
                     {"--date", "2026-12-11", "big", output.name});
    }
};

// A capture that cannot be read part-way: "Cannot read file", status 2, and the
// old output stays byte for byte, for the report as for every export.
TEST_F(InterruptionTest, ReadFailurePartWay)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "faults are preloaded into POSIX programs only";
    }
    // Read 1 takes the container's first 64 KiB, with every chunk head; from 2 on the slots come, a MiB at a time.
    for (const int failingRead : {1, 2, 3, 5}) {
        for (const Output& output : kOutputs) {
            SCOPED_TRACE(std::string(output.name) + ", read " + std::to_string(failingRead) + " fails");
            writeFile(path(output.name), kOldOutput);
            const ProgramRun run = runFor(output, "MORVATIX_FAULT_READ_FAILS_AT=" + std::to_string(failingRead));
            // Only the exporter says why.
            const bool report = std::string(output.format) == "txt";
            const std::string console = names("big.DT", output.name) + "Cannot read file \"big.DT\"\n" +
                                        (report ? "" : "  Reason: Input/output error\n");
            EXPECT_EQ(run.standardError, (report ? kBanner : "") + console);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(readFile(path(output.name)), kOldOutput);
            EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"big.DT", output.name}));
            fs::remove(path(output.name));
        }
    }
}

// A signal while the output is written ends the run by that signal; the old
// output stays and the temporary file is gone. So does an internal abort.
TEST_F(InterruptionTest, SignalWhileWriting)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "faults are preloaded into POSIX programs only";
    }
    struct Point {
        int signal;
        int write;  // the write at which it comes: the first, or later ones with buffers already written
        bool abort = false;  // the program aborts itself (the signal then is SIGABRT)
    };
    const Point points[] = {
        {SIGINT, 1}, {SIGINT, 3}, {SIGTERM, 2}, {SIGHUP, 4}, {SIGQUIT, 2}, {SIGUSR1, 2}, {SIGABRT, 2}, {SIGSYS, 2},
        {SIGTRAP, 2}, {SIGPWR, 2}, {SIGRTMIN + 2, 2}, {SIGABRT, 2, true}, {SIGABRT, 1, true},
    };
    for (const Point& point : points) {
        for (const Output& output : kOutputs) {
            SCOPED_TRACE(std::string(output.name) + (point.abort ? ", abort, signal " : ", signal ") +
                         std::to_string(point.signal) + " at write " + std::to_string(point.write));
            writeFile(path(output.name), kOldOutput);
            const std::string fault = point.abort ? "MORVATIX_FAULT_ABORT_AT_WRITE=" + std::to_string(point.write)
                                                  : "MORVATIX_FAULT_SIGNAL=" + std::to_string(point.signal) +
                                                        " MORVATIX_FAULT_SIGNAL_AT_WRITE=" + std::to_string(point.write);
            const ProgramRun run = runFor(output, fault);
            EXPECT_EQ(run.status, 128 + point.signal);
            EXPECT_EQ(readFile(path(output.name)), kOldOutput);
            EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"big.DT", output.name}));
            fs::remove(path(output.name));
        }
    }
    // A run without faults through the same preloaded library is whole.
    for (const Output& output : kOutputs) {
        EXPECT_EQ(runFor(output, "MORVATIX_FAULT_READ_FAILS_AT=0").status, 0) << output.name;
        EXPECT_NE(readFile(path(output.name)), kOldOutput);
    }
}

// A signal the caller blocked or ignored when it started the program stays so:
// sent while the output is written, it neither ends nor spoils the run.
TEST_F(InterruptionTest, SignalsTheCallerBlockedOrIgnoredAreLeftAlone)
{
    if (windowsProgram() || !haveCommand("command -v python3")) {
        GTEST_SKIP() << "POSIX signal masks, set by python3";
    }
    const std::string blockTerm = "python3 -c 'import os, signal, sys; signal.pthread_sigmask(signal.SIG_BLOCK, "
                                  "{signal.SIGTERM}); os.execvp(sys.argv[1], sys.argv[1:])' ";
    const std::string fault = "env LD_PRELOAD=" + shellQuote(MORVATIX_FAULT_LIBRARY) +
                              " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 MORVATIX_FAULT_SIGNAL=15"
                              " MORVATIX_FAULT_SIGNAL_AT_WRITE=2 MORVATIX_FAULT_SIGNAL_WAIT=0 ";
    const std::string exporter = programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM");
    ASSERT_EQ(runIn(exporter, {"--date", "2026-12-11", "big", "alone.log"}).status, 0);
    for (const std::string& caller : {blockTerm, std::string("trap '' TERM; ")}) {
        SCOPED_TRACE(caller);
        const ProgramRun run = runIn(caller + fault + exporter, {"--date", "2026-12-11", "big", "big.log"});
        EXPECT_EQ(run.status, 0) << run.standardError;
        EXPECT_EQ(readFile(path("big.log")), readFile(path("alone.log")));
        fs::remove(path("big.log"));
    }
}

// A batch capture that could not be opened for lack of descriptors (which the
// other conversions held) is tried once more, alone, after the others; a
// failure that remains says the system's reason.
TEST_F(InterruptionTest, BatchCaptureShortOfDescriptorsIsTriedAgain)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "faults are preloaded into POSIX programs only";
    }
    const std::string exporter = programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM");
    for (const char* name : {"b1", "b2", "b3"}) {
        writeFile(path(std::string(name) + ".DT"), captureOfCanFrames(50));
    }
    ASSERT_EQ(runIn(exporter, {"--date", "2026-12-11", "b2", "alone.log"}).status, 0);
    struct Case {
        const char* failingOpens;  // one worker opens b1, b2 and b3 in turn; the retry is the fourth open
        int status;
        std::string b2Line;
    };
    const Case cases[] = {
        {"2", 0, "Exported 50 CAN frames"},
        {"2,4", 2, "Cannot open file \"b2.DT\"; Reason: Too many open files"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.failingOpens);
        const std::string fault = "env LD_PRELOAD=" + shellQuote(MORVATIX_FAULT_LIBRARY) +
                                  " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                                  " MORVATIX_FAULT_OPEN_FAILS_AT=" + each.failingOpens + " ";
        const ProgramRun run =
            runIn(fault + exporter, {"--date", "2026-12-11", "--jobs", "1", "--to", "log", "b1", "b2", "b3"});
        EXPECT_EQ(run.status, each.status) << run.standardError;
        const std::vector<std::string> lines = linesOf(run.standardError);
        ASSERT_EQ(lines.size(), 3u) << run.standardError;
        EXPECT_NE(lines[0].find("\"b1.DT\" -> \"b1.log\": Exported 50 CAN frames"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("\"b2.DT\" -> \"b2.log\": " + each.b2Line), std::string::npos) << lines[1];
        EXPECT_NE(lines[2].find("\"b3.DT\" -> \"b3.log\": Exported 50 CAN frames"), std::string::npos) << lines[2];
        EXPECT_EQ(fs::exists(path("b2.log")), each.status == 0);
        if (each.status == 0) {
            EXPECT_EQ(readFile(path("b2.log")), readFile(path("alone.log")));
        }
        for (const char* name : {"b1.log", "b2.log", "b3.log"}) {
            fs::remove(path(name));
        }
    }
}

// Another program puts a new file at the output's name between the exporter's
// first look at the name and its opening of the folder (as a second exporter
// finishing just then does): the name is looked at again, and the export
// replaces the new file whole.
TEST_F(InterruptionTest, OutputReplacedWhileItIsOpened)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "faults are preloaded into POSIX programs only";
    }
    const std::string exporter = programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM");
    ASSERT_EQ(runIn(exporter, {"--date", "2026-12-11", "big", "alone.log"}).status, 0);
    writeFile(path("big.log"), kOldOutput);
    writeFile(path("newer.log"), Bytes{'n', 'e', 'w', '\n'});
    const std::string fault = "env LD_PRELOAD=" + shellQuote(MORVATIX_FAULT_LIBRARY) +
                              " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"
                              " MORVATIX_FAULT_RENAME_AT_FOLDER_OPEN=newer.log:big.log ";
    const ProgramRun run = runIn(fault + exporter, {"--date", "2026-12-11", "big", "big.log"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_FALSE(fs::exists(path("newer.log")));  // the fault took place
    EXPECT_EQ(readFile(path("big.log")), readFile(path("alone.log")));
    fs::remove(path("alone.log"));
    EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"big.DT", "big.log"}));
}

// Two exporters writing one output name at once (a scheduled job and a user):
// both succeed, and the result is one complete export, never two mixed.
TEST_F(InterruptionTest, TwoRunsOnOneOutputName)
{
    const std::string exporter = programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM");
    for (const Output& output : kOutputs) {
        if (std::string(output.format) == "txt") {
            continue;  // the report's first line holds the moment of its conversion
        }
        SCOPED_TRACE(output.name);
        ASSERT_EQ(runFor(output, "").status, 0);
        fs::rename(path(output.name), path("alone"));
        writeFile(path(output.name), kOldOutput);
        const std::string once = exporter + " --date 2026-12-11 big " + output.name + " 2>/dev/null";
        ProgramCall call;
        call.folder = folder;
        const ProgramRun both =
            runProgram("{ " + once + " & first=$!; " + once + " & second=$!; wait $first; status=$?; wait $second; "
                       "echo $status $?; }",
                       call);
        EXPECT_EQ(both.standardOutput, "0 0\n");
        EXPECT_EQ(readFile(path(output.name)), readFile(path("alone")));
        fs::remove(path("alone"));
        EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"big.DT", output.name}));
        fs::remove(path(output.name));
    }
}

}  // namespace
}  // namespace morvatix::testing
