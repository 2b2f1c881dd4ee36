// The exporter's options, one entry each: the parser, the refusals of options
// given where they do not apply, --help, the man page and the docs' option
// reference are all made from this table. Adding an option is one entry.
#pragma once

#include "cli/export_options.h"

#include <span>
#include <string>

namespace morvatix {

// The kinds of run an option can apply to. A run is one of the first three,
// and also `reportRun` when it writes the report.
enum RunKind : unsigned {
    oneOutputRun = 1u << 0,   // CAPTURE OUTPUT
    batchRun = 1u << 1,       // --to FORMAT CAPTURE...
    statisticsRun = 1u << 2,  // --stats
    reportRun = 1u << 3,      // the report (txt), alone or with --to
};
constexpr unsigned kEveryRun = oneOutputRun | batchRun | statisticsRun | reportRun;

// What the parser gathers before it decides the kind of run.
struct OptionValues {
    ExporterOptions options;
    const OutputFormat* format = nullptr;  // --format
    const OutputFormat* target = nullptr;  // --to
    bool statistics = false;               // --stats
    bool interval = false;                 // --interval given
};

struct ExporterOption {
    const char* name;       // "--ids"
    const char* alias;      // "-h", or null
    const char* valueName;  // "LIST", or null for a flag
    const char* help;       // lines of the help, without indent
    unsigned appliesTo;     // RunKind bits
    const char* purpose;    // "it ...": said when it is given where it does not apply
    // Takes the value (empty for a flag) into `values`; false with `problem` when it is not one.
    bool (*read)(const std::string& value, OptionValues& values, std::string& problem);
};

std::span<const ExporterOption> exporterOptions();

// The option of this name or alias; null when there is none.
const ExporterOption* optionNamed(const std::string& name);

// "the report (txt)", "--stats": a kind of run as messages name it.
const char* runKindName(RunKind kind);

}  // namespace morvatix
