// Creating, filling and finishing an output beside the capture, with the
// messages both programs print when that fails.
#pragma once

#include "app/console.h"
#include "output/output.h"
#include "platform/output_files.h"

#include <string>

namespace morvatix {

// The name that stands for standard output.
inline bool isStandardOutput(const std::string& outputPath)
{
    return outputPath == "-";
}

// Why an output cannot be created before anything is written: it is the capture
// itself (also through a link, or standard output sent into it). Empty when nothing stands in the way.
std::string outputRefusal(const std::string& outputPath, const std::string& inputPath);

// Creates `outputPath` ("-": standard output), has `write(Output&)` fill it
// and finishes it. A run that could not read the capture leaves no output and
// an old file of the name as it was; after a failed write the file is removed
// or kept as written, by `onFailure`. On failure says what failed: creating or
// writing the output, reading the capture, or memory; and gives false.
template <typename Write>
bool writeOutputFile(const std::string& outputPath, const std::string& inputPath, FailedOutput onFailure,
                     Console console, Write write)
{
    Output output;
    const std::string refusal = outputRefusal(outputPath, inputPath);
    const OutputOpenResult opened = !refusal.empty()                ? OutputOpenResult::cannotCreate
                                    : isStandardOutput(outputPath) ? openStandardOutput(output)
                                                                   : openFileOutput(outputPath, onFailure, output);
    if (opened == OutputOpenResult::memoryError) {
        say(console, "Memory allocation error\n");
        return false;
    }
    if (opened != OutputOpenResult::ok) {
        sayNamed(console, "Cannot create file ", outputPath);
        if (console.exporter && !refusal.empty()) {
            say(console, "  Reason: " + refusal + "\n");
        }
        return false;
    }
    const WriteOutcome outcome = write(output);
    if (outcome == WriteOutcome::readFailed) {
        discardOutput(output);
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    }
    const bool finished = finishOutput(output);
    if (outcome != WriteOutcome::written || !finished) {
        sayNamed(console, "Cannot write file ", outputPath);
        return false;
    }
    return true;
}

}  // namespace morvatix
