// The overview page written by the exporter: chosen by its suffix or by --to,
// with the messages of a description named as text, whatever they hold.
#include "capture_writer.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <fstream>

namespace morvatix::testing {
namespace {

class OverviewPageProgramTest : public FolderTest {
protected:
    ProgramRun exporter(std::vector<std::string> arguments)
    {
        return runIn(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), std::move(arguments));
    }
};

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(OverviewPageProgramTest, NamesHostileMessagesAsText)
{
    Bytes slots;
    for (std::uint32_t index = 0; index < 10; ++index) {
        const Bytes record = recordBytes(withData(canSlot(36'000'000 + 100 * index, 0x100, false, 2), {1, 2}));
        slots.insert(slots.end(), record.begin(), record.end());
    }
    writeFile(path("k.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    // A name a DBC reader takes as one word, which would close the table's cell and run a script if written as is.
    const std::string name = "</td><script>document.title=1</script><img/src=x/onerror=x>&amp'A";
    std::ofstream(path("k.dbc"), std::ios::binary) << "BO_ 256 " << name << ": 2 ECU\n";
    const std::string escaped =
        "&lt;/td&gt;&lt;script&gt;document.title=1&lt;/script&gt;&lt;img/src=x/onerror=x&gt;&amp;amp&#39;A";

    struct Case {
        const char* label;
        std::vector<std::string> arguments;
        const char* page;
    };
    const Case cases[] = {
        {"by its suffix", {"--dbc", "k.dbc", "k", "k-page.html"}, "k-page.html"},
        {"by --to, beside the capture", {"--dbc", "k.dbc", "--to", "html", "k"}, "k.html"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const ProgramRun run = exporter(each.arguments);
        ASSERT_EQ(run.status, 0) << run.standardError;
        const std::string page = textOf(each.page);
        EXPECT_EQ(page.find(name), std::string::npos);
        EXPECT_EQ(page.find("<img"), std::string::npos);
        EXPECT_EQ(occurrences(page, "<script"), 1u);
        // Whole in the table's message cell; cut short with an ellipsis in the trace's label.
        EXPECT_NE(page.find("<td>" + escaped + "</td></tr>"), std::string::npos);
        EXPECT_NE(page.find("can 0x100 &lt;/td&gt;&lt;script&gt;docum\xE2\x80\xA6</text>"), std::string::npos);
    }
}

// With a selection that leaves records out the summaries say `selected`; they stay summaries of the table
// (marked as such, never cut with the identifier rows) whatever their word.
TEST_F(OverviewPageProgramTest, SummariesOfASelection)
{
    Bytes slots;
    for (std::uint32_t index = 0; index < 10; ++index) {
        const Bytes record =
            recordBytes(withData(canSlot(36'000'000 + 100 * index, index % 2 == 0 ? 0x100 : 0x200, false, 1), {1}));
        slots.insert(slots.end(), record.begin(), record.end());
    }
    writeFile(path("s.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    const ProgramRun run = exporter({"--ids", "100", "s", "s.html"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string page = textOf("s.html");
    EXPECT_NE(page.find("<tr class=\"all\"><td>can</td><td>selected</td><td>5</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr class=\"all\"><td>capture</td><td>selected</td><td>5</td>"), std::string::npos);
    EXPECT_EQ(page.find("<td>0x200</td>"), std::string::npos);
}

// Every standard identifier, each named by a description at great length in characters that take the most room
// escaped: the page keeps under its bound, the table's names cut with an ellipsis.
TEST_F(OverviewPageProgramTest, StaysBoundedWithLongNames)
{
    Bytes slots;
    for (std::uint32_t round = 0; round < 3; ++round) {
        for (std::uint32_t identifier = 0; identifier < 2048; ++identifier) {
            const Bytes record =
                recordBytes(withData(canSlot(36'000'000 + round * 1'000'000 + identifier * 400, identifier, false, 1),
                                     {static_cast<std::uint8_t>(identifier)}));
            slots.insert(slots.end(), record.begin(), record.end());
        }
    }
    writeFile(path("long.DT"), captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)}));
    std::string names;
    std::string longName;
    for (int index = 0; index < 1000; ++index) {
        longName += "<&";
    }
    for (std::uint32_t identifier = 0; identifier < 2048; ++identifier) {
        names += "BO_ " + std::to_string(identifier) + " " + longName + std::to_string(identifier) + ": 1 ECU\n";
    }
    std::ofstream(path("long.dbc"), std::ios::binary) << names;
    const ProgramRun run = exporter({"--dbc", "long.dbc", "long", "long.html"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const std::string page = textOf("long.html");
    EXPECT_LE(page.size(), 2u * 1024 * 1024);
    std::string cut;
    for (int index = 0; index < 60; ++index) {
        cut += "&lt;&amp;";
    }
    EXPECT_EQ(occurrences(page, "<td>" + cut + "\xE2\x80\xA6</td>"), 400u);
    EXPECT_NE(page.find("<span data-table-rows=\"2048\">"), std::string::npos);
}

}  // namespace
}  // namespace morvatix::testing
