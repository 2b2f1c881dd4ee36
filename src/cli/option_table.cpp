/*
 * Holds the exporter's option table, read from start to end. Each entry pairs an option's name,
 * optional alias, value placeholder and help text with the kinds of run it fits, a phrase on what
 * it does there, and the function that reads its value into OptionValues. Each reader returns
 * false when the value cannot be used, with its complaint in `problem`. Most readers fill
 * `problem` before they know the result, so it matters only on false. optionNamed finds an entry
 * by name or alias, exporterOptions gives the array in its order, and runKindName names a kind of
 * run for messages.
 */
#include "cli/option_table.h"

#include "conversion/formats.h"
#include "conversion/plain_text.h"

#include <algorithm>

namespace morvatix {

namespace {

// readJobs's complaint spells out 256, so the two must change together.
constexpr unsigned kMostJobs = 256;

// Options without a value ignore both the value and the problem, and cannot fail.
bool readHelp(const std::string&, OptionValues& values, std::string&)
{
    values.options.action = ExporterAction::help;
    return true;
}

bool readVersion(const std::string&, OptionValues& values, std::string&)
{
    values.options.action = ExporterAction::version;
    return true;
}

bool readFormat(const std::string& value, OptionValues& values, std::string& problem)
{
    values.format = formatNamed(value);
    // The list of known formats is built even when the name is known.
    problem = "unknown format \"" + value + "\" (known: " + formatList(", ", ", ") + ")";
    return values.format != nullptr;
}

bool readTarget(const std::string& value, OptionValues& values, std::string& problem)
{
    values.target = formatNamed(value);
    problem = "unknown format \"" + value + "\" for --to (known: " + formatList(", ", ", ") + ")";
    return values.target != nullptr;
}

bool readStatistics(const std::string&, OptionValues& values, std::string&)
{
    values.statistics = true;
    return true;
}

bool readSeries(const std::string& value, OptionValues& values, std::string& problem)
{
    problem = "--series needs a file named *.csv, not \"" + value + "\"";
    values.options.request.seriesPath = value;
    // Compares the format entries found for the path and for the name csv. The path is stored
    // before the check, even when it is refused.
    return formatOfPath(value) == formatNamed("csv");
}

// Seconds with up to four decimals: the clock counts in 100 µs; from 0.0001 to a day.
bool readInterval(const std::string& value, OptionValues& values, std::string& problem)
{
    problem = "--interval needs seconds from 0.0001 to 86400 with at most four decimals, such as 1 or 0.25, not \"" +
              value + "\"";
    // With no dot, point is the value's length. For "0.25", point is 1, whole is 0, there are 2
    // decimals and fraction is 25.
    const std::size_t point = std::min(value.find('.'), value.size());
    std::uint64_t whole = 0;
    std::uint64_t fraction = 0;
    const std::size_t decimals = point < value.size() ? value.size() - point - 1 : 0;
    // point 0 refuses an empty value and ".5". More than five whole digits exceed 86400, and "1."
    // has no decimals after its dot.
    if (point == 0 || point > 5 || !parseDecimal(value, 0, point, whole) || decimals > 4 ||
        (point < value.size() && (decimals == 0 || !parseDecimal(value, point + 1, decimals, fraction)))) {
        return false;
    }
    // Pads the fraction to four digits: "0.5" gives 5 and then 5000 ticks, and "0.25" gives 2500.
    for (std::size_t digit = decimals; digit < 4; ++digit) {
        fraction *= 10;
    }
    const std::uint64_t ticks = whole * 10'000 + fraction;
    // 86400 seconds are 864'000'000 ticks, so "86400.0001" is refused; zero is refused too.
    if (ticks == 0 || ticks > 864'000'000) {
        return false;
    }
    // Each tick is 100 µs, so the interval is stored in µs: 0.25 s gives 250000.
    values.options.request.seriesInterval = ticks * 100;
    values.interval = true;
    return true;
}

bool readDate(const std::string& value, OptionValues& values, std::string& problem)
{
    values.options.request.day = parseDate(value);
    problem = "--date needs a day as YYYY-MM-DD from 1971 to 2999, not \"" + value + "\"";
    return values.options.request.day.has_value();
}

bool readRelative(const std::string&, OptionValues& values, std::string&)
{
    values.options.request.base = TimeBase::relative;
    return true;
}

bool readJobs(const std::string& value, OptionValues& values, std::string& problem)
{
    std::uint64_t jobs = 0;
    problem = "--jobs needs a whole number from 1 to 256, not \"" + value + "\"";
    // Four or more characters are refused before parsing, so "0100" fails even though its value is
    // 100.
    if (value.size() > 3 || !parseDecimal(value, 0, value.size(), jobs) || jobs == 0 || jobs > kMostJobs) {
        return false;
    }
    values.options.jobs = static_cast<unsigned>(jobs);
    return true;
}

bool readIdentifiers(const std::string& value, OptionValues& values, std::string& problem)
{
    std::string wrong;
    if (parseIdentifiers(value, values.options.request.selection.identifiers, wrong)) {
        return true;
    }
    // Quotes only the part parseIdentifiers found wrong, not the whole value.
    problem = "--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,0x7E8, not \"" + wrong +
              "\"";
    return false;
}

bool readPorts(const std::string& value, OptionValues& values, std::string& problem)
{
    problem = "--ports needs can, lin or can,lin, not \"" + value + "\"";
    return parsePorts(value, values.options.request.selection);
}

// Shared by --from and --until; `name` appears only in the complaint.
bool readTimeBound(const char* name, std::optional<TimeBound>& bound, const std::string& value, std::string& problem)
{
    bound = parseTimeBound(value);
    problem = std::string(name) +
              " needs a clock time such as 13:07, 13:07:05 or 13:07:05.123, or seconds after the first record such "
              "as +12.5, not \"" + value + "\"";
    return bound.has_value();
}

bool readFrom(const std::string& value, OptionValues& values, std::string& problem)
{
    return readTimeBound("--from", values.options.request.selection.from, value, problem);
}

bool readUntil(const std::string& value, OptionValues& values, std::string& problem)
{
    return readTimeBound("--until", values.options.request.selection.until, value, problem);
}

bool readDescription(Bus bus, const std::string& value, OptionValues& values, std::string& problem)
{
    problem = std::string(bus == Bus::can ? "--dbc" : "--ldf") + " needs a file name";
    // The file is added before the check, in the order the options were given, with --dbc and
    // --ldf files in one list.
    values.options.descriptions.push_back({bus, value});
    return !value.empty();
}

bool readDbcFile(const std::string& value, OptionValues& values, std::string& problem)
{
    return readDescription(Bus::can, value, values, problem);
}

bool readLdfFile(const std::string& value, OptionValues& values, std::string& problem)
{
    return readDescription(Bus::lin, value, values, problem);
}

// "A,B,C": names, none empty; later options add to earlier ones.
bool readNames(const char* option, const std::string& value, std::vector<std::string>& names, std::string& problem)
{
    // The loop runs while start is at most the length, so the part after the last comma is checked
    // too. "A,B" gives A and B, then start is 4 and the loop ends. An empty value, "A," or "A,,B"
    // each reach a comma where start is, and return false.
    problem = std::string(option) + " needs names separated by commas, not \"" + value + "\"";
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        if (comma == start) {
            return false;
        }
        names.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
    return true;
}

bool readMessageNames(const std::string& value, OptionValues& values, std::string& problem)
{
    return readNames("--messages", value, values.options.messageNames, problem);
}

bool readSignalNames(const std::string& value, OptionValues& values, std::string& problem)
{
    return readNames("--signals", value, values.options.signalNames, problem);
}

bool readSalvage(const std::string&, OptionValues& values, std::string&)
{
    values.options.request.salvage = true;
    return true;
}

// Exports are both a single CAPTURE OUTPUT and --to.
constexpr unsigned kExports = oneOutputRun | batchRun;
// The same phrase serves every option that selects records.
constexpr const char* kSelects = "it selects the records of an export or of --stats";

// exporterOptions hands out this array as it stands, so the order here is the order callers see.
constexpr ExporterOption kOptions[] = {
    {"--format", nullptr, "FORMAT",
     "OUTPUT's format (a name above, without the dot), whatever\nits suffix; needed when OUTPUT is - (standard output)",
     oneOutputRun | reportRun, "it names the format of a single OUTPUT", readFormat},
    {"--to", nullptr, "FORMAT",
     "each CAPTURE to a file beside it with the format's\nsuffix; one line per capture, in order; status 2 if any\n"
     "failed",
     batchRun | reportRun, "it converts each CAPTURE to a file beside it", readTarget},
    {"--jobs", nullptr, "N",
     "captures converted at once with --to (default: one per\ncore); each formats its records on its share of "
     "the\ncores, a single capture on all of them",
     batchRun | reportRun,
     "it sets how many captures --to converts at once", readJobs},
    {"--stats", nullptr, nullptr,
     "per port and identifier: frames, first and last time,\nperiods, lengths, findings, and each port's bus load; "
     "to\nstandard output, or as CSV to FILE.csv",
     statisticsRun, "it counts a capture", readStatistics},
    {"--series", nullptr, "FILE.csv",
     "with --stats, each port's frames, bits and load per\ninterval of the clock, as CSV to FILE.csv",
     statisticsRun, "it writes the load over time of --stats", readSeries},
    {"--interval", nullptr, "SECONDS",
     "the intervals of --series, 0.0001 to 86400 seconds\n(default 1)",
     statisticsRun, "it sets the intervals of --series", readInterval},
    {"--date", nullptr, "YYYY-MM-DD", "the day the capture was recorded (default: the file's\ntime less the last record's clock)",
     kExports, "it dates the times an export writes", readDate},
    {"--relative", nullptr, nullptr,
     "times from the first record the format writes, which is\nat 0 s (a selection leaves the times as they are)",
     kExports, "it starts the times an export writes at 0", readRelative},
    {"--ids", nullptr, "LIST",
     "only these identifiers, hexadecimal with or without 0x:\n100-1FF,0x7E8 (LIN 0-3F)",
     kExports | statisticsRun, kSelects, readIdentifiers},
    {"--ports", nullptr, "PORTS", "only frames of these ports: can, lin or can,lin", kExports | statisticsRun,
     kSelects, readPorts},
    {"--from", nullptr, "TIME",
     "only records from TIME on: a clock time 13:07, 13:07:05\nor 13:07:05.123, or +12.5 seconds after the first "
     "record",
     kExports | statisticsRun, kSelects, readFrom},
    {"--until", nullptr, "TIME", "only records up to and at TIME (13:07:05 keeps\n13:07:05.000 and nothing after it)",
     kExports | statisticsRun, kSelects, readUntil},
    {"--dbc", nullptr, "FILE",
     "decode CAN signals with this DBC file (again for more\nfiles); a CSV output is then the signals table;\n"
     "with --stats or an .html page, it names each identifier's\nmessage",
     kExports | statisticsRun, "it decodes the signals of a CSV export", readDbcFile},
    {"--ldf", nullptr, "FILE",
     "decode LIN signals with this LDF file (again for more\nfiles); a CSV output is then the signals table;\n"
     "with --stats or an .html page, it names each identifier's\nframe",
     kExports | statisticsRun, "it decodes the signals of a CSV export", readLdfFile},
    {"--messages", nullptr, "NAMES", "with --dbc or --ldf: only the signals of these\nmessages (names separated by commas)",
     kExports, "it selects the signals of a CSV export", readMessageNames},
    {"--signals", nullptr, "NAMES", "with --dbc or --ldf: only these signals (names\nseparated by commas)", kExports,
     "it selects the signals of a CSV export", readSignalNames},
    {"--salvage", nullptr, nullptr, "a capture cut short gives the whole records it holds\n(status 3)", kEveryRun, "",
     readSalvage},
    {"--help", "-h", nullptr, "this text", kEveryRun, "", readHelp},
    {"--version", nullptr, nullptr, "the version", kEveryRun, "", readVersion},
};

}  // namespace

std::span<const ExporterOption> exporterOptions()
{
    return kOptions;
}

// A linear search that returns the first entry whose name or alias matches. The pointer points
// into the static table, so it stays valid for the whole run.
const ExporterOption* optionNamed(const std::string& name)
{
    for (const ExporterOption& option : kOptions) {
        if (name == option.name || (option.alias != nullptr && name == option.alias)) {
            return &option;
        }
    }
    return nullptr;
}

// reportRun breaks out of the switch to the final return.
const char* runKindName(RunKind kind)
{
    switch (kind) {
    case oneOutputRun:
        return "a single CAPTURE OUTPUT";
    case batchRun:
        return "--to";
    case statisticsRun:
        return "--stats";
    case reportRun:
        break;
    }
    return "the report (txt)";
}

}  // namespace morvatix
