#include "cli/export_options.h"

#include "conversion/formats.h"

#include <cstring>

namespace morvatix {

namespace {

constexpr unsigned kMostJobs = 256;
constexpr unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool parseNumber(const std::string& text, std::size_t from, std::size_t count, unsigned& value)
{
    if (from + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t index = from; index < from + count; ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(text[index] - '0');
    }
    return true;
}

bool isLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::optional<unsigned> parseJobs(const std::string& text)
{
    unsigned jobs = 0;
    if (text.empty() || text.size() > 3 || !parseNumber(text, 0, text.size(), jobs) || jobs == 0 ||
        jobs > kMostJobs) {
        return std::nullopt;
    }
    return jobs;
}

ExporterOptions usageError(const std::string& problem)
{
    ExporterOptions options;
    options.action = ExporterAction::usageError;
    options.problem = problem;
    return options;
}

// The options that take a value, as "--name VALUE" or "--name=VALUE".
constexpr const char* kValueOptions[] = {"--format", "--date", "--to", "--jobs", "--ids", "--ports", "--from", "--until"};

bool takesValue(const std::string& name)
{
    for (const char* option : kValueOptions) {
        if (name == option) {
            return true;
        }
    }
    return false;
}

// What a given option does not apply to, or empty.
std::string inapplicable(const ExporterOptions& options, bool relative, bool dateGiven)
{
    const ConversionRequest& request = options.request;
    const bool report = request.format != nullptr && isReport(*request.format);
    const bool statistics = options.action == ExporterAction::statistics;
    if (!report && !statistics) {
        return "";
    }
    const std::string what = statistics ? "--stats" : "the report (txt)";
    const std::string why = statistics ? ", which counts by the analyzer's clock" : ", which shows the analyzer's clock";
    if (relative) {
        return "--relative does not apply to " + what + why;
    }
    if (dateGiven) {
        return "--date does not apply to " + what + why;
    }
    if (report && selects(request.selection)) {
        return "--ids, --ports, --from and --until do not apply to the report (txt), which shows every record";
    }
    return "";
}

}  // namespace

std::optional<LocalTime> parseDate(const std::string& text)
{
    unsigned year = 0;
    unsigned month = 0;
    unsigned day = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !parseNumber(text, 0, 4, year) ||
        !parseNumber(text, 5, 2, month) || !parseNumber(text, 8, 2, day)) {
        return std::nullopt;
    }
    if (year < 1971 || year > 2999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    const unsigned monthDays = kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > monthDays) {
        return std::nullopt;
    }
    LocalTime date;
    date.year = static_cast<std::uint16_t>(year);
    date.month = static_cast<std::uint16_t>(month);
    date.day = static_cast<std::uint16_t>(day);
    return date;
}

