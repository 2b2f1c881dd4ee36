// Many captures at once, as an attacker or a careless script would give them:
// names that alias one file, links, a FIFO, a closed console, too little
// memory. Every capture is either converted to exactly its own export or
// refused with a reason and status 2; no run hangs, no capture changes.
#include "capture_writer.h"
#include "folder_test.h"
#include "sanitizers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <typeinfo>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kDay = "2026-12-11";

class BatchTest : public FolderTest {
protected:
    ProgramRun exporter(std::vector<std::string> arguments, const std::string& shellPrefix = "")
    {
        return runIn(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), std::move(arguments),
                     shellPrefix);
    }

    // The export of `capture` made alone, to compare a batch's outputs with.
    Bytes exportAlone(const std::string& capture)
    {
        const ProgramRun run = exporter({"--date", kDay, capture, "alone.log"});
        EXPECT_EQ(run.status, 0) << run.standardError;
        const Bytes bytes = readFile(path("alone.log"));
        fs::remove(path("alone.log"));
        return bytes;
    }
};

// "<stem><number><suffix>", built by appending: GCC 12 warns wrongly about "x" + std::to_string(n) + "y".
std::string numbered(const char* stem, int number, const char* suffix = "")
{
    std::string name = stem;
    return name.append(std::to_string(number)).append(suffix);
}

