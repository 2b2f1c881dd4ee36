/*
 * Holds the constant table of output formats and answers lookups against it: by name (in any
 * case), by a path's suffix, and as a joined list for help text. The report, statistics and
 * signals formats are handed out by reference, so callers can compare formats by address. Only
 * kFormats is searched by name or suffix; the statistics and signals entries are reachable only
 * through their own getters.
 */
#include "conversion/formats.h"

#include "conversion/plain_text.h"
#include "conversion/record_loop.h"
#include "sinks/candump_log_sink.h"
#include "sinks/csv_sink.h"
#include "sinks/overview_page.h"
#include "sinks/pcapng_sink.h"
#include "sinks/report_sink.h"
#include "sinks/signals_sink.h"
#include "sinks/statistics_sink.h"
#include "sinks/vector_asc_sink.h"

#include <cstring>
#include <vector>

namespace morvatix {

namespace {

// Order matters: lookups return the first match, and formatList lists the formats in this order.
constexpr OutputFormat kFormats[] = {
    formatOf<CandumpLogSink>("log", ".log", "candump log (can-utils): CAN frames and overruns"),
    formatOf<VectorAscSink>("asc", ".asc", "Vector ASC: CAN frames and overruns on channel 1"),
    formatOf<PcapngSink>("pcapng", ".pcapng",
                         "pcapng for Wireshark: CAN frames, overruns on can0; LIN on lin0"),
    formatOf<CsvSink>("csv", ".csv", "CSV: a row per record of every kind, every value in a column"),
    formatOf<ReportSink>("txt", ".txt", "the report of morvatix"),
    formatOf<OverviewPageSink>("html", ".html",
                               "an overview page: load and identifiers over time, marks, statistics"),
};

// Both entries share the name "stats"; statisticsFormat picks by index, 0 for the table and 1 for
// CSV.
constexpr OutputFormat kStatistics[] = {
    formatOf<StatisticsSink<false>>("stats", "", "statistics per port and identifier", "Counted"),
    formatOf<StatisticsSink<true>>("stats", ".csv", "statistics per port and identifier, as CSV", "Counted"),
};

// Only `text` is folded to lower case, so `other` must already be lower case, as every suffix in
// kFormats is.
bool sameIgnoringCase(const std::string& text, const char* other)
{
    const std::size_t length = std::strlen(other);
    if (text.size() != length) {
        return false;
    }
    for (std::size_t index = 0; index < length; ++index) {
        const char character = text[index];
        if ((character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character) !=
            other[index]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const OutputFormat> outputFormats()
{
    return kFormats;
}

const OutputFormat& reportFormat()
{
    // Returns the "txt" entry inside kFormats itself, so isReport's address comparison holds for
    // formats found by name or suffix.
    return *formatNamed("txt");
}

constexpr OutputFormat kSignals =
    formatOf<SignalsSink>("csv", ".csv", "CSV: a row per decoded signal value", "Decoded");

const OutputFormat& signalsFormat()
{
    return kSignals;
}

const OutputFormat& statisticsFormat(bool csv)
{
    return kStatistics[csv ? 1 : 0];
}

const OutputFormat* formatNamed(const std::string& name)
{
    const std::string lower = lowerCaseAscii(name);
    for (const OutputFormat& format : kFormats) {
        // Names in kFormats are lower case, so "LOG" finds "log".
        if (lower == format.name) {
            return &format;
        }
    }
    return nullptr;
}

std::string suffixOfPath(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t separator = path.find_last_of("/\\");
    // A dot before the last separator lies in a directory name: "dir.v2/trace" has its dot at 3
    // and its slash at 6, so it gives "".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return "";
    }
    return path.substr(dot);
}

const OutputFormat* formatOfPath(const std::string& path)
{
    const std::string suffix = suffixOfPath(path);
    for (const OutputFormat& format : kFormats) {
        // No suffix in kFormats is empty, so a path without a suffix finds no format. "a/b.LOG"
        // gives ".LOG", which matches ".log".
        if (sameIgnoringCase(suffix, format.suffix)) {
            return &format;
        }
    }
    return nullptr;
}

std::string formatList(const char* separator, const char* last, bool suffixes)
{
    std::vector<std::string> listed;
    for (const OutputFormat& format : kFormats) {
        listed.push_back(suffixes ? format.suffix : format.name);
    }
    return joinedList(listed, separator, last);
}

}  // namespace morvatix
