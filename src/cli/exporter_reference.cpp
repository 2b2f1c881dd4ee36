#include "cli/exporter_reference.h"

#include "cli/exit_status.h"
#include "cli/option_table.h"
#include "conversion/formats.h"
#include "sinks/csv_sink.h"
#include "sinks/signals_sink.h"
#include "sinks/statistics_sink.h"

#include <vector>

namespace morvatix {

const char kExporterSynopsis[] = "usage: morvatix-export [OPTION]... CAPTURE OUTPUT\n"
                                 "       morvatix-export [OPTION]... --to FORMAT CAPTURE...\n"
                                 "       morvatix-export [OPTION]... --stats CAPTURE... [FILE.csv]\n";

namespace {

constexpr char kTimeText[] = "Time: a record's clock time on the capture's day, in local time. The day is the\n"
                             "day the recording started (the capture file's time less its last record's\n"
                             "clock), unless --date gives it. .log, .pcapng and .csv hold seconds since 1970;\n"
                             "an .asc file's header holds the first record's second and each frame the\n"
                             "seconds after it.\n";

constexpr char kOverrunText[] = "An overrun (records the analyzer lost) is a CAN error frame: receive overflow.\n";
constexpr char kCaptureNameText[] =
    "CAPTURE is named as for morvatix: \".DT\" is added when it has no extension,\n"
    "unless no such file exists and CAPTURE itself does. OUTPUT - is standard\n"
    "output.\n";

std::vector<std::string> linesOf(const char* text)
{
    std::vector<std::string> lines;
    std::string line;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(*at);
        }
    }
    lines.push_back(line);
    return lines;
}

// "--date YYYY-MM-DD", "-h, --help".
std::string optionHeading(const ExporterOption& option)
{
    std::string heading = option.alias != nullptr ? std::string(option.alias) + ", " : "";
    heading += option.name;
    if (option.valueName != nullptr) {
        heading += std::string(" ") + option.valueName;
    }
    return heading;
}

// Text for roff: a leading dot or quote would be a request, a backslash an escape, a hyphen may break.
std::string roffText(const std::string& text)
{
    std::string out;
    for (const char character : text) {
        if (character == '\\') {
            out += "\\e";
        } else if (character == '-') {
            out += "\\-";
        } else {
            out += character;
        }
    }
    const bool request = !out.empty() && (out[0] == '.' || out[0] == '\'');
    return request ? "\\&" + out : out;
}

// One paragraph of the help's lines, for roff.
std::string roffParagraph(const char* text)
{
    std::string out;
    for (const std::string& line : linesOf(text)) {
        if (!line.empty()) {
            out += roffText(line) + "\n";
        }
    }
    return out;
}

std::string manPageHead(const char* name, const char* summary)
{
    return std::string(".TH ") + roffText(name) + " 1 \"\" \"morvatix " + kProgramVersion + "\" \"User Commands\"\n" +
           ".SH NAME\n" + roffText(name) + " \\- " + summary + "\n";
}

std::string manExitStatuses(bool converter)
{
    std::string out = ".SH EXIT STATUS\n";
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        if (converter && !each.converter) {
            continue;
        }
        out += ".TP\n.B " + std::to_string(each.status) + "\n" + roffText(each.meaning) + "\n";
    }
    return out;
}

}  // namespace

std::string exporterHelp()
{
    std::string text = kExporterSynopsis;
    text += "Writes the records of a capture in the format that OUTPUT's suffix names:\n";
    for (const OutputFormat& format : outputFormats()) {
        std::string suffix = format.suffix;
        suffix.resize(8, ' ');
        text += "  " + suffix + " " + format.description + "\n";
    }
    text += std::string(kOverrunText) + kCaptureNameText + "\n" + kTimeText + "\n" +
            "Options (those with a value also as --name=value):\n";
    std::size_t width = 0;
    for (const ExporterOption& option : exporterOptions()) {
        width = std::max(width, optionHeading(option).size());
    }
    for (const ExporterOption& option : exporterOptions()) {
        std::string heading = optionHeading(option);
        heading.resize(width, ' ');
        bool first = true;
        for (const std::string& line : linesOf(option.help)) {
            text += "  " + (first ? heading : std::string(width, ' ')) + "  " + line + "\n";
            first = false;
        }
    }
    text += "\nMessages go to standard error. Exit status:\n";
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        std::string status = std::to_string(each.status);
        status.resize(4, ' ');
        text += "  " + status + each.meaning + "\n";
    }
    return text;
}

std::string exporterManPage()
{
    std::string page = manPageHead("morvatix-export", "export captures of the two-port bus analyzer");
    page += ".SH SYNOPSIS\n";
    for (const std::string& line : linesOf(kExporterSynopsis)) {
        const std::size_t name = line.find("morvatix-export");
        if (name != std::string::npos) {
            page += ".B morvatix\\-export\n" + roffText(line.substr(name + 16)) + "\n.br\n";
        }
    }
    page += ".SH DESCRIPTION\nWrites the records of a capture in the format that the suffix of\n.I OUTPUT\nnames:\n";
    for (const OutputFormat& format : outputFormats()) {
        page += ".TP\n.B " + roffText(format.suffix) + "\n" + roffText(format.description) + "\n";
    }
    page += ".PP\n" + roffParagraph(kOverrunText) + roffParagraph(kCaptureNameText) + ".PP\n" +
            roffParagraph(kTimeText) + ".SH OPTIONS\nOptions with a value are also written \\fB\\-\\-name=\\fIvalue\\fR.\n";
    for (const ExporterOption& option : exporterOptions()) {
        page += ".TP\n";
        if (option.alias != nullptr) {
            page += std::string("\\fB") + roffText(option.alias) + "\\fR, ";
        }
        page += std::string("\\fB") + roffText(option.name) + "\\fR";
        if (option.valueName != nullptr) {
            page += std::string(" \\fI") + roffText(option.valueName) + "\\fR";
        }
        page += "\n";
        page += roffParagraph(option.help);
    }
    page += manExitStatuses(false);
    page += ".SH SEE ALSO\n.BR morvatix (1)\n";
    return page;
}

