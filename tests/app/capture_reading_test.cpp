// The reading stage and the writing stage of both programs, on real files:
// what each prints and leaves behind when the capture changes under them.
#include "app/capture_reading.h"
#include "app/output_file.h"
#include "report/report_body.h"

#include "capture_writer.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

const LocalTime kFixedTime{2024, 3, 7, 14, 5, 9};

struct Conversion {
    bool converted = false;
    std::string console;
};

// The converter's two stages; `between` runs after the container was read.
template <typename Between>
Conversion convert(const std::string& input, const std::string& output, Between between)
{
    Conversion result;
    OpenedCapture capture;
    if (readCapture(input, keptConsole(result.console), capture)) {
        between();
        result.converted = writeOutputFile(output, input, keptConsole(result.console), [&](ReportFile& report) {
            return writeReportBody(report, capture.settings, capture.source, capture.slotArray, kFixedTime);
        });
    }
    return result;
}

TEST(CaptureReading, CaptureCutShortWhileItIsConverted)
{
    const std::string folder = makeTemporaryFolder();
    const std::string input = folder + "/cut.DT";
    const std::string output = folder + "/cut.txt";
    // Three buffer fills of slots, so that the cut falls after some lines were written.
    Bytes slots;
    for (std::uint32_t index = 0; index < 3 * kSlotBufferSlots; ++index) {
        const Bytes slot = slotBytes(inputSlot(index));
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    const Bytes capture = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
    writeFile(input, capture);
    const Conversion whole = convert(input, output, [] {});
    ASSERT_TRUE(whole.converted) << whole.console;
    const Bytes wholeReport = readFile(output);

    const Conversion cut = convert(input, output, [&] { fs::resize_file(input, capture.size() / 2); });
    EXPECT_FALSE(cut.converted);
    EXPECT_EQ(cut.console, "Cannot read file \"" + input + "\"\n");
    // What was written stays: whole lines of the records read before the cut.
    const Bytes partial = readFile(output);
    EXPECT_GT(partial.size(), 1000u);
    EXPECT_LT(partial.size(), wholeReport.size());
    EXPECT_TRUE(std::equal(partial.begin(), partial.end(), wholeReport.begin()));
    EXPECT_EQ(partial.back(), '\n');
    removeFolder(folder);
}

}  // namespace
}  // namespace morvatix::testing
