// Creating, filling and closing an output file beside the capture, with the
// messages both programs print when that fails.
#pragma once

#include "app/console.h"
#include "platform/platform.h"
#include "output/report_file.h"

#include <cstdio>
#include <string>

namespace morvatix {

// The name that stands for standard output.
inline bool isStandardOutput(const std::string& outputPath)
{
    return outputPath == "-";
}

// Creates `outputPath` ("-": standard output), has `write(ReportFile&)` fill
// it and closes it. The capture itself is never replaced. On failure says what
// failed: creating or writing the output, reading the capture, or memory; and
// gives false.
template <typename Write>
bool writeOutputFile(const std::string& outputPath, const std::string& inputPath, Console console, Write write)
{
    ReportFile output;
    const CreateResult created = isStandardOutput(outputPath)              ? attachReportFile(stdout, output)
                                 : isSameExistingFile(outputPath, inputPath) ? CreateResult::cannotCreate
                                                                             : createReportFile(outputPath, output);
    if (created == CreateResult::memoryError) {
        say(console, "Memory allocation error\n");
        return false;
    }
    if (created != CreateResult::ok) {
        sayNamed(console, "Cannot create file ", outputPath);
        return false;
    }
    const WriteOutcome outcome = write(output);
    const bool closed = closeReportFile(output);
    if (outcome == WriteOutcome::readFailed) {
        // What was written of the output stays, as after a failed write.
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    }
    if (outcome != WriteOutcome::written || !closed) {
        sayNamed(console, "Cannot write file ", outputPath);
        return false;
    }
    return true;
}

}  // namespace morvatix
