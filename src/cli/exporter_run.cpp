#include "cli/exporter_run.h"

#include "cli/batch_export.h"
#include "cli/capture_names.h"
#include "cli/exit_status.h"
#include "cli/export_options.h"
#include "cli/messages.h"
#include "conversion/formats.h"

#include <string>

namespace morvatix {

namespace {

constexpr char kSynopsis[] =
    "usage: morvatix-export [OPTION]... CAPTURE OUTPUT\n"
    "       morvatix-export [OPTION]... --to FORMAT CAPTURE...\n"
    "       morvatix-export [OPTION]... --stats CAPTURE [FILE.csv]\n";

// The help, with the formats of the table.
std::string helpText()
{
    std::string text = "Writes the records of a capture in the format that OUTPUT's suffix names:\n";
    for (const OutputFormat& format : outputFormats()) {
        std::string suffix = format.suffix;
        suffix.resize(8, ' ');
        text += "  " + suffix + " " + format.description + "\n";
    }
    text += "An overrun (records the analyzer lost) is a CAN error frame: receive overflow.\n"
            "CAPTURE is named as for morvatix: \".DT\" is added when it has no extension.\n"
            "\n"
            "Time: a record's clock time on the capture's day, in local time. The day is the\n"
            "day the recording started (the capture file's time less its last record's\n"
            "clock), unless --date gives it. .log, .pcapng and .csv hold seconds since 1970;\n"
            "an .asc file's header holds the first record's second and each frame the\n"
            "seconds after it.\n"
            "\n"
            "Options (those with a value also as --name=value):\n"
            "  --date YYYY-MM-DD  the day the capture was recorded\n"
            "  --relative         times from the first record the format writes (a selection\n"
            "                     leaves the times as they are), which is at 0 s\n"
            "  --format FORMAT    " +
            formatList(", ", " or ") +
            ", whatever OUTPUT's suffix; needed for -\n"
            "  -                  as OUTPUT: write to standard output\n"
            "  --to FORMAT        each CAPTURE to a file beside it with the format's suffix.\n"
            "                     One line per capture, in order; status 2 if any failed\n"
            "  --jobs N           captures converted at once with --to (default: one per core)\n"
            "  --stats            per port and identifier: frames, first and last time,\n"
            "                     periods, lengths, findings, and each port's bus load; to\n"
            "                     standard output, or as CSV to FILE\n"
            "  --ids LIST         only these identifiers, hexadecimal: 100-1FF,7E8 (LIN 0-3F)\n"
            "  --ports PORTS      only frames of these ports: can, lin or can,lin\n"
            "  --from TIME        only records from TIME on: 13:07:05.123, or +12.5 seconds\n"
            "                     after the first record\n"
            "  --until TIME       only records up to TIME\n"
            "  --salvage          a capture cut short gives the whole records it holds\n"
            "                     (status 3)\n"
            "  -h, --help         this text;  --version  the version\n"
            "\n"
            "Messages go to standard error. Exit status 0 on success, 1 for a usage error,\n"
            "2 when a conversion failed, 3 when a capture cut short was salvaged.\n";
    return text;
}

}  // namespace

int runExporter(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* console)
{
    const ExporterOptions options = readExporterOptions(argumentCount, arguments);
    switch (options.action) {
    case ExporterAction::help:
        std::fputs(kSynopsis, out);
        std::fputs(helpText().c_str(), out);
        return kExitSuccess;
    case ExporterAction::version:
        std::fprintf(out, "morvatix-export %s\n", kProgramVersion);
        return kExitSuccess;
    case ExporterAction::usageError:
        std::fprintf(console, "morvatix-export: %s\n", escapedName(options.problem).c_str());
        std::fputs(kSynopsis, console);
        std::fputs("Try \"morvatix-export --help\" for more.\n", console);
        return kExitInputError;
    case ExporterAction::batch:
        return runBatch(options, console);
    case ExporterAction::single:
    case ExporterAction::statistics:
        break;
    }

    std::string inputPath = options.capture;
    if (!formCapturePath(inputPath)) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }
    std::fprintf(console, "  From: %s\n", quotedName(inputPath, Voice::exporter).c_str());
    std::fprintf(console, "  To  : %s\n", quotedName(options.output, Voice::exporter).c_str());
    const ConversionResult result = convertCapture(inputPath, options.output, options.request);
    if (result.outcome == ConversionOutcome::readerGone) {
        return exitStatusOf(result);  // quietly, as the shell's tools end when their reader is gone
    }
    const ResultText text = resultText(result, inputPath, options.output, options.request, Voice::exporter);
    for (const std::string& line : text.notes) {
        std::fprintf(console, "%s\n", line.c_str());
    }
    std::fprintf(console, "%s\n", text.message.c_str());
    if (!text.reason.empty()) {
        std::fprintf(console, "  Reason: %s\n", text.reason.c_str());
    }
    return exitStatusOf(result);
}

}  // namespace morvatix
