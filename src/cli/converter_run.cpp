#include "cli/converter_run.h"

#include "cli/capture_names.h"
#include "cli/exit_status.h"
#include "cli/messages.h"
#include "conversion/conversion.h"
#include "conversion/formats.h"
#include "platform/platform.h"

#include <optional>
#include <string>

namespace morvatix {

namespace {

constexpr char kConverterUsage[] =
    "usage: morvatix [CAPTURE]\n"
    "Converts a capture of the two-port bus analyzer into a text report beside it:\n"
    "CAPTURE is read (\".DT\" is added when the name has no extension) and the report\n"
    "is written under the same name with the extension \".txt\". Without CAPTURE the\n"
    "name is asked for. Messages go to standard error; exit status 0 on success,\n"
    "1 for a usage or input error, 2 when the conversion failed.\n"
    "A capture named like an option is reached as ./--help (.\\--help on Windows).\n";

// Reads one line without its line end (LF or CR LF); none when the input ends
// or fails before its first character. A CR not followed by LF is part of the
// name. A NUL ends the name there, as in a C string. Reading stops just past
// the longest name (and its CR), which leaves a longer line long enough to be
// refused.
std::optional<std::string> readTypedName(std::FILE* input)
{
    std::string name;
    int character = std::fgetc(input);
    if (character == EOF) {
        return std::nullopt;
    }
    while (character != EOF && character != '\n') {
        name.push_back(static_cast<char>(character));
        if (name.size() > kMaxPathLength + 1) {
            break;
        }
        character = std::fgetc(input);
    }
    if (character == '\n' && !name.empty() && name.back() == '\r') {
        name.pop_back();
    }
    const std::size_t end = name.find('\0');
    if (end != std::string::npos) {
        name.resize(end);
    }
    return name;
}

}  // namespace

int runConverter(int argumentCount, const char* const* arguments, std::FILE* input, std::FILE* out,
                 std::FILE* console)
{
    // The one addition to the console behaviour: these words alone print to standard output.
    if (argumentCount == 2) {
        const std::string argument = arguments[1];
        if (argument == "--help" || argument == "-h") {
            std::fputs(kConverterUsage, out);
            return kExitSuccess;
        }
        if (argument == "--version") {
            std::fprintf(out, "morvatix %s\n", kProgramVersion);
            return kExitSuccess;
        }
    }
    std::fputs("[morvatix] Data text converter for KV-508TR", console);
    std::fprintf(console, "    Version %s\n", kProgramVersion);

    std::string inputPath;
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
    const bool inputFormed = formCapturePath(inputPath);
    std::string outputPath = inputPath;
    if (!inputFormed || !renameExtension(outputPath, ".txt")) {
        std::fputs("Input error\n", console);
        return kExitInputError;
    }

    std::fprintf(console, "  From: \"%s\"\n", inputPath.c_str());
    std::fprintf(console, "  To  : \"%s\"\n", outputPath.c_str());
    ConversionRequest request;
    request.format = &reportFormat();
    // As the report's lifecycle has it, the lines written before a failed write stay under its name.
    request.output.onFailure = FailedOutput::keptAsWritten;
    const ConversionResult result = convertCapture(inputPath, outputPath, request);
    std::fprintf(console, "%s\n", resultText(result, inputPath, outputPath, request, Voice::converter).message.c_str());
    return exitStatusOf(result);
}

}  // namespace morvatix
