// Writes the manual pages and the option reference from the programs' own
// tables into the folder given (docs/); a test keeps the committed copies equal.
#include "cli/exporter_reference.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Takes exactly one argument, the folder; each name in the table starts with a slash and is
// appended to it as is.
int main(int argumentCount, char** arguments)
{
    if (argumentCount != 2) {
        std::fputs("usage: make_docs DOCS_FOLDER\n", stderr);
        return 1;
    }
    const std::string folder = arguments[1];
    // columns.md is rebuilt from its own current text, passed through withMadePart once per named
    // part with that part's table; it is read here, before the loop below reopens it with
    // truncation.
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"/man/morvatix.1", morvatix::converterManPage()},
        {"/man/morvatix-export.1", morvatix::exporterManPage()},
        {"/options.md", morvatix::exporterReference()},
        {"/columns.md",
         morvatix::withMadePart(
             morvatix::withMadePart(morvatix::withMadePart(fileText(folder + "/columns.md"), "records columns",
                                                           morvatix::recordColumnsTable()),
                                    "statistics columns", morvatix::statisticsColumnsTable()),
             "signals columns", morvatix::signalColumnsTable())},
    };
    // Each file is rewritten whole; the first failed flush ends the run with status 1, leaving
    // earlier files already written.
    for (const auto& file : files) {
        std::ofstream out(folder + file.name, std::ios::binary);
        out << file.text;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), file.name);
            return 1;
        }
    }
    return 0;
}
