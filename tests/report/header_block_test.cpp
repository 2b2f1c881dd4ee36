/*
 * Writes the report's header block into a memory output, from sample settings with chosen CAN and
 * LIN rates, and checks its text line by line. The block is nine CR LF lines: a stamped frame
 * line, a CAN title with its rate and estimate, the same three for LIN, a closing frame line and
 * an empty line. A byte limit on the memory output shows that a line that cannot be written ends
 * the block.
 */
#include "report/header_block.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

struct Header {
    bool written = false;
    std::string text;
};

// The limit caps the bytes the memory output accepts, and SIZE_MAX leaves it uncapped.
Header headerFor(std::int32_t canRate, std::int32_t linRate, std::size_t limit = SIZE_MAX)
{
    SettingsValues values = sampleSettings();
    setCanBaudRate(values, canRate);
    setLinBaudRate(values, linRate);
    Header header;
    Output report = memoryOutput(header.text, limit);
    // kFixedTime fixes the stamp in the first line, so whole texts can be compared.
    header.written = writeHeaderBlock(decodedSettings(values), kFixedTime, report);
    return header;
}

// The header's line `number` (1 to 9), without its CR LF.
std::string headerLine(const std::string& text, int number)
{
    std::size_t start = 0;
    for (int line = 1; line < number; ++line) {
        start = text.find("\r\n", start) + 2;
    }
    return text.substr(start, text.find("\r\n", start) - start);
}

TEST(HeaderBlock, ExampleBlock)
{
    const Header header = headerFor(900'000, 200'000);
    EXPECT_TRUE(header.written);
    EXPECT_EQ(header.text,
              "*===============[2024-03-07 14:05:09]=*\r\n"
              "*  CAN port                           *\r\n"
              "*    Baudrate: 900k bps               *\r\n"
              "*            (909090.9 bps  +1.010 %) *\r\n"
              "*  LIN port                           *\r\n"
              "*    Baudrate:20000 bps               *\r\n"
              "*           (19968.051 bps  -0.159 %) *\r\n"
              "*=====================================*\r\n"
              "\r\n");
}

TEST(HeaderBlock, BitRateAndEstimateLines)
{
    struct Case {
        std::int32_t canRate;
        std::int32_t linRate;
        const char* line3;
        const char* line4;
        const char* line6;
        const char* line7;
    };
    // The CAN rate shows as whole thousands cut toward zero: 83333 gives 83k and -1500 gives -1k.
    // The LIN setting shows as its tenth: 192005 gives 19200 and -5 gives 0. A value wider than
    // its field pushes the closing star right instead of being cut. The percent compares the
    // estimate with the exact setting, so a LIN setting of 0 gives n/a, while -5, taken as -0.5,
    // gives -80099.999 %.
    const Case cases[] = {
        {500'000, 192'000, "*    Baudrate: 500k bps               *", "*             (500000.0 bps  0.000 %) *",
         "*    Baudrate:19200 bps               *", "*            (19200.000 bps  0.000 %) *"},
        {83'333, 192'005, "*    Baudrate:  83k bps               *", "*              (83333.3 bps  0.000 %) *",
         "*    Baudrate:19200 bps               *", "*           (19200.000 bps  -0.002 %) *"},
        {-1'500, -5, "*    Baudrate:  -1k bps               *", "*                  (1.0 bps  0.000 %) *",
         "*    Baudrate:    0 bps               *", "*         (400.000 bps  -80099.999 %) *"},
        {0, 0, "*    Baudrate:   0k bps               *", "*                  (1.0 bps  0.000 %) *",
         "*    Baudrate:    0 bps               *", "*                  (400.000 bps  n/a) *"},
        {10'000'000, 1'000'000, "*    Baudrate:10000k bps               *", "*           (10000000.0 bps  0.000 %) *",
         "*    Baudrate:100000 bps               *", "*          (26041.667 bps  -73.957 %) *"},
        {2'147'483'647, 1, "*    Baudrate:2147483k bps               *", "*         (10000000.0 bps  -99.533 %) *",
         "*    Baudrate:    0 bps               *", "*        (400.000 bps  +399900.000 %) *"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.canRate);
        const Header header = headerFor(each.canRate, each.linRate);
        ASSERT_TRUE(header.written);
        EXPECT_EQ(headerLine(header.text, 3), each.line3);
        EXPECT_EQ(headerLine(header.text, 4), each.line4);
        EXPECT_EQ(headerLine(header.text, 6), each.line6);
        EXPECT_EQ(headerLine(header.text, 7), each.line7);
    }
}

TEST(HeaderBlock, FailedLineStopsTheBlock)
{
    const Header whole = headerFor(500'000, 192'000);
    std::size_t fourLines = 0;
    for (int line = 0; line < 4; ++line) {
        fourLines = whole.text.find("\r\n", fourLines) + 2;
    }
    // Five bytes past the fourth line cannot hold the fifth line, so that write is refused. The
    // block then reports failure, and the text keeps only the first four lines.
    const Header cut = headerFor(500'000, 192'000, fourLines + 5);
    EXPECT_FALSE(cut.written);
    EXPECT_EQ(cut.text, whole.text.substr(0, fourLines));
}

}  // namespace
}  // namespace morvatix::testing
