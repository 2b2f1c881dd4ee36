/*
 * Reads the exporter's arguments into ExporterOptions in stages, and the first problem at any
 * stage becomes a usage error. Each option is looked up in the option table, and its read function
 * fills OptionValues; help or version return at once. The remaining names then decide the run
 * (statistics, batch or single) and its format. The given options are then checked against that
 * run's kinds. Last, description files turn a CSV output into the signals table, and parseDate
 * checks a calendar day separately.
 */
#include "cli/export_options.h"

#include "cli/option_table.h"
#include "conversion/formats.h"
#include "conversion/plain_text.h"

#include <algorithm>

namespace morvatix {

namespace {

// Days of a common year; February gains its leap day where the table is used.
constexpr unsigned kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
bool isLeapYear(std::uint64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Every field but action and problem keeps its default.
ExporterOptions usageError(const std::string& problem)
{
    ExporterOptions options;
    options.action = ExporterAction::usageError;
    options.problem = problem;
    return options;
}

// The kinds of the run the options ask for, with the names left over; empty problem when they make one.
std::string decideRun(OptionValues& values, std::vector<std::string>& operands)
{
    ExporterOptions& options = values.options;
    // Statistics is tested before --to, so when both are given the statistics branch decides the
    // run.
    if (values.statistics) {
        if (operands.empty()) {
            return "--stats needs a capture";
        }
        // The last name is the CSV file when it is one (or -); every other name is a capture, and no capture
        // is a CSV file: a file typed in the wrong place must not be read, nor a capture overwritten.
        const std::string& last = operands.back();
        // With only one name toFile is false, so a lone "x.csv" falls to the loop below and is
        // refused; "a.DT b.DT t.csv" gives output t.csv and two captures.
        const bool toFile = operands.size() > 1 && (last == "-" || formatOfPath(last) == formatNamed("csv"));
        options.action = ExporterAction::statistics;
        options.output = toFile ? last : "-";
        if (toFile) {
            operands.pop_back();
        }
        for (const std::string& capture : operands) {
            if (capture == "-" || formatOfPath(capture) == formatNamed("csv")) {
                return "--stats writes its table as CSV to one file, named last, not \"" + capture + "\"";
            }
        }
        // captures is filled only for two or more captures; one capture leaves it empty.
        options.capture = operands[0];
        if (operands.size() > 1) {
            options.captures = std::move(operands);
        }
        options.request.format = &statisticsFormat(toFile);
        if (values.interval && options.request.seriesPath.empty()) {
            return "--interval goes with --series";
        }
        // Equal names, "-" included, would have both tables write to one file.
        if (!options.request.seriesPath.empty() && options.request.seriesPath == options.output) {
            return "--series needs a file of its own, not the statistics' \"" + options.output + "\"";
        }
        return "";
    }
    if (values.target != nullptr) {
        if (operands.empty()) {
            return "--to needs at least one capture";
        }
        options.action = ExporterAction::batch;
        options.request.format = values.target;
        options.captures = std::move(operands);
        return "";
    }
    // Without --stats or --to, exactly two names are needed: CAPTURE and OUTPUT.
    if (operands.size() != 2) {
        return operands.size() < 2 ? "CAPTURE and OUTPUT are needed" : "too many names";
    }
    options.capture = operands[0];
    options.output = operands[1];
    const OutputFormat* format = values.format;
    if (format == nullptr && options.output == "-") {
        return "output \"-\" (standard output) needs --format " + formatList("|", "|");
    }
    // A --format given wins over the output's suffix, which is only the fallback.
    format = format != nullptr ? format : formatOfPath(options.output);
    if (format == nullptr) {
        const std::string suffix = suffixOfPath(options.output);
        return (suffix.empty() ? "output \"" + options.output + "\" has no suffix"
                               : "unknown output suffix \"" + suffix + "\"") +
               " (known: " + formatList(", ", ", ", true) + "; or give --format)";
    }
    options.action = ExporterAction::single;
    options.request.format = format;
    return "";
}

unsigned runKindsOf(const ExporterOptions& options)
{
    // Only reached once decideRun has set statistics, batch or single, so the last branch here
    // means single.
    const unsigned mode = options.action == ExporterAction::statistics ? statisticsRun
                          : options.action == ExporterAction::batch    ? batchRun
                                                                       : oneOutputRun;
    // A report format adds its bit: "--to txt" yields batchRun | reportRun.
    return mode | (options.request.format != nullptr && isReport(*options.request.format) ? reportRun : 0u);
}

// The first option given (in the table's order) that does not apply to the run, said with what it is for.
std::string inapplicable(const std::vector<const ExporterOption*>& given, unsigned kinds)
{
    // Walking the table rather than given reports the first offending option in table order,
    // whatever order it was typed in.
    for (const ExporterOption& option : exporterOptions()) {
        if (std::find(given.begin(), given.end(), &option) == given.end()) {
            continue;
        }
        // The report is named first: it is what a txt run is, whether alone or with --to.
        for (const RunKind kind : {reportRun, statisticsRun, batchRun, oneOutputRun}) {
            // An option fits only when it applies to every kind the run has.
            if ((kinds & kind) != 0 && (option.appliesTo & kind) == 0) {
                return std::string(option.name) + " does not apply to " + runKindName(kind) + "; " + option.purpose;
            }
        }
    }
    return "";
}

// With descriptions a CSV output is the signals table, and no other format has a place for signals.
std::string signalsRefusal(ExporterOptions& options)
{
    ConversionRequest& request = options.request;
    // Message and signal names are refused unless a description file was given.
    if (options.descriptions.empty()) {
        return options.messageNames.empty() && options.signalNames.empty()
                   ? ""
                   : "--messages and --signals go with --dbc or --ldf";
    }
    if (options.action == ExporterAction::statistics) {
        return "";  // the statistics name each identifier's message
    }
    if (request.format == formatNamed("html")) {
        return "";  // the page names each identifier's message as its statistics do
    }
    if (request.format != formatNamed("csv")) {
        return "--dbc and --ldf decode into the signals table, which only CSV carries (.csv, --format csv or --to "
               "csv), not " + std::string(request.format->name);
    }
    // A CSV output becomes the signals format.
    request.format = &signalsFormat();
    return "";
}

}  // namespace

std::optional<LocalTime> parseDate(const std::string& text)
{
    std::uint64_t year = 0;
    std::uint64_t month = 0;
    std::uint64_t day = 0;
    // Length and dashes come first, so "2024-2-05" fails before any digit is parsed.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !parseDecimal(text, 0, 4, year) ||
        !parseDecimal(text, 5, 2, month) || !parseDecimal(text, 8, 2, day)) {
        return std::nullopt;
    }
    // Month is bounded here before it indexes kDaysInMonth, keeping month - 1 within 0 to 11.
    if (year < 1971 || year > 2999 || month < 1 || month > 12 || day < 1) {
        return std::nullopt;
    }
    // 2024-02-29 passes with 29 days; 2100-02-29 fails, 2100 being no leap year; 2024-04-31 fails.
    const std::uint64_t monthDays = kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    if (day > monthDays) {
        return std::nullopt;
    }
    LocalTime date;
    // All three fit 16 bits after the checks above.
    date.year = static_cast<std::uint16_t>(year);
    date.month = static_cast<std::uint16_t>(month);
    date.day = static_cast<std::uint16_t>(day);
    return date;
}

ExporterOptions readExporterOptions(int argumentCount, const char* const* arguments)
{
    OptionValues values;
    std::vector<const ExporterOption*> given;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int index = 1; index < argumentCount; ++index) {
        const std::string argument = arguments[index];
        // A lone "-", an empty argument, and everything after "--" are names, not options.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Split at the first '=' only, so "--date=x=y" looks up --date with the value "x=y".
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const ExporterOption* option = optionNamed(name);
        // A flag written with "=value" is refused as unknown.
        if (option == nullptr || (option->valueName == nullptr && equals != std::string::npos)) {
            return usageError("unknown option \"" + argument + "\"");
        }
        std::string value;
        if (option->valueName != nullptr) {
            if (equals == std::string::npos && index + 1 >= argumentCount) {
                return usageError(name + " needs a value");
            }
            // A separate value takes the next argument as it is, even when it starts with a dash.
            value = equals == std::string::npos ? arguments[++index] : argument.substr(equals + 1);
        }
        std::string problem;
        if (!option->read(value, values, problem)) {
            return usageError(problem);
        }
        // Help and version end reading: later arguments and all run checks are skipped.
        if (values.options.action == ExporterAction::help || values.options.action == ExporterAction::version) {
            return values.options;
        }
        // Repeated options are pushed each time; inapplicable only asks whether an option is
        // present.
        given.push_back(option);
    }
    // The run is settled first because the applicability and signals checks both depend on its
    // kinds and format.
    const std::string problem = decideRun(values, operands);
    if (!problem.empty()) {
        return usageError(problem);
    }
    const std::string refusal = inapplicable(given, runKindsOf(values.options));
    if (!refusal.empty()) {
        return usageError(refusal);
    }
    const std::string signals = signalsRefusal(values.options);
    return signals.empty() ? values.options : usageError(signals);
}

}  // namespace morvatix