// Each row sets up a folder and names captures; each capture's line either says
// "Exported" and its output is exactly its own export, or names the reason it
// was refused. Captures never change and no temporary file is left.
TEST_F(BatchTest, NamesThatAliasOneFile)
{
    struct Case {
        const char* label;
        std::vector<std::string> captures;  // made as files; a name with a '/' in a folder made before
        std::function<void()> setUp;        // links and FIFOs: POSIX only
        std::vector<std::string> arguments;
        std::vector<std::string> outcomes;  // per argument: the output checked, or the reason expected
        std::vector<std::string> windowsOutcomes = {};  // where Windows differs
    };
    auto link = [this](const char* target, const char* name) {
        return [=, this] { fs::create_symlink(target, path(name)); };
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"the same capture twice", {"a.DT"}, nothing, {"a", "a.DT"},
         {"a.log", "Reason: it is also the output of \"a.DT\""}},
        {"two captures, one output name", {"a.DT", "a.bin"}, nothing, {"a.DT", "a.bin"},
         {"a.log", "Reason: it is also the output of \"a.DT\""}},
        {"one capture through a linked folder", {"d1/x.DT"}, link("d1", "d2"), {"d1/x", "d2/x"},
         {"d1/x.log", "Reason: it is also the output of \"d1/x.DT\""}},
        {"an output that links to another capture", {"p.DT", "q.DT"}, link("q.DT", "p.log"), {"p", "q"},
         {"Reason: it is the capture \"q.DT\"", "q.log"}},
        {"two outputs that link to one file", {"a.DT", "b.DT"},
         [this] {
             writeFile(path("z"), Bytes{'z'});
             fs::create_symlink("z", path("a.log"));
             fs::create_symlink("z", path("b.log"));
         },
         {"a", "b"}, {"a.log", "Reason: it is also the output of \"a.DT\""}},
        {"a capture named like its output", {"x.log"}, nothing, {"x.log"},
         {"Reason: it is the capture itself"}},
        // Windows names are the same file whatever their case.
        {"names that differ in case", {"a.DT", "A.dt"}, nothing, {"a.DT", "A.dt"}, {"a.log", "A.log"},
         {"a.log", "Reason: it is also the output of \"a.DT\""}},
        {"an output that is a FIFO", {"f.DT", "g.DT"},
         [this] { ASSERT_EQ(mkfifo(path("f.log").c_str(), 0600), 0); }, {"f", "g"},
         {"Reason: not a regular file", "g.log"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        if (windowsProgram() && each.setUp.target_type() != typeid(nothing)) {
            continue;
        }
        const std::vector<std::string>& outcomes =
            windowsProgram() && !each.windowsOutcomes.empty() ? each.windowsOutcomes : each.outcomes;
        removeFolder(folder);
        fs::create_directory(folder);
        std::map<std::string, Bytes> captures;
        std::size_t frames = 3;
        for (const std::string& name : each.captures) {
            fs::create_directories(fs::path(path(name)).parent_path());
            captures[name] = captureOfCanFrames(frames++);  // each capture its own content
            writeFile(path(name), captures[name]);
        }
        each.setUp();
        std::vector<std::string> arguments = {"--date", kDay, "--jobs", "2", "--to", "log"};
        arguments.insert(arguments.end(), each.arguments.begin(), each.arguments.end());
        const ProgramRun run = exporter(arguments, "timeout 20");
        const bool refused = std::any_of(outcomes.begin(), outcomes.end(),
                                         [](const std::string& outcome) { return outcome.rfind("Reason: ", 0) == 0; });
        EXPECT_EQ(run.status, refused ? 2 : 0);
        const std::vector<std::string> lines = linesOf(run.standardError);
        ASSERT_EQ(lines.size(), outcomes.size()) << run.standardError;
        for (std::size_t index = 0; index < lines.size(); ++index) {
            const std::string& outcome = outcomes[index];
            if (outcome.rfind("Reason: ", 0) == 0) {
                EXPECT_NE(lines[index].find("Cannot create file"), std::string::npos) << lines[index];
                EXPECT_NE(lines[index].find(outcome), std::string::npos) << lines[index];
                continue;
            }
            EXPECT_NE(lines[index].find(": Exported "), std::string::npos) << lines[index];
            std::string capture = each.arguments[index];
            capture += fs::path(capture).has_extension() ? "" : ".DT";
            EXPECT_EQ(readFile(path(outcome)), exportAlone(capture)) << outcome;
        }
        for (const auto& [name, bytes] : captures) {
            EXPECT_EQ(readFile(path(name)), bytes) << name;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            EXPECT_EQ(entry.path().string().find("morvatix-unfinished"), std::string::npos) << entry.path();
        }
    }
}

// Among many names, each refusal still names the first capture it collides
// with, found by its name, by a link or by a second name of one file.
TEST_F(BatchTest, CollisionsAmongManyNames)
{
    constexpr int kCaptures = 1500;
    const Bytes capture = captureOfCanFrames(1);
    std::vector<std::string> arguments = {"--date", kDay, "--jobs", "2", "--to", "log"};
    for (int index = 0; index < kCaptures; ++index) {
        writeFile(path(numbered("c", index, ".DT")), capture);
        arguments.push_back(numbered("c", index));
    }
    struct Refused {
        std::string argument;
        std::string reason;
        bool links = false;  // made with links: POSIX only
    };
    const Refused refused[] = {
        {"c7", "it is also the output of \"c7.DT\""},
        {"c1499.DT", "it is also the output of \"c1499.DT\""},
        {"k", "it is the capture \"c900.DT\"", true},   // k.log: a second name of c900.DT
        {"s", "it is the capture \"c1200.DT\"", true},  // s.log: a link to c1200.DT
        {"c3.log", "it is the capture itself"},
    };
    writeFile(path("c3.log"), capture);
    if (!windowsProgram()) {
        writeFile(path("k.DT"), capture);
        writeFile(path("s.DT"), capture);
        fs::create_hard_link(path("c900.DT"), path("k.log"));
        fs::create_symlink("c1200.DT", path("s.log"));
    }
    for (const Refused& each : refused) {
        if (!each.links || !windowsProgram()) {
            arguments.push_back(each.argument);
        }
    }
    const ProgramRun run = exporter(arguments, "timeout 120");
    EXPECT_EQ(run.status, 2);
    const std::vector<std::string> lines = linesOf(run.standardError);
    ASSERT_EQ(lines.size(), arguments.size() - 6) << run.standardError;
    for (int index = 0; index < kCaptures; ++index) {
        // c3's output is the capture c3.log, given later.
        const std::string expected = index == 3 ? "Reason: it is the capture \"c3.log\"" : ": Exported ";
        EXPECT_NE(lines[static_cast<std::size_t>(index)].find(expected), std::string::npos)
            << lines[static_cast<std::size_t>(index)];
    }
    std::size_t line = kCaptures;
    for (const Refused& each : refused) {
        if (each.links && windowsProgram()) {
            continue;
        }
        EXPECT_NE(lines[line].find("Cannot create file"), std::string::npos) << lines[line];
        EXPECT_NE(lines[line].find("Reason: " + each.reason), std::string::npos) << lines[line];
        ++line;
    }
    EXPECT_EQ(readFile(path("c900.DT")), capture);
    EXPECT_EQ(readFile(path("c1200.DT")), capture);
    EXPECT_EQ(readFile(path("c3.log")), capture);
}

// With standard error closed, no output may take its descriptor: every
// export is the one made with it open.
TEST_F(BatchTest, ClosedStandardErrorCorruptsNothing)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "closing a descriptor is the POSIX shell's";
    }
    std::vector<std::string> arguments = {"--date", kDay, "--jobs", "8", "--to", "log"};
    constexpr int kCaptures = 200;
    for (int index = 0; index < kCaptures; ++index) {
        const std::string name = numbered("t", 1000 + index, ".DT");
        writeFile(path(name), captureOfCanFrames(1 + static_cast<std::size_t>(index) % 37));
        arguments.push_back(name);
    }
    const ProgramRun closed = exporter(arguments, "exec 2>&-;");
    EXPECT_EQ(closed.status, 0);
    std::map<std::string, Bytes> exports;
    for (int index = 0; index < kCaptures; ++index) {
        const std::string name = numbered("t", 1000 + index, ".log");
        exports[name] = readFile(path(name));
        fs::remove(path(name));
    }
    const ProgramRun open = exporter(arguments);
    ASSERT_EQ(open.status, 0);
    EXPECT_EQ(linesOf(open.standardError).size(), static_cast<std::size_t>(kCaptures));
    for (const auto& [name, bytes] : exports) {
        EXPECT_EQ(bytes, readFile(path(name))) << name;
    }
}

