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

// An export format by name: the report only where asked for.
const OutputFormat* exportFormatNamed(const std::string& name, bool withReport)
{
    const OutputFormat* format = formatNamed(name);
    return format != nullptr && (withReport || !isReport(*format)) ? format : nullptr;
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
            options.request.base = TimeBase::relative;
            continue;
        }
        const bool takesValue = argument == "--format" || argument == "--date" || argument == "--to" ||
                                argument == "--jobs";
        if (!takesValue) {
            return usageError("unknown option \"" + argument + "\"");
        }
        if (index + 1 >= argumentCount) {
            return usageError(argument + " needs a value");
        }
        const std::string value = arguments[++index];
        if (argument == "--format") {
            format = exportFormatNamed(value, false);
            if (format == nullptr) {
                return usageError("unknown format \"" + value + "\" (known: " + formatList(false, ", ", ", ") + ")");
            }
        } else if (argument == "--date") {
            options.request.day = parseDate(value);
            if (!options.request.day) {
                return usageError("--date needs a day as YYYY-MM-DD from 1971 to 2999, not \"" + value + "\"");
            }
        } else if (argument == "--to") {
            target = exportFormatNamed(value, true);
            if (target == nullptr) {
                return usageError("unknown format \"" + value + "\" for --to (known: " + formatList(true, ", ", ", ") +
                                  ")");
            }
        } else {
            const std::optional<unsigned> jobs = parseJobs(value);
            if (!jobs) {
                return usageError("--jobs needs a whole number from 1 to 256, not \"" + value + "\"");
            }
            options.jobs = *jobs;
        }
    }

    if (target != nullptr) {
        if (format != nullptr) {
            return usageError("--format names the format of one OUTPUT; with --to the format is given");
        }
        if (operands.empty()) {
            return usageError("--to needs at least one capture");
        }
        options.action = ExporterAction::batch;
        options.request.format = target;
        options.captures = std::move(operands);
        return options;
    }
    if (options.jobs != 0) {
        return usageError("--jobs goes with --to");
    }
    if (operands.size() != 2) {
        return usageError(operands.size() < 2 ? "CAPTURE and OUTPUT are needed" : "too many names");
    }
    options.capture = operands[0];
    options.output = operands[1];
    if (format == nullptr) {
        if (options.output == "-") {
            return usageError("output \"-\" (standard output) needs --format " + formatList(false, "|", "|"));
        }
        format = formatOfPath(options.output);
        format = format != nullptr && !isReport(*format) ? format : nullptr;
    }
    if (format == nullptr) {
        const std::string suffix = suffixOfPath(options.output);
        return usageError((suffix.empty() ? "output \"" + options.output + "\" has no suffix"
                                          : "unknown output suffix \"" + suffix + "\"") +
                          " (known: " + formatList(false, ", ", ", ", true) + "; or give --format)");
    }
    options.request.format = format;
    options.action = ExporterAction::single;
    return options;
}

}  // namespace morvatix
