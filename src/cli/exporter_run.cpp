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
    "usage: morvatix-export [--date YYYY-MM-DD] [--relative] [--format FORMAT] CAPTURE OUTPUT\n"
    "       morvatix-export [--date YYYY-MM-DD] [--relative] [--jobs N] --to FORMAT CAPTURE...\n";

// The help, with the formats of the table.
std::string helpText()
{
    std::string text = "Writes the CAN and LIN frames of a capture in the format that OUTPUT's suffix names:\n";
    for (const OutputFormat& format : outputFormats()) {
        if (!isReport(format)) {
            std::string suffix = format.suffix;
            suffix.resize(8, ' ');
            text += "  " + suffix + " " + format.description + "\n";
        }
    }
    text += "An overrun (records the analyzer lost) is a CAN error frame: receive overflow.\n"
            "CAPTURE is named as for morvatix: \".DT\" is added when it has no extension.\n"
            "\n"
            "Time: a record's clock time on the capture's day, in local time. The day is the\n"
            "day the capture file was last written, unless --date gives it. .log and .pcapng\n"
            "hold seconds since 1970; an .asc file's header holds the first record's second\n"
            "and each frame the seconds after it.\n"
            "\n"
            "Options:\n"
            "  --date YYYY-MM-DD  the day the capture was recorded\n"
            "  --relative         times from the first exported record, which is at 0 s\n"
            "  --format FORMAT    " +
            formatList(false, ", ", " or ") +
            ", whatever OUTPUT's suffix; needed for -\n"
            "  -                  as OUTPUT: write to standard output\n"
            "  --to FORMAT        each CAPTURE to a file beside it with the format's suffix;\n"
            "                     FORMAT is " +
            formatList(true, ", ", " or ") + " (" + reportFormat().description +
            ").\n"
            "                     One line per capture, in order; status 2 if any failed\n"
            "  --jobs N           captures converted at once with --to (default: one per core)\n"
            "  -h, --help         this text;  --version  the version\n"
            "\n"
            "Messages go to standard error. Exit status 0 on success, 1 for a usage error,\n"
            "2 when a conversion failed.\n";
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
    const ResultText text = resultText(result, inputPath, options.output, *options.request.format, Voice::exporter);
    std::fprintf(console, "%s\n", text.message.c_str());
    if (!text.reason.empty()) {
        std::fprintf(console, "  Reason: %s\n", text.reason.c_str());
    }
    return result.outcome == ConversionOutcome::converted ? kExitSuccess : kExitConversionFailed;
}

}  // namespace morvatix
