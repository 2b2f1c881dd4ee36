/*
 * Runs the exporter once: it reads the command line, then loads any signal descriptions when the
 * run exports or counts. It then prints help, the version or a usage error, hands a batch to
 * runBatch, converts or counts one capture, or counts several captures together. For a capture
 * run, the console gets the From and To lines, then the notes, the message and the reason, and the
 * function returns the result's exit status. The signal set lives on runExporter's stack, and
 * options.request holds only its address for the rest of the run.
 */
#include "cli/exporter_run.h"

#include "cli/batch_export.h"
#include "cli/capture_names.h"
#include "cli/exit_status.h"
#include "cli/export_options.h"
#include "cli/exporter_reference.h"
#include "cli/messages.h"
#include "conversion/formats.h"

#include <string>

namespace morvatix {

namespace {

// --stats of several captures of one recording: each named, then one closing line for them all.
int countSeveralCaptures(ExporterOptions& options, std::FILE* console)
{
    // Copied because formExportedCapturePath takes each path by non-const reference. The first
    // path it refuses ends the run with an input error, after the From lines already printed for
    // the paths before it.
    std::vector<std::string> inputPaths = options.captures;
    for (std::string& path : inputPaths) {
        if (!formExportedCapturePath(path)) {
            std::fputs("Input error\n", console);
            return kExitInputError;
        }
        std::fprintf(console, "  From: %s\n", quotedName(path, Voice::exporter).c_str());
    }
    std::fprintf(console, "  To  : %s\n", quotedName(options.output, Voice::exporter).c_str());
    // Starts at 0, so unless countCaptures changes it through the reference, the result's text
    // names the first capture.
    std::size_t failedCapture = 0;
    const ConversionResult result = countCaptures(inputPaths, options.output, options.request, failedCapture);
    // As for a single capture, a gone reader ends the run without another line.
    if (result.outcome == ConversionOutcome::readerGone) {
        return exitStatusOf(result);
    }
    const std::string& inputPath = inputPaths[failedCapture];
    const ResultText text = resultText(result, inputPath, options.output, options.request, Voice::exporter);
    for (const std::string& line : text.notes) {
        std::fprintf(console, "%s\n", line.c_str());
    }
    // Unlike a single capture, no dated line is printed for several captures.
    std::fprintf(console, "%s\n", text.message.c_str());
    if (!text.reason.empty()) {
        std::fprintf(console, "  Reason: %s\n", text.reason.c_str());
    }
    return exitStatusOf(result);
}

}  // namespace

// Only help and the version go to `out`; every other line goes to `console`. Returns success for
// help and version, an input error for a usage error, a description that cannot be loaded or a
// refused path, runBatch's status for --to, and otherwise exitStatusOf the result.
int runExporter(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* console)
{
    ExporterOptions options = readExporterOptions(argumentCount, arguments);
    // Read once for every capture; a description that cannot be used stops the run before any output exists.
    SignalSet signals;
    // Help, version and usage errors never touch the description files, so a bad --dbc cannot hide
    // --help.
    const bool runs = options.action == ExporterAction::single || options.action == ExporterAction::batch ||
                      options.action == ExporterAction::statistics;
    if (runs && !options.descriptions.empty()) {
        std::string problem;
        if (!loadSignalSet(options.descriptions, options.messageNames, options.signalNames, signals, problem)) {
            // escapedName keeps control characters in the problem text from breaking or faking a
            // console line.
            std::fprintf(console, "morvatix-export: %s\n", escapedName(problem).c_str());
            return kExitInputError;
        }
        // `signals` must outlive every conversion below, since the request keeps only a pointer to
        // it.
        options.request.signals = &signals;
    }
    // Single exports and statistics break out of the switch and share the code after it.
    switch (options.action) {
    case ExporterAction::help:
        std::fputs(exporterHelp().c_str(), out);
        return kExitSuccess;
    case ExporterAction::version:
        std::fprintf(out, "morvatix-export %s\n", kProgramVersion);
        return kExitSuccess;
    case ExporterAction::usageError:
        std::fprintf(console, "morvatix-export: %s\n", escapedName(options.problem).c_str());
        std::fputs(kExporterSynopsis, console);
        std::fputs("Try \"morvatix-export --help\" for more.\n", console);
        return kExitInputError;
    case ExporterAction::batch:
        return runBatch(options, console);
    case ExporterAction::single:
    case ExporterAction::statistics:
        break;
    }

    // With one capture, statistics takes the same path as a single export, through
    // options.capture.
    if (options.action == ExporterAction::statistics && options.captures.size() > 1) {
        return countSeveralCaptures(options, console);
    }
    std::string inputPath = options.capture;
    if (!formExportedCapturePath(inputPath)) {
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
    // Empty unless the day came from the file's time, so runs given --date print nothing here.
    const std::string dated = datedLine(result);
    if (!dated.empty()) {
        std::fprintf(console, "%s\n", dated.c_str());
    }
    std::fprintf(console, "%s\n", text.message.c_str());
    if (!text.reason.empty()) {
        std::fprintf(console, "  Reason: %s\n", text.reason.c_str());
    }
    return exitStatusOf(result);
}

}  // namespace morvatix
