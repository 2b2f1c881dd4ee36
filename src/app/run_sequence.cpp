/*
 * Runs the converter once: it takes the capture's name from the single argument or, when there is
 * none, from one typed line. It refuses a name longer than the longest allowed path, forms the
 * input and output names, and prints both. It then reads the capture and writes the report from
 * it. The exit code tells a bad name, a failed conversion and success apart.
 */
#include "app/run_sequence.h"

#include "app/capture_reading.h"
#include "app/output_file.h"
#include "platform/platform.h"
#include "report/report_body.h"

#include <optional>
#include <string>

namespace morvatix {

namespace {

// Reads one line without its line end (LF or CR LF); none when the input ends
// or fails before its first character. Reading stops just past the longest
// name (and its CR), which leaves a longer line long enough to be refused.
std::optional<std::string> readTypedName(std::FILE* input)
{
    std::string name;
    int character = std::fgetc(input);
    // Input that ends before its first character gives no name; an empty line gives an empty name,
    // which is still returned.
    if (character == EOF) {
        return std::nullopt;
    }
    while (character != EOF && character != '\n') {
        name.push_back(static_cast<char>(character));
        // A line of the longest length plus its CR has kMaxPathLength + 1 characters and is read
        // whole. One more character stops the read at kMaxPathLength + 2, and even after a CR is
        // dropped the name still exceeds the limit, so runConverter refuses it. The rest of such a
        // line stays unread.
        if (name.size() > kMaxPathLength + 1) {
            break;
        }
        character = std::fgetc(input);
    }
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();
    }
    return name;
}

bool writeReport(const std::string& outputPath, const std::string& inputPath, OpenedCapture& capture,
                 std::FILE* console)
{
    // The body is written from the capture's settings, its source and the slot positions, with the
    // local time read when the body is written.
    const bool written = writeOutputFile(outputPath, inputPath, console, [&](ReportFile& report) {
        return writeReportBody(report, capture.settings, capture.source, capture.slotArray, readLocalTime());
    });
    if (written) {
        std::fputs("Complete\n", console);
    }
    return written;
}

bool convertCapture(const std::string& inputPath, const std::string& outputPath, std::FILE* console)
{
    OpenedCapture capture;
    // The && means the report is only attempted when the capture was read.
    return readCapture(inputPath, console, capture) && writeReport(outputPath, inputPath, capture, console);
}

}  // namespace

int runConverter(int argumentCount, const char* const* arguments, std::FILE* input, std::FILE* console)
{
    std::fputs("[morvatix] Data text converter for KV-508TR", console);
    std::fputs("    Version 1.00\n", console);

    std::string inputPath;
    // A count of 1 means only the program's own name was given, so the name is asked for.
    if (argumentCount == 1) {
        std::fputs("Input data filename ? ", console);
        std::fflush(console);
        const std::optional<std::string> typed = readTypedName(input);
        if (!typed) {
            std::fputs("Input error\n", console);
            return kExitInputError;
        }
        inputPath = *typed;
    } else if (argumentCount == 2) {
        inputPath = arguments[1];
    } else {
        std::fputs("morvatix <filename>\n", console);
        return kExitInputError;
    }
    // This applies to a typed name and to an argument alike.
    if (inputPath.size() > kMaxPathLength) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }

    unquoteSpaces(inputPath);
    // The output name is copied only after .DT is added, so it starts from the full input name; a
    // failure of either step counts as an input error.
    const bool inputFormed = addExtension(inputPath, ".DT");
    std::string outputPath = inputPath;
    if (!inputFormed || !renameExtension(outputPath, ".txt")) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }

    std::fprintf(console, "  From: \"%s\"\n", inputPath.c_str());
    std::fprintf(console, "  To  : \"%s\"\n", outputPath.c_str());
    // A capture that cannot be read and a report that cannot be written both give the same exit
    // code.
    return convertCapture(inputPath, outputPath, console) ? kExitSuccess : kExitConversionFailed;
}

}  // namespace morvatix