// A name cannot break a console line or fake one: its control characters are
// shown escaped, so each capture stays on exactly one line.
TEST_F(BatchTest, NamesWithControlCharactersStayOnOneLine)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "Windows names cannot hold control characters";
    }
    const std::string name = "a\nb\x1b[31mc\td";
    const std::string kClosing = "Exported 3 CAN frames and 0 overruns; skipped 0 LIN frames, 0 input records, 0 records "
                                 "of unknown kind and 0 records cut short";
    const std::string shown = "a\\nb\\x1b[31mc\\td";
    writeFile(path(name + ".DT"), captureOfCanFrames(3));
    // A missing capture whose name would print a second, fake line of success.
    const std::string fake = "f\n\"run\" -> \"run\": Exported 9 CAN";
    const std::string fakeShown = "f\\n\"run\" -> \"run\": Exported 9 CAN";
    const ProgramRun batch = exporter({"--date", kDay, "--to", "log", name, fake});
    EXPECT_EQ(linesOf(batch.standardError),
              (std::vector<std::string>{
                  "\"" + shown + ".DT\" -> \"" + shown + ".log\": " + kClosing,
                  "\"" + fakeShown + ".DT\" -> \"" + fakeShown + ".log\": Cannot open file \"" + fakeShown +
                      ".DT\"; Reason: No such file or directory"}));
    const ProgramRun single = exporter({"--date", kDay, name, name + ".asc"});
    EXPECT_EQ(single.status, 0);
    EXPECT_EQ(linesOf(single.standardError),
              (std::vector<std::string>{"  From: \"" + shown + ".DT\"", "  To  : \"" + shown + ".asc\"",
                                        kClosing}));
}

// Too little memory for some of the workers: each capture converts or says
// "Memory allocation error"; the batch goes on and every capture has its line.
TEST_F(BatchTest, FailedAllocationInAWorker)
{
#ifdef MORVATIX_UNDER_SANITIZER
    GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#endif
    if (windowsProgram()) {
        GTEST_SKIP() << "a runner in front of the program changes what the limit means";
    }
    std::vector<std::string> arguments = {"--date", kDay, "--jobs", "4", "--to", "pcapng"};
    for (int index = 0; index < 8; ++index) {
        writeFile(path(numbered("m", index, ".DT")), captureOfCanFrames(2000));
        arguments.push_back(numbered("m", index));
    }
    bool memoryErrorSeen = false;
    bool allConverted = false;
    for (int limitMiB = 4; limitMiB <= 96 && !allConverted; limitMiB += 2) {
        const std::string limit = numbered("ulimit -v ", limitMiB * 1024, ";");
        SCOPED_TRACE(limit);
        const ProgramRun run = exporter(arguments, limit + " timeout 60");
        if (run.status == 127 || (run.status == 2 && run.standardError.find("->") == std::string::npos)) {
            continue;  // too little to start at all: the loader, or the batch's own bookkeeping
        }
        ASSERT_TRUE(run.status == 0 || run.status == 2) << run.status << "\n" << run.standardError;
        const std::vector<std::string> lines = linesOf(run.standardError);
        ASSERT_EQ(lines.size(), 8u) << run.standardError;
        for (const std::string& line : lines) {
            const bool converted = line.find(": Exported ") != std::string::npos;
            const bool noMemory = line.find(": Memory allocation error") != std::string::npos;
            EXPECT_TRUE(converted || noMemory) << line;
            memoryErrorSeen = memoryErrorSeen || noMemory;
        }
        allConverted = run.status == 0;
    }
    EXPECT_TRUE(memoryErrorSeen) << "no limit made a worker's memory fail";
    EXPECT_TRUE(allConverted) << "no limit up to 96 MiB converted every capture";
}

}  // namespace
}  // namespace morvatix::testing
