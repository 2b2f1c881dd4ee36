// Outputs go where their names point and never over a capture: a link is
// followed and stays a link; a file with other names, another owner, a mounted
// file or a file in a folder the user may not write in keeps its identity and
// takes the new bytes; a capture under any output name a user could type is
// refused and stays as it was. A read failure or a signal part-way leaves
// every such file as it was and no temporary file anywhere.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kDay[] = "2026-12-11";
constexpr unsigned kNobody = 65534;

// Enough frames for several output buffers and slot reads: a fault can come part-way.
constexpr std::size_t kFrames = 400'000;

const Bytes kOldBytes = {'o', 'l', 'd', ' ', 'b', 'y', 't', 'e', 's', '\n'};

struct FileState {
    Bytes bytes;
    ino_t inode = 0;
    uid_t owner = 0;
    mode_t mode = 0;
};

FileState stateOf(const std::string& name)
{
    struct stat info {};
    FileState state;
    if (stat(name.c_str(), &info) == 0) {
        state.bytes = readFile(name);
        state.inode = info.st_ino;
        state.owner = info.st_uid;
        state.mode = info.st_mode & 07777;
    }
    return state;
}

std::vector<std::string> leftovers(const std::string& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find("morvatix-unfinished") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

class OutputNamesTest : public FolderTest {
protected:
    ProgramRun converter(const std::vector<std::string>& arguments, const std::string& prefix = "")
    {
        return runIn(prefix + programCommand(MORVATIX_PROGRAM), arguments, "");
    }

    ProgramRun exporter(const std::vector<std::string>& arguments, const std::string& prefix = "")
    {
        return runIn(prefix + programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), arguments, "");
    }
};