std::string converterManPage()
{
    std::string page = manPageHead("morvatix", "report of a capture of the two-port bus analyzer");
    page += ".SH SYNOPSIS\n.B morvatix\n.RI [ CAPTURE ]\n.br\n.B morvatix\n.BR \\-\\-help \" | \" \\-\\-version\n";
    page += ".SH DESCRIPTION\n"
            "Converts a capture of the two-port bus analyzer into a text report beside it:\n"
            ".I CAPTURE\n"
            "is read (\\fB.DT\\fR is added when the name has no extension) and the report is written\n"
            "under the same name with the extension\n.BR .txt ,\nwith CR LF line ends.\n"
            "Without\n.I CAPTURE\nthe name is asked for on standard input.\n"
            "Messages go to standard error.\n"
            "A capture named like an option is reached as\n.B ./\\-\\-help\n.PP\n"
            "An existing report is replaced only when the new one is complete; a capture is\n"
            "never overwritten.\n";
    page += ".SH OPTIONS\n.TP\n.BR \\-h \", \" \\-\\-help\nprint the usage and exit\n"
            ".TP\n.B \\-\\-version\nprint the version and exit\n";
    page += manExitStatuses(true);
    page += ".SH SEE ALSO\n.BR morvatix\\-export (1)\n";
    return page;
}

std::string exporterReference()
{
    std::string text = "# Option reference\n\n"
                       "Made from the program's own tables (`src/cli/option_table.cpp`, "
                       "`src/conversion/formats.cpp`, `src/cli/exit_status.h`); do not edit by hand: "
                       "`cmake --build build --target docs` writes it again.\n\n```\n";
    text += kExporterSynopsis;
    text += "```\n\n## Formats\n\n| Format | Suffix | What it holds |\n|---|---|---|\n";
    for (const OutputFormat& format : outputFormats()) {
        text += std::string("| `") + format.name + "` | `" + format.suffix + "` | " + format.description + " |\n";
    }
    text += "\n## Options\n\nOptions with a value are also written `--name=value`.\n\n"
            "| Option | Applies to | What it does |\n|---|---|---|\n";
    for (const ExporterOption& option : exporterOptions()) {
        std::string applies;
        for (const RunKind kind : {oneOutputRun, batchRun, statisticsRun, reportRun}) {
            if ((option.appliesTo & kind) != 0) {
                applies += (applies.empty() ? "" : ", ") + std::string(runKindName(kind));
            }
        }
        std::string help;
        for (const std::string& line : linesOf(option.help)) {
            help += (help.empty() ? "" : " ") + line;
        }
        text += "| `" + optionHeading(option) + "` | " + applies + " | " + help + " |\n";
    }
    text += "\n## Exit status\n\n| Status | morvatix | morvatix-export | Meaning |\n|---|---|---|---|\n";
    for (const ExitStatusMeaning& each : kExitStatusMeanings) {
        text += "| " + std::to_string(each.status) + " | " + (each.converter ? "yes" : "") + " | yes | " +
                each.meaning + " |\n";
    }
    return text;
}

namespace {

std::string columnsTable(std::span<const ColumnDoc> columns)
{
    std::string text = "| column | meaning and values | empty for |\n| --- | --- | --- |\n";
    for (const ColumnDoc& column : columns) {
        text += std::string("| `") + column.name + "` | " + column.meaning + " | " + column.emptyFor + " |\n";
    }
    return text;
}

}  // namespace

std::string recordColumnsTable()
{
    return columnsTable(recordColumns());
}

std::string signalColumnsTable()
{
    return columnsTable(signalColumns());
}

std::string statisticsColumnsTable()
{
    const auto cell = [](const char* text) { return *text == '\0' ? std::string("-") : std::string(text); };
    std::string text = "| column | identifier rows | `all` rows | `capture` row |\n| --- | --- | --- | --- |\n";
    for (const StatisticsColumn& column : statisticsColumns()) {
        text += std::string("| `") + column.title + "` | " + cell(column.identifierRows) + " | " +
                cell(column.allRows) + " | " + cell(column.captureRow) + " |\n";
    }
    return text;
}

std::string withMadePart(const std::string& document, const std::string& name, const std::string& made)
{
    const std::string start = "<!-- made: " + name + " -->\n";
    const std::string end = "<!-- end: " + name + " -->";
    const std::size_t from = document.find(start);
    const std::size_t to = from == std::string::npos ? from : document.find(end, from);
    if (to == std::string::npos) {
        return document;
    }
    return document.substr(0, from + start.size()) + made + document.substr(to);
}

}  // namespace morvatix
