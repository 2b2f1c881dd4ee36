// The help, the manual pages and the option reference are made from the
// tables; the committed copies in docs/ must be what the tables make now, and
// every option must show in each.
#include "cli/exporter_reference.h"
#include "cli/option_table.h"
#include "sinks/csv_sink.h"
#include "program_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace morvatix::testing {
namespace {

std::string committed(const std::string& name)
{
    std::ifstream in(std::string(MORVATIX_SOURCE_DIR) + "/docs/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Document {
    const char* file;  // under docs/, or null for the help
    std::string text;
    std::string (*spelled)(const std::string& name);  // how the document writes an option's name
};

std::string asTyped(const std::string& name)
{
    return name;
}

std::string inRoff(const std::string& name)
{
    std::string out;
    for (const char character : name) {
        out += character == '-' ? "\\-" : std::string(1, character);
    }
    return out;
}

TEST(Reference, DocumentsAreMadeFromTheTables)
{
    const Document documents[] = {
        {nullptr, exporterHelp(), asTyped},
        {"man/morvatix-export.1", exporterManPage(), inRoff},
        {"options.md", exporterReference(), asTyped},
    };
    for (const Document& document : documents) {
        SCOPED_TRACE(document.file != nullptr ? document.file : "--help");
        for (const ExporterOption& option : exporterOptions()) {
            EXPECT_NE(document.text.find(document.spelled(option.name)), std::string::npos) << option.name;
        }
        if (document.file != nullptr) {
            EXPECT_EQ(committed(document.file), document.text)
                << "docs/" << document.file << " is stale: cmake --build build --target docs";
        }
    }
    EXPECT_EQ(committed("man/morvatix.1"), converterManPage())
        << "docs/man/morvatix.1 is stale: cmake --build build --target docs";
    // The column references in docs/columns.md are parts made from the column tables.
    const std::string columns = committed("columns.md");
    EXPECT_NE(columns.find("<!-- made: records columns -->"), std::string::npos);
    EXPECT_NE(columns.find("<!-- made: statistics columns -->"), std::string::npos);
    EXPECT_NE(columns.find("<!-- made: signals columns -->"), std::string::npos);
    EXPECT_EQ(columns, withMadePart(withMadePart(withMadePart(columns, "records columns", recordColumnsTable()),
                                                 "statistics columns", statisticsColumnsTable()),
                                    "signals columns", signalColumnsTable()))
        << "docs/columns.md is stale: cmake --build build --target docs";
    for (const ColumnDoc& column : recordColumns()) {
        EXPECT_NE(columns.find(std::string("| `") + column.name + "` |"), std::string::npos) << column.name;
    }
}

// Each page renders without a warning (a stray request or escape would give one).
TEST(Reference, ManualPagesRenderCleanly)
{
    if (!haveCommand("command -v man")) {
        GTEST_SKIP() << "man is not installed";
    }
    for (const char* page : {"morvatix.1", "morvatix-export.1"}) {
        SCOPED_TRACE(page);
        ProgramCall call;
        call.folder = std::string(MORVATIX_SOURCE_DIR) + "/docs/man";
        const ProgramRun run = runProgram(std::string("MANWIDTH=80 man --warnings -E UTF-8 -l ") + page, call);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.standardError, "");
        EXPECT_NE(run.standardOutput.find("EXIT STATUS"), std::string::npos);
    }
}

}  // namespace
}  // namespace morvatix::testing
