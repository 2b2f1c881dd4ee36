// The reading stage and the writing stage of both programs, on real files:
// what each prints and leaves behind when the capture changes under them.
#include "app/capture_reading.h"
#include "app/output_file.h"
#include "report/report_body.h"

#include "capture_writer.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        result.converted = writeOutputFile(output, input, FailedOutput::keptAsWritten, keptConsole(result.console),
                                           [&](Output& report) {
            return writeReportBody(report, capture.settings, capture.source, capture.slotArray, kFixedTime);
        });
    }
    return result;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A capture that becomes unreadable part-way leaves no report created or
// changed, even though lines were already written: an old report stays byte
// for byte, and no temporary file is left.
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
    for (const bool oldReport : {true, false}) {
        SCOPED_TRACE(oldReport ? "over an old report" : "no report before");
        writeFile(input, capture);
        fs::remove(output);
        if (oldReport) {
            writeFile(output, Bytes{'o', 'l', 'd', '\r', '\n'});
        }
        const Conversion cut = convert(input, output, [&] { fs::resize_file(input, capture.size() / 2); });
        EXPECT_FALSE(cut.converted);
        EXPECT_EQ(cut.console, "Cannot read file \"" + input + "\"\n");
        EXPECT_EQ(namesIn(folder), oldReport ? (std::vector<std::string>{"cut.DT", "cut.txt"})
                                             : (std::vector<std::string>{"cut.DT"}));
        if (oldReport) {
            EXPECT_EQ(readFile(output), (Bytes{'o', 'l', 'd', '\r', '\n'}));
        }
    }
    removeFolder(folder);
}

}  // namespace
}  // namespace morvatix::testing