ExporterOptions readExporterOptions(int argumentCount, const char* const* arguments)
{
    ExporterOptions options;
    const OutputFormat* format = nullptr;
    const OutputFormat* target = nullptr;
    bool statistics = false;
    bool relative = false;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int index = 1; index < argumentCount; ++index) {
        const std::string argument = arguments[index];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help" || argument == "-h") {
            options.action = ExporterAction::help;
            return options;
        }
        if (argument == "--version") {
            options.action = ExporterAction::version;
            return options;
        }
        if (argument == "--relative") {
            relative = true;
            options.request.base = TimeBase::relative;
            continue;
        }
        if (argument == "--stats") {
            statistics = true;
            continue;
        }
        if (argument == "--salvage") {
            options.request.salvage = true;
            continue;
        }
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (!takesValue(name)) {
            return usageError("unknown option \"" + argument + "\"");
        }
        if (equals == std::string::npos && index + 1 >= argumentCount) {
            return usageError(name + " needs a value");
        }
        const std::string value = equals == std::string::npos ? arguments[++index] : argument.substr(equals + 1);
        if (name == "--format") {
            format = formatNamed(value);
            if (format == nullptr) {
                return usageError("unknown format \"" + value + "\" (known: " + formatList(", ", ", ") + ")");
            }
        } else if (name == "--date") {
            options.request.day = parseDate(value);
            if (!options.request.day) {
                return usageError("--date needs a day as YYYY-MM-DD from 1971 to 2999, not \"" + value + "\"");
            }
        } else if (name == "--to") {
            target = formatNamed(value);
            if (target == nullptr) {
                return usageError("unknown format \"" + value + "\" for --to (known: " + formatList(", ", ", ") + ")");
            }
        } else if (name == "--jobs") {
            const std::optional<unsigned> jobs = parseJobs(value);
            if (!jobs) {
                return usageError("--jobs needs a whole number from 1 to 256, not \"" + value + "\"");
            }
            options.jobs = *jobs;
        } else if (name == "--ids") {
            std::string wrong;
            if (!parseIdentifiers(value, options.request.selection.identifiers, wrong)) {
                return usageError("--ids needs hexadecimal identifiers and ranges up to 1FFFFFFF such as 100-1FF,7E8, "
                                  "not \"" + wrong + "\"");
            }
        } else if (name == "--ports") {
            if (!parsePorts(value, options.request.selection)) {
                return usageError("--ports needs can, lin or can,lin, not \"" + value + "\"");
            }
        } else {
            const std::optional<TimeBound> bound = parseTimeBound(value);
            if (!bound) {
                return usageError(name + " needs a clock time such as 13:07:05.123 or seconds after the first record "
                                         "such as +12.5, not \"" + value + "\"");
            }
            (name == "--from" ? options.request.selection.from : options.request.selection.until) = bound;
        }
    }

    if (statistics) {
        if (target != nullptr || format != nullptr) {
            return usageError("--stats writes statistics; it goes with neither --to nor --format");
        }
        if (operands.empty() || operands.size() > 2) {
            return usageError(operands.empty() ? "--stats needs a capture" : "--stats takes a capture and at most a file");
        }
        options.action = ExporterAction::statistics;
        options.capture = operands[0];
        options.output = operands.size() == 2 ? operands[1] : "-";
        // A second capture typed by analogy with --to must not become the statistics file.
        if (options.output != "-" && formatOfPath(options.output) != formatNamed("csv")) {
            return usageError("--stats writes its table as CSV to a file named *.csv (or - for standard output), "
                              "not \"" + options.output + "\"");
        }
        options.request.format = &statisticsFormat(operands.size() == 2);
    } else if (target != nullptr) {
        if (format != nullptr) {
            return usageError("--format names the format of one OUTPUT; with --to the format is given");
        }
        if (operands.empty()) {
            return usageError("--to needs at least one capture");
        }
        options.action = ExporterAction::batch;
        options.request.format = target;
        options.captures = std::move(operands);
    } else {
        if (operands.size() != 2) {
            return usageError(operands.size() < 2 ? "CAPTURE and OUTPUT are needed" : "too many names");
        }
        options.capture = operands[0];
        options.output = operands[1];
        if (format == nullptr) {
            if (options.output == "-") {
                return usageError("output \"-\" (standard output) needs --format " + formatList("|", "|"));
            }
            format = formatOfPath(options.output);
        }
        if (format == nullptr) {
            const std::string suffix = suffixOfPath(options.output);
            return usageError((suffix.empty() ? "output \"" + options.output + "\" has no suffix"
                                              : "unknown output suffix \"" + suffix + "\"") +
                              " (known: " + formatList(", ", ", ", true) + "; or give --format)");
        }
        options.action = ExporterAction::single;
        options.request.format = format;
    }
    if (options.jobs != 0 && options.action != ExporterAction::batch) {
        return usageError("--jobs goes with --to");
    }
    const std::string problem = inapplicable(options, relative, options.request.day.has_value());
    return problem.empty() ? options : usageError(problem);
}

}  // namespace morvatix
