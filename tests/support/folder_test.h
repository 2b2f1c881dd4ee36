// A test that works in a fresh temporary folder, removed afterwards, and runs
// the programs there as a user would.
#pragma once

#include "capture_writer.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace morvatix::testing {

class FolderTest : public ::testing::Test {
protected:
    void SetUp() override { folder = makeTemporaryFolder(); }
    void TearDown() override { removeFolder(folder); }

    std::string path(const std::string& name) const { return (std::filesystem::path(folder) / name).string(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

    // Runs `program` (see programCommand) in the folder.
    ProgramRun runIn(const std::string& program, std::vector<std::string> arguments,
                     const std::string& shellPrefix = "", const std::string& input = "") const
    {
        ProgramCall call;
        call.folder = folder;
        call.arguments = std::move(arguments);
        call.shellPrefix = shellPrefix;
        call.input = input;
        return runProgram(program, call);
    }

    // Sets a file's time of last writing, in seconds since 1970.
    void setWriteTime(const std::string& name, std::int64_t seconds) const
    {
        const auto moment = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
        std::filesystem::last_write_time(path(name), std::filesystem::file_time_type::clock::now() +
                                                         (moment - std::chrono::system_clock::now()));
    }

    // The names in the folder, sorted.
    std::vector<std::string> namesInFolder() const
    {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // The bytes of a file in the folder, as text.
    std::string textOf(const std::string& name) const
    {
        const Bytes bytes = readFile(path(name));
        return std::string(bytes.begin(), bytes.end());
    }

    // Runs a shell command in the folder, which must succeed; its standard output.
    std::string tool(const std::string& command) const
    {
        ProgramCall call;
        call.folder = folder;
        const ProgramRun result = runProgram(command, call);
        EXPECT_EQ(result.status, 0) << command << "\n" << result.standardError;
        return result.standardOutput;
    }

    std::string folder;
};

}  // namespace morvatix::testing
