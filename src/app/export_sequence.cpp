/*
 * Runs the exporter's command line from arguments to exit status. "--help" alone prints the usage;
 * otherwise exactly a capture and an output name are needed, and the output's suffix picks the
 * format. The capture name is formed as the converter forms it, both names are printed, then the
 * capture is read and the export written, ending with its counts.
 */
#include "app/export_sequence.h"

#include "app/capture_reading.h"
#include "app/output_file.h"
#include "app/run_sequence.h"
#include "export/export_formats.h"

#include <cinttypes>
#include <cstring>
#include <string>

namespace morvatix {

namespace {

constexpr char kUsage[] =
    "usage: morvatix-export CAPTURE OUTPUT\n"
    "Writes the CAN and LIN frames of a capture in the format that OUTPUT's suffix names:\n"
    "  .log     candump log (can-utils), CAN frames\n"
    "  .asc     Vector ASC, CAN frames on channel 1\n"
    "  .pcapng  pcapng for Wireshark: CAN frames on interface can0, LIN frames on lin0\n"
    "CAPTURE is named as for morvatix: \".DT\" is added when it has no extension.\n";

}  // namespace

int runExporter(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* console)
{
    // Help goes to `out` with success; every other message goes to `console`.
    if (argumentCount == 2 && std::strcmp(arguments[1], "--help") == 0) {
        std::fputs(kUsage, out);
        return kExitSuccess;
    }
    std::optional<ExportFormat> format;
    // A format is looked for only with exactly two names; any other count or an unknown suffix
    // prints the usage as an input error.
    if (argumentCount == 3) {
        format = exportFormatOf(arguments[2]);
    }
    if (!format) {
        std::fputs(kUsage, console);
        return kExitInputError;
    }

    std::string inputPath = arguments[1];
    const std::string outputPath = arguments[2];
    // The length is checked on the name as typed, before unquoting and adding ".DT".
    if (inputPath.size() > kMaxPathLength) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }
    unquoteSpaces(inputPath);
    if (!addExtension(inputPath, ".DT")) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }
    std::fprintf(console, "  From: \"%s\"\n", inputPath.c_str());
    std::fprintf(console, "  To  : \"%s\"\n", outputPath.c_str());

    OpenedCapture capture;
    if (!readCapture(inputPath, console, capture)) {
        // As in the converter's message, then the reason the container was malformed when one was
        // recorded.
        if (capture.error.rule != ContainerRule::none) {
            // Unlike the converter, the exporter says why, so that a cut-short capture shows from a foreign file.
            std::fprintf(console, "  Reason: %s\n", describeContainerError(capture.error).c_str());
        }
        return kExitConversionFailed;
    }
    ExportCounts counts;
    const bool written = writeOutputFile(outputPath, inputPath, console, [&](ReportFile& output) {
        return writeExport(*format, capture.source, capture.slotArray, readLocalTime(), output, counts);
    });
    // writeOutputFile has already said what failed; only the status is left to give.
    if (!written) {
        return kExitConversionFailed;
    }
    std::fprintf(console, "Exported %" PRIu64 " records, skipped %" PRIu64 "\n", counts.exported, counts.skipped);
    return kExitSuccess;
}

}  // namespace morvatix