// Every name a user could type for an output that holds a capture: refused with
// the reason, status 2, the capture untouched, nothing left beside it.
TEST_F(OutputNamesTest, CapturesAreNeverOverwritten)
{
    struct Case {
        const char* label;
        std::function<void()> setUp;  // beside a.DT and other.DT
        bool converter;
        std::vector<std::string> arguments;
        const char* kept;     // the capture that must stay as it was
        std::string console;  // expected in the console
    };
    const std::string reason = "  Reason: it holds a capture; not overwritten\n";
    const auto nothing = [] {};
    const Case cases[] = {
        {"a capture's name with --format", nothing, false, {"--date", kDay, "--format", "csv", "a", "other.DT"}, "other.DT",
         "Cannot create file \"other.DT\"\n" + reason},
        {"a capture renamed to an export's suffix", [this] { fs::copy_file(path("other.DT"), path("b.log")); }, false,
         {"--date", kDay, "a", "b.log"}, "b.log", "Cannot create file \"b.log\"\n" + reason},
        {"a link to a capture", [this] { fs::create_symlink("other.DT", path("l.log")); }, false, {"--date", kDay, "a", "l.log"},
         "other.DT", "Cannot create file \"l.log\"\n" + reason},
        {"a second name of a capture", [this] { fs::create_hard_link(path("other.DT"), path("h.csv")); }, false,
         {"--stats", "a", "h.csv"}, "other.DT", "Cannot create file \"h.csv\"\n" + reason},
        {"the output of a batch", [this] { fs::copy_file(path("other.DT"), path("a.pcapng")); }, false,
         {"--date", kDay, "--to", "pcapng", "a"}, "a.pcapng", "\"a.DT\" -> \"a.pcapng\": Cannot create file \"a.pcapng\"; Reason: "
                                              "it holds a capture; not overwritten\n"},
        {"the report's name", [this] { fs::copy_file(path("other.DT"), path("a.txt")); }, true, {"a"}, "a.txt",
         "Cannot create file \"a.txt\"\n"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        removeFolder(folder);
        fs::create_directory(folder);
        writeFile(path("a.DT"), captureOfCanFrames(20));
        writeFile(path("other.DT"), captureOfCanFrames(30));
        each.setUp();
        const FileState before = stateOf(path(each.kept));
        const ProgramRun run = each.converter ? converter(each.arguments) : exporter(each.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.standardError.find(each.console), std::string::npos) << run.standardError;
        const FileState after = stateOf(path(each.kept));
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(after.inode, before.inode);
        EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
    }
}

// A read failure or a signal part-way, or no fault, through every way an old output can be replaced.
TEST_F(OutputNamesTest, OutputsGoWhereTheirNamesPoint)
{
    if (windowsProgram()) {
        GTEST_SKIP() << "links, owners and mounts as POSIX has them";
    }
    const bool root = geteuid() == 0;
    struct Case {
        const char* label;
        const char* outputFolder;  // made open to every user, with the capture in it
        // Makes the output's name and gives the names that must show the new output; none: not possible here.
        std::function<std::vector<std::string>(const std::string& output)> setUp;
        bool link;      // the output's name must stay a link; its target is replaced, not kept
        bool asNobody;  // run as an unprivileged user (when the suite runs as root)
        bool rootOnly;
    };
    const Case cases[] = {
        {"a link to a file in another folder", "w", [&](const std::string& output) {
             fs::create_directory(path("w/elsewhere"));
             writeFile(path("w/elsewhere/target"), kOldBytes);
             fs::create_symlink("elsewhere/target", path(output));
             return std::vector<std::string>{"w/elsewhere/target"};
         }, true, false, false},
        {"a file with a second name", "w", [&](const std::string& output) {
             writeFile(path(output), kOldBytes);
             fs::create_hard_link(path(output), path("w/second"));
             return std::vector<std::string>{output, "w/second"};
         }, false, false, false},
        {"a user's private file written by root", "w", [&](const std::string& output) {
             writeFile(path(output), kOldBytes);
             const bool given = chown(path(output).c_str(), kNobody, kNobody) == 0 && chmod(path(output).c_str(), 0600) == 0;
             return given ? std::vector<std::string>{output} : std::vector<std::string>{};
         }, false, false, true},
        {"a mounted file", "w", [&](const std::string& output) {
             writeFile(path(output), kOldBytes);
             writeFile(path("mounted"), kOldBytes);
             const bool mounted = std::system(("mount --bind " + shellQuote(path("mounted")) + " " +
                                               shellQuote(path(output)) + " 2>/dev/null").c_str()) == 0;
             // Once the file is unmounted, the mounted one shows what was written.
             return mounted ? std::vector<std::string>{"mounted"} : std::vector<std::string>{};
         }, false, false, true},
        {"a writable file in a folder the user may not write in", "w/ro", [&](const std::string& output) {
             writeFile(path(output), kOldBytes);
             const bool closed = chmod(path(output).c_str(), 0666) == 0 && chmod(path("w/ro").c_str(), 0555) == 0;
             return closed ? std::vector<std::string>{output} : std::vector<std::string>{};
         }, false, true, false},
    };
    struct Fault {
        const char* label;
        const char* environment;  // for the preloaded fault library; empty: none
        int status;
    };
    const Fault faults[] = {
        {"no fault", "", 0},
        {"a read failure part-way", "MORVATIX_FAULT_READ_FAILS_AT=9", 2},
        {"a signal part-way", "MORVATIX_FAULT_SIGNAL=15 MORVATIX_FAULT_SIGNAL_AT_WRITE=2", 128 + SIGTERM},
    };
    writeFile(path("whole.DT"), captureOfCanFrames(kFrames));
    ASSERT_EQ(exporter({"--date", kDay, "whole", "whole.log"}).status, 0);
    const Bytes wholeLog = readFile(path("whole.log"));
    chmod(folder.c_str(), 0755);
    // The unprivileged user runs copies: the build's folder may be closed to it (a checkout in a private folder).
    fs::create_directory(path("bin"));
    for (const char* program : {MORVATIX_PROGRAM, MORVATIX_EXPORT_PROGRAM, MORVATIX_FAULT_LIBRARY}) {
        const std::string copy = path("bin/" + fs::path(program).filename().string());
        fs::copy_file(program, copy);
        chmod(copy.c_str(), 0755);
    }
    chmod(path("bin").c_str(), 0755);
    const auto binary = [&](const char* program) {
        return shellQuote(path("bin/" + fs::path(program).filename().string()));
    };
    for (const Case& each : cases) {
        if (each.rootOnly && !root) {
            continue;
        }
        for (const Fault& fault : faults) {
            for (const bool report : {true, false}) {
                SCOPED_TRACE(std::string(each.label) + ", " + fault.label + (report ? ", report" : ", .log"));
                fs::remove_all(path("w"));
                fs::remove_all(path("tmp"));
                fs::create_directories(path(each.outputFolder));
                fs::create_directory(path("tmp"));
                for (const char* open : {"w", each.outputFolder, "tmp"}) {
                    chmod(path(open).c_str(), 0777);
                }
                const std::string capture = std::string(each.outputFolder) + "/out.DT";
                const std::string output = std::string(each.outputFolder) + (report ? "/out.txt" : "/out.log");
                fs::copy_file(path("whole.DT"), path(capture));
                chmod(path(capture).c_str(), 0644);
                const std::vector<std::string> showing = each.setUp(output);
                if (showing.empty()) {
                    GTEST_SKIP() << each.label << ": not possible here";
                }
                std::vector<FileState> before;
                for (const std::string& name : showing) {
                    before.push_back(stateOf(path(name)));
                }
                // A temporary file made away from the output goes to TMPDIR: watched too.
                std::string prefix = "TMPDIR=" + shellQuote(path("tmp")) + " ";
                const bool nobody = each.asNobody && root;
                if (nobody) {
                    prefix += "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
                              " --clear-groups ";
                }
                if (fault.environment[0] != '\0') {
                    prefix += "env LD_PRELOAD=" +
                              (nobody ? binary(MORVATIX_FAULT_LIBRARY) : shellQuote(MORVATIX_FAULT_LIBRARY)) +
                              " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 " + fault.environment + " ";
                }
                prefix += "timeout 60 ";
                const ProgramRun run =
                    !nobody  ? (report ? converter({capture}, prefix)
                                       : exporter({"--date", kDay, capture, output}, prefix))
                    : report ? runIn(prefix + binary(MORVATIX_PROGRAM), {capture})
                             : runIn(prefix + binary(MORVATIX_EXPORT_PROGRAM), {"--date", kDay, capture, output});
                std::system(("umount " + shellQuote(path(output)) + " 2>/dev/null").c_str());
                chmod(path(each.outputFolder).c_str(), 0755);
                EXPECT_EQ(run.status, fault.status) << run.standardError;
                EXPECT_EQ(fs::is_symlink(path(output)), each.link);
                for (std::size_t index = 0; index < showing.size(); ++index) {
                    SCOPED_TRACE(showing[index]);
                    const FileState after = stateOf(path(showing[index]));
                    if (!each.link || fault.status != 0) {
                        EXPECT_EQ(after.inode, before[index].inode);
                    }
                    EXPECT_EQ(after.owner, before[index].owner);
                    EXPECT_EQ(after.mode, before[index].mode);
                    if (fault.status != 0) {
                        EXPECT_EQ(after.bytes, before[index].bytes);
                    } else if (report) {
                        EXPECT_EQ(static_cast<std::size_t>(std::count(after.bytes.begin(), after.bytes.end(), '\n')),
                                  10 + kFrames);
                    } else {
                        EXPECT_EQ(after.bytes, wholeLog);
                    }
                }
                EXPECT_EQ(leftovers(folder), std::vector<std::string>{});
            }
        }
    }
}

}  // namespace
}  // namespace morvatix::testing
