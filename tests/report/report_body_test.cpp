// The report as a whole: header, title and record lines in capture order.
#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace morvatix::testing {
namespace {

// The header and title take ten lines before the first record line.
constexpr std::size_t kHeaderAndTitleLines = 10;

struct Report {
    bool written = false;
    std::vector<std::string> lines;  // without their CR LF
    std::string text;
};

// A fixed context.now keeps the header the same on every run; limit caps the bytes the conversion
// may write.
Report writeReportOf(const Bytes& slots, std::size_t limit = SIZE_MAX)
{
    FormatContext context;
    context.now = kFixedTime;
    const ConvertedInMemory converted = convertInMemory(
        reportFormat(), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}), context, limit);
    Report report;
    report.text = converted.bytes;
    report.written = converted.outcome == WriteOutcome::written;
    std::size_t start = 0;
    // Splitting stops at the last CR LF, so the check after the loop fails if any bytes follow it
    // without one.
    for (std::size_t end = report.text.find("\r\n"); end != std::string::npos; end = report.text.find("\r\n", start)) {
        report.lines.push_back(report.text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, report.text.size()) << "every line ends with CR LF";
    return report;
}

std::vector<std::string> recordLines(const Bytes& slots)
{
    const Report report = writeReportOf(slots);
    EXPECT_TRUE(report.written);
    EXPECT_GE(report.lines.size(), kHeaderAndTitleLines);
    // Only the lines after the ten header and title lines are returned.
    return {report.lines.begin() + static_cast<std::ptrdiff_t>(kHeaderAndTitleLines), report.lines.end()};
}

TEST(ReportBody, UnknownKindsNeverRepeatThePreviousLine)
{
    Bytes slots = slotBytes(inputSlot(10));
    // Each unknown record gets a line of its own, so one input record and four unknown kinds make
    // five lines.
    for (std::uint8_t kind = 3; kind <= 6; ++kind) {
        SlotFields unknown = withLength(inputSlot(20), 9);
        unknown.recordKind = kind;
        const Bytes record = recordBytes(unknown);
        slots.insert(slots.end(), record.begin(), record.end());
    }
    const std::vector<std::string> lines = recordLines(slots);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "               == Unknown record kind 3 ==");
    EXPECT_EQ(lines[4], "               == Unknown record kind 6 ==");
}

TEST(ReportBody, FailedWriteStopsTheBody)
{
    const Bytes slots = joined({slotBytes(inputSlot(10)), slotBytes(inputSlot(20)), slotBytes(inputSlot(30))});
    const Report whole = writeReportOf(slots);
    ASSERT_TRUE(whole.written);
    ASSERT_EQ(whole.lines.size(), kHeaderAndTitleLines + 3);
    // Room for every line but the last.
    const Report cut = writeReportOf(slots, whole.text.size() - 1);
    EXPECT_FALSE(cut.written);
    EXPECT_EQ(cut.lines.size(), kHeaderAndTitleLines + 2);
}

}  // namespace
}  // namespace morvatix::testing
