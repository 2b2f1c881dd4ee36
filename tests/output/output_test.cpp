// The output layer on real files: a file takes its name only when finished,
// an old file stays as it was until then, and nothing is left behind.
#include "output/output.h"

#include "capture_writer.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

class OutputTest : public FolderTest {
protected:
    std::vector<std::string> names() const { return namesInFolder(); }
};

// More than two buffers' worth, so that the writing thread has written some before the end.
std::string manyBytes()
{
    std::string bytes(2 * kOutputBufferSize + 12'345, 'x');
    for (std::size_t index = 0; index < bytes.size(); index += 4096) {
        bytes[index] = static_cast<char>('a' + index / 4096 % 26);
    }
    return bytes;
}

bool writeInPieces(Output& output, const std::string& bytes)
{
    for (std::size_t at = 0; at < bytes.size(); at += 1000) {
        if (!output.writeBytes(bytes.data() + at, std::min<std::size_t>(1000, bytes.size() - at))) {
            return false;
        }
    }
    return true;
}

// Opens `name` for writing, or fails the test.
void openOrFail(const std::string& name, Output& output, const OutputRules& rules = OutputRules{})
{
    int error = 0;
    ASSERT_EQ(openFileOutput(name, rules, output, error), OutputOpenResult::ok) << systemErrorText(error);
}

ino_t inodeOf(const std::string& name)
{
    struct stat info {};
    return stat(name.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(OutputTest, FileTakesItsNameOnlyWhenFinished)
{
    const std::string bytes = manyBytes();
    const Bytes old = {'o', 'l', 'd'};
    struct Case {
        const char* label;
        bool oldFile;
        bool finish;  // else the run is given up
    };
    const Case cases[] = {
        {"new file, finished", false, true},
        {"new file, given up", false, false},
        {"old file, finished", true, true},
        {"old file, given up", true, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        fs::remove(path("out.txt"));
        if (each.oldFile) {
            writeFile(path("out.txt"), old);
        }
        Output output;
        openOrFail(path("out.txt"), output);
        ASSERT_TRUE(writeInPieces(output, bytes));
        // While it is written, the name holds what it held before; the bytes are in the temporary file.
        std::vector<std::string> during = names();
        ASSERT_EQ(during.size(), each.oldFile ? 2u : 1u);
        EXPECT_NE(during.back().find("out.txt.morvatix-unfinished-"), std::string::npos) << during.back();
        if (each.oldFile) {
            EXPECT_EQ(readFile(path("out.txt")), old);
        }
        if (each.finish) {
            EXPECT_TRUE(finishOutput(output));
            const Bytes written = readFile(path("out.txt"));
            EXPECT_EQ(std::string(written.begin(), written.end()), bytes);
        } else {
            discardOutput(output);
            if (each.oldFile) {
                EXPECT_EQ(readFile(path("out.txt")), old);
            }
        }
        EXPECT_EQ(names(), each.finish || each.oldFile ? std::vector<std::string>{"out.txt"}
                                                       : std::vector<std::string>{});
    }
}

// An output goes where its name points: through links to their final target,
// which keeps its other names (hard links) and its identity, while the link
// stays a link. Given up, the target stays as it was.
TEST_F(OutputTest, WrittenWhereTheNamePoints)
{
    struct Case {
        const char* label;
        std::function<void()> setUp;
        const char* name;    // the output's name
        const char* target;  // where the bytes must end
        std::vector<const char*> links;  // names that must still be links afterwards
        std::vector<const char*> alsoShowing;  // other names of the target, which must show the bytes too
    };
    const Bytes old = {'o', 'l', 'd'};
    const Case cases[] = {
        {"a link to a file", [&] { writeFile(path("t"), old); fs::create_symlink("t", path("l.log")); }, "l.log",
         "t", {"l.log"}, {}},
        {"a chain of links", [&] {
             fs::create_directory(path("sub"));
             writeFile(path("sub/t"), old);
             fs::create_symlink("sub/t", path("l1"));
             fs::create_symlink("l1", path("l2.log"));
         }, "l2.log", "sub/t", {"l1", "l2.log"}, {}},
        {"a link to a new file", [&] { fs::create_symlink("new.log", path("l.log")); }, "l.log", "new.log",
         {"l.log"}, {}},
        {"a file with two names", [&] { writeFile(path("a.log"), old); fs::create_hard_link(path("a.log"), path("b")); },
         "a.log", "a.log", {}, {"b"}},
        {"a link to a file with two names", [&] {
             writeFile(path("t"), old);
             fs::create_hard_link(path("t"), path("u"));
             fs::create_symlink(fs::absolute(path("t")), path("l.log"));
         }, "l.log", "t", {"l.log"}, {"u"}},
    };
    const std::string bytes = manyBytes();
    for (const bool finish : {true, false}) {
        for (const Case& each : cases) {
            SCOPED_TRACE(std::string(each.label) + (finish ? ", finished" : ", given up"));
            removeFolder(folder);
            fs::create_directory(folder);
            each.setUp();
            const bool existed = fs::exists(path(each.target));
            const ino_t inode = inodeOf(path(each.target));
            Output output;
            openOrFail(path(each.name), output);
            ASSERT_TRUE(writeInPieces(output, bytes));
            if (finish) {
                ASSERT_TRUE(finishOutput(output));
            } else {
                discardOutput(output);
            }
            for (const char* link : each.links) {
                EXPECT_TRUE(fs::is_symlink(path(link))) << link;
            }
            if (finish) {
                EXPECT_EQ(textOf(each.target), bytes);
                for (const char* name : each.alsoShowing) {
                    EXPECT_EQ(textOf(name), bytes) << name;
                }
                if (!each.alsoShowing.empty()) {
                    EXPECT_EQ(inodeOf(path(each.target)), inode) << "the file with two names kept its identity";
                }
            } else {
                EXPECT_EQ(fs::exists(path(each.target)), existed);
                if (existed) {
                    EXPECT_EQ(readFile(path(each.target)), old);
                }
            }
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                EXPECT_EQ(entry.path().string().find("unfinished"), std::string::npos) << entry.path();
            }
        }
    }
}

// A link into a folder that does not exist cannot be followed: nothing is made, the link stays.
TEST_F(OutputTest, LinkIntoAMissingFolderCannotBeAnOutput)
{
    fs::create_symlink("missing/x.log", path("l.log"));
    Output output;
    int error = 0;
    EXPECT_EQ(openFileOutput(path("l.log"), OutputRules{}, output, error), OutputOpenResult::cannotCreate);
    EXPECT_EQ(error, ENOENT);
    EXPECT_TRUE(fs::is_symlink(path("l.log")));
    EXPECT_FALSE(fs::exists(path("missing")));
}

// A link to a device is written through, as the device itself would be.
TEST_F(OutputTest, LinkToADeviceIsWrittenThrough)
{
    fs::create_symlink("/dev/null", path("null.log"));
    Output output;
    openOrFail(path("null.log"), output);
    ASSERT_TRUE(output.writeBytes("new", 3));
    ASSERT_TRUE(finishOutput(output));
    EXPECT_TRUE(fs::is_symlink(path("null.log")));
    EXPECT_EQ(names(), std::vector<std::string>{"null.log"});
}

// A file that begins with the bytes to keep is never replaced nor written into:
// not when it is there at the start, not when it takes the name while the output is written.
TEST_F(OutputTest, FileThatBeginsWithTheKeptBytesIsNeverTouched)
{
    const Bytes kept = {'K', 'E', 'E', 'P'};
    const Bytes file = {'K', 'E', 'E', 'P', 0, 1, 2, 3, 'r', 'e', 's', 't'};
    OutputRules rules;
    rules.keep = std::span<const std::uint8_t>(kept.data(), 4);
    for (const bool atStart : {true, false}) {
        for (const bool twoNames : {false, true}) {
            SCOPED_TRACE(std::string(atStart ? "there at the start" : "arrives while written") +
                         (twoNames ? ", two names" : ""));
            removeFolder(folder);
            fs::create_directory(folder);
            writeFile(path("x.log"), atStart ? file : Bytes{'o'});
            if (twoNames) {
                fs::create_hard_link(path("x.log"), path("y"));
            }
            Output output;
            int error = 0;
            const OutputOpenResult opened = openFileOutput(path("x.log"), rules, output, error);
            if (atStart) {
                EXPECT_EQ(opened, OutputOpenResult::protectedFile);
            } else {
                ASSERT_EQ(opened, OutputOpenResult::ok);
                ASSERT_TRUE(output.writeBytes("new bytes", 9));
                writeFile(path("x.log"), file);  // in place: the same file, other bytes
                FinishFailure failure;
                EXPECT_FALSE(finishOutput(output, &failure));
                EXPECT_TRUE(failure.protectedFile);
            }
            EXPECT_EQ(readFile(path("x.log")), file);
            EXPECT_EQ(names(), twoNames ? (std::vector<std::string>{"x.log", "y"}) : std::vector<std::string>{"x.log"});
        }
    }
}

// The folder of the temporary file is held open: a folder moved while the output
// is written takes the finished output (or nothing, when given up) with it.
TEST_F(OutputTest, FolderMovedWhileWritten)
{
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish ? "finished" : "given up");
        removeFolder(folder);
        fs::create_directory(folder);
        fs::create_directory(path("d"));
        Output output;
        openOrFail(path("d/x.log"), output);
        ASSERT_TRUE(writeInPieces(output, manyBytes()));
        fs::rename(path("d"), path("e"));
        if (finish) {
            EXPECT_TRUE(finishOutput(output));
        } else {
            discardOutput(output);
        }
        std::vector<std::string> inMoved;
        for (const auto& entry : fs::directory_iterator(path("e"))) {
            inMoved.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(inMoved, finish ? std::vector<std::string>{"x.log"} : std::vector<std::string>{});
        EXPECT_EQ(names(), std::vector<std::string>{"e"});
    }
}

// Two outputs of a batch whose names are one file (here through a linked
// folder): the second is not put in place, and says whose file it is.
TEST_F(OutputTest, BatchOutputsNeverEndInOneFile)
{
    fs::create_directory(path("d1"));
    fs::create_directory_symlink("d1", path("d2"));
    OutputClaims claims;
    struct Writer {
        const char* name;
        const char* owner;
        const char* bytes;
        bool placed;
    };
    const Writer writers[] = {{"d1/x.log", "first", "one", true}, {"d2/x.log", "second", "two", false}};
    for (const Writer& each : writers) {
        SCOPED_TRACE(each.name);
        Output output;
        OutputRules rules;
        rules.claims = &claims;
        rules.owner = each.owner;
        openOrFail(path(each.name), output, rules);
        ASSERT_TRUE(output.writeBytes(each.bytes, 3));
        FinishFailure failure;
        EXPECT_EQ(finishOutput(output, &failure), each.placed);
        EXPECT_EQ(failure.takenBy, each.placed ? "" : "first");
    }
    EXPECT_EQ(readFile(path("d1/x.log")), (Bytes{'o', 'n', 'e'}));
    EXPECT_EQ(names(), (std::vector<std::string>{"d1", "d2"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(path("d1")), fs::directory_iterator()), 1);
}

// A file written through a temporary name is private until it takes its name;
// then it has the permissions a new file gets, or those of the file it replaced.
TEST_F(OutputTest, PrivateWhileWritten)
{
    writeFile(path("old.txt"), Bytes{'o'});
    fs::permissions(path("old.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                         fs::perms::set_uid);
    for (const std::string name : {"old.txt", "new.txt"}) {
        SCOPED_TRACE(name);
        Output output;
        openOrFail(path(name), output);
        ASSERT_TRUE(output.writeBytes("bytes", 5));
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().find("unfinished") != std::string::npos) {
                EXPECT_EQ(fs::status(entry.path()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
            }
        }
        ASSERT_TRUE(finishOutput(output));
    }
    // The set-user bit of the old file is not given to a new one.
    EXPECT_EQ(fs::status(path("old.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(path("new.txt")).permissions()), 0666 & ~mask);
}

TEST_F(OutputTest, ReplacedFileKeepsItsPermissions)
{
    writeFile(path("out.txt"), Bytes{'o'});
    fs::permissions(path("out.txt"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Output output;
    openOrFail(path("out.txt"), output);
    ASSERT_TRUE(finishOutput(output));
    EXPECT_EQ(fs::status(path("out.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputTest, FolderCannotBeAnOutput)
{
    fs::create_directory(path("out.txt"));
    Output output;
    int error = 0;
    EXPECT_EQ(openFileOutput(path("out.txt"), OutputRules{}, output, error), OutputOpenResult::cannotCreate);
    EXPECT_EQ(error, EISDIR);
    EXPECT_EQ(names(), std::vector<std::string>{"out.txt"});
}

// A device is written directly; the failed writes show when the output is finished.
TEST_F(OutputTest, FinishReportsAFailedWrite)
{
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    for (const FailedOutput rule : {FailedOutput::removed, FailedOutput::keptAsWritten}) {
        Output output;
        OutputRules rules;
        rules.onFailure = rule;
        openOrFail("/dev/full", output, rules);
        EXPECT_TRUE(output.writeBytes("text", 4));  // still in the buffer
        FinishFailure failure;
        EXPECT_FALSE(finishOutput(output, &failure));
        EXPECT_EQ(failure.systemError, ENOSPC);
    }
}

// The memory output refuses what passes its limit, as a full disk would, and keeps a prefix.
TEST(MemoryOutput, RefusesBytesPastItsLimit)
{
    std::string kept;
    Output output = memoryOutput(kept, 10);
    EXPECT_TRUE(output.writeBytes("0123456", 7));
    EXPECT_FALSE(output.writeBytes("789A", 4));
    EXPECT_EQ(output.beginBytes(1), nullptr);
    EXPECT_EQ(kept, "0123456");
    EXPECT_FALSE(finishOutput(output));
}

}  // namespace
}  // namespace morvatix::testing
