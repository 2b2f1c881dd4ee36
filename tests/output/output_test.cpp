// The output layer on real files: a file takes its name only when finished,
// an old file stays as it was until then, and nothing is left behind.
#include "output/output.h"

#include "capture_writer.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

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
        ASSERT_EQ(openFileOutput(path("out.txt"), OutputRules{}, output), OutputOpenResult::ok);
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

// An output whose name is a link replaces the link; what it pointed to stays.
// A link to a device or a FIFO is written through, as the device itself would be.
TEST_F(OutputTest, LinkIsReplacedNotFollowed)
{
    writeFile(path("target"), Bytes{'k', 'e', 'e', 'p'});
    fs::create_symlink("target", path("link.log"));
    fs::create_symlink("missing/x.log", path("dangling.log"));
    for (const std::string name : {"link.log", "dangling.log"}) {
        Output output;
        ASSERT_EQ(openFileOutput(path(name), OutputRules{}, output), OutputOpenResult::ok);
        ASSERT_TRUE(output.writeBytes("new", 3));
        ASSERT_TRUE(finishOutput(output));
        EXPECT_FALSE(fs::is_symlink(path(name)));
        EXPECT_EQ(readFile(path(name)), (Bytes{'n', 'e', 'w'}));
    }
    EXPECT_EQ(readFile(path("target")), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::exists(path("missing")));

    fs::create_symlink("/dev/null", path("null.log"));
    Output output;
    ASSERT_EQ(openFileOutput(path("null.log"), OutputRules{}, output), OutputOpenResult::ok);
    ASSERT_TRUE(output.writeBytes("new", 3));
    ASSERT_TRUE(finishOutput(output));
    EXPECT_TRUE(fs::is_symlink(path("null.log")));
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
        ASSERT_EQ(openFileOutput(path(each.name), OutputRules{FailedOutput::removed, &claims, each.owner}, output),
                  OutputOpenResult::ok);
        ASSERT_TRUE(output.writeBytes(each.bytes, 3));
        std::string takenBy;
        EXPECT_EQ(finishOutput(output, &takenBy), each.placed);
        EXPECT_EQ(takenBy, each.placed ? "" : "first");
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
        ASSERT_EQ(openFileOutput(path(name), OutputRules{}, output), OutputOpenResult::ok);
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
    ASSERT_EQ(openFileOutput(path("out.txt"), OutputRules{}, output), OutputOpenResult::ok);
    ASSERT_TRUE(finishOutput(output));
    EXPECT_EQ(fs::status(path("out.txt")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(OutputTest, FolderCannotBeAnOutput)
{
    fs::create_directory(path("out.txt"));
    Output output;
    EXPECT_EQ(openFileOutput(path("out.txt"), OutputRules{}, output), OutputOpenResult::cannotCreate);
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
        ASSERT_EQ(openFileOutput("/dev/full", OutputRules{rule, nullptr, ""}, output), OutputOpenResult::ok);
        EXPECT_TRUE(output.writeBytes("text", 4));  // still in the buffer
        EXPECT_FALSE(finishOutput(output));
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
