// A conversion into memory (an empty output path) writes the bytes a file
// output gets, and reports the same: the Python package reads through it.
#include "conversion/conversion.h"
#include "conversion/formats.h"
#include "folder_test.h"
#include "sample_capture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace morvatix::testing {
namespace {

class MemoryConversionTest : public FolderTest {};

std::string fileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(MemoryConversionTest, MemoryGetsTheFilesBytesInEveryFormat)
{
    const std::string capture = path("run.DT");
    writeFile(capture, sampleCaptureBytes());
    std::vector<const OutputFormat*> formats;
    for (const OutputFormat& format : outputFormats()) {
        // The report's first line is the moment it runs, which two runs need not share.
        if (!isReport(format)) {
            formats.push_back(&format);
        }
    }
    formats.push_back(&statisticsFormat(true));
    for (const OutputFormat* format : formats) {
        for (const TimeBase base : {TimeBase::absolute, TimeBase::relative}) {
            SCOPED_TRACE(std::string(format->name) + (base == TimeBase::relative ? " relative" : ""));
            ConversionRequest request;
            request.format = format;
            request.base = base;
            request.day = LocalTime{.year = 2024, .month = 3, .day = 1};
            const ConversionResult toFile = convertCapture(capture, path("out"), request);
            std::string memory;
            request.memory = &memory;
            const ConversionResult toMemory = convertCapture(capture, "", request);
            ASSERT_EQ(toFile.outcome, ConversionOutcome::converted);
            ASSERT_EQ(toMemory.outcome, ConversionOutcome::converted);
            EXPECT_EQ(memory, fileText(path("out")));
            EXPECT_FALSE(memory.empty());
            EXPECT_EQ(toMemory.counts.canFrames, toFile.counts.canFrames);
            EXPECT_EQ(toMemory.counts.linFrames, toFile.counts.linFrames);
            EXPECT_EQ(toMemory.counts.overruns, toFile.counts.overruns);
        }
    }
}

TEST_F(MemoryConversionTest, NowhereTakesNoByte)
{
    // Without a string to fill, a sink that writes fails rather than losing its bytes unseen.
    const std::string capture = path("run.DT");
    writeFile(capture, sampleCaptureBytes());
    ConversionRequest request;
    request.format = formatNamed("csv");
    request.base = TimeBase::relative;
    EXPECT_EQ(convertCapture(capture, "", request).outcome, ConversionOutcome::cannotWrite);
}

TEST_F(MemoryConversionTest, CaptureFailuresAreTheSame)
{
    ConversionRequest request;
    request.format = formatNamed("csv");
    std::string memory;
    request.memory = &memory;
    EXPECT_EQ(convertCapture(path("missing.DT"), "", request).outcome, ConversionOutcome::cannotOpen);
    writeFile(path("bad.DT"), std::vector<std::uint8_t>(100, 0x41));
    EXPECT_EQ(convertCapture(path("bad.DT"), "", request).outcome, ConversionOutcome::malformed);
    EXPECT_TRUE(memory.empty());
}

}  // namespace
}  // namespace morvatix::testing
