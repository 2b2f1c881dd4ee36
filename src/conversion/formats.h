// The table of output formats: everything the programs know of a format (its
// name, suffix, help line, what it carries, its rule of time and its sink)
// stands in one entry of it. Options, help texts and messages are made from it.
#pragma once

#include "conversion/format.h"

#include <span>
#include <string>

namespace morvatix {

std::span<const OutputFormat> outputFormats();

// The report that morvatix writes.
const OutputFormat& reportFormat();

// The statistics of a capture, as a table or as CSV; not among the formats of --format.
const OutputFormat& statisticsFormat(bool csv);

// The signals table: the CSV with --dbc or --ldf; not among the formats of --format.
const OutputFormat& signalsFormat();

// By name ("log"); null when there is none of that name.
const OutputFormat* formatNamed(const std::string& name);

// The suffix of a path's last component from its last dot ("" when it has none):
// the exporter's rule, on every system (morvatix's own are addExtension and
// renameExtension in platform/platform.h).
std::string suffixOfPath(const std::string& path);

// By the suffix of `path`, in any case; null when no format has it.
const OutputFormat* formatOfPath(const std::string& path);

// The formats' names ("log, asc, pcapng, csv or txt"), or their suffixes. `last` goes before the last one.
std::string formatList(const char* separator, const char* last, bool suffixes = false);

inline bool isReport(const OutputFormat& format)
{
    return &format == &reportFormat();
}

}  // namespace morvatix
