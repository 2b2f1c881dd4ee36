// Creating, filling and closing an output file beside the capture, with the
// messages both programs print when that fails.
#pragma once

#include "platform/platform.h"
#include "output/report_file.h"

#include <cstdio>
#include <string>

namespace morvatix {

// Creates `outputPath`, has `write(ReportFile&)` fill it and closes it. The
// capture itself is never replaced. On failure prints what failed: creating or
// writing the output, reading the capture, or memory; and gives false.
template <typename Write>
bool writeOutputFile(const std::string& outputPath, const std::string& inputPath, std::FILE* console, Write write)
{
    ReportFile output;
    const CreateResult created =
        isSameExistingFile(outputPath, inputPath) ? CreateResult::cannotCreate : createReportFile(outputPath, output);
    if (created == CreateResult::memoryError) {
        std::fputs("Memory allocation error\n", console);
        return false;
    }
    if (created != CreateResult::ok) {
        std::fprintf(console, "Cannot create file \"%s\"\n", outputPath.c_str());
        return false;
    }
    const WriteOutcome outcome = write(output);
    const bool closed = closeReportFile(output);
    if (outcome == WriteOutcome::readFailed) {
        // What was written of the output stays, as after a failed write.
        std::fprintf(console, "Cannot read file \"%s\"\n", inputPath.c_str());
        return false;
    }
    if (outcome != WriteOutcome::written || !closed) {
        std::fprintf(console, "Cannot write file \"%s\"\n", outputPath.c_str());
        return false;
    }
    return true;
}

}  // namespace morvatix
