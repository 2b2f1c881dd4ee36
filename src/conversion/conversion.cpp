#include "conversion/conversion.h"

#include "conversion/day_clock.h"
#include "conversion/record_loop.h"
#include "conversion/recording_day.h"
#include "platform/output_files.h"

namespace morvatix {

namespace {

// "-", or a link to the file standard output goes to (/dev/stdout after "> out.log"), which is written through.
bool isStandardOutput(const std::string& outputPath)
{
    return outputPath == "-" || (outputPathKind(outputPath) == OutputPathKind::link &&
                                 isSameFile(fileIdentityOf(outputPath), standardOutputIdentity()));
}

constexpr char kHoldsCapture[] = "it holds a capture; not overwritten";

// Why an output cannot be created before anything is written: it is the capture
// itself (also through a link, or standard output sent into it). Empty when nothing stands in the way.
std::string outputRefusal(const std::string& outputPath, const std::string& inputPath)
{
    const FileIdentity capture = fileIdentityOf(inputPath);
    if (isStandardOutput(outputPath)) {
        return isSameFile(standardOutputIdentity(), capture) ? "standard output is the capture itself" : "";
    }
    return isSameFile(fileIdentityOf(outputPath), capture) ? "it is the capture itself" : "";
}

ConversionOutcome outcomeOf(CaptureProblem problem)
{
    switch (problem) {
    case CaptureProblem::none:
        break;
    case CaptureProblem::cannotOpen:
        return ConversionOutcome::cannotOpen;
    case CaptureProblem::cannotRead:
        return ConversionOutcome::cannotRead;
    case CaptureProblem::malformed:
        return ConversionOutcome::malformed;
    }
    return ConversionOutcome::converted;
}

ConversionResult failed(ConversionOutcome outcome)
{
    ConversionResult result;
    result.outcome = outcome;
    return result;
}

}  // namespace

unsigned workersOfCores(unsigned cores, unsigned conversions)
{
    return conversions == 0 || cores <= conversions ? 1 : cores / conversions;
}

WriteOutcome writeFormat(const OutputFormat& format, Capture& capture, const FormatContext& context, Output& output,
                         RecordCounts& counts, std::uint32_t bufferSlots)
{
    RecordWalk walk;
    if (!startRecordWalk(capture, walk, bufferSlots)) {
        return WriteOutcome::noMemory;
    }
    return format.write(walk, context, output, counts);
}

ConversionResult convertCapture(const std::string& inputPath, const std::string& outputPath,
                                const ConversionRequest& request)
{
    const OutputFormat& format = *request.format;
    CaptureOpening opening = openCapture(inputPath, request.salvage ? CutShort::salvaged : CutShort::refused);
    if (opening.problem != CaptureProblem::none) {
        ConversionResult result = failed(outcomeOf(opening.problem));
        result.malformation = opening.error;
        result.systemError = opening.systemError;
        result.refusal = opening.reason != nullptr ? opening.reason : "";
        return result;
    }
    Capture& capture = opening.capture;
    FormatContext context;
    context.settings = capture.settings;
    context.now = readLocalTime();
    context.base = request.base;
    context.selection = request.selection;
    context.signals = request.signals;
    context.sinkTarget = request.sinkTarget;
    context.workers = request.workers != 0 ? request.workers : workersOfCores(usableCores(), 1);
    context.rangeSlots = request.rangeSlots;

    ConversionResult result;
    if (opening.cut.rule != ContainerRule::none) {
        result.salvaged = true;
        result.malformation = opening.cut;
    }
    const bool inMemory = outputPath.empty();
    result.refusal = inMemory ? "" : outputRefusal(outputPath, inputPath);
    if (!result.refusal.empty()) {
        result.outcome = ConversionOutcome::cannotCreate;
        return result;
    }
    RecordWalk walk;
    if (!startRecordWalk(capture, walk)) {
        return failed(ConversionOutcome::noMemory);
    }
    // Relative times of .log, .pcapng and .csv do not depend on the day.
    if (format.timeRule == TimeRule::sinceHeader ||
        (format.timeRule == TimeRule::sinceEpoch && request.base == TimeBase::absolute)) {
        if (request.day) {
            const std::optional<ClockTable> day = dayClockTable(*request.day);
            if (!day) {
                return failed(ConversionOutcome::cannotRead);
            }
            context.day = *day;
        } else {
            const RecordingDay found = recordingDay(inputPath, walk);
            switch (found.finding) {
            case DayFinding::found:
                break;
            case DayFinding::cannotRead:
                result.outcome = ConversionOutcome::cannotRead;
                result.systemError = capture.source.file.systemError;
                return result;
            case DayFinding::undatable:
                result.outcome = ConversionOutcome::undated;
                result.fileTime = found.fileTime;
                return result;
            }
            context.day = found.clock;
            result.noTimedRecord = !found.timedRecord;
            result.fileTime = found.fileTime;
            result.dayFromFileTime = found.day;
            result.lastClock = found.lastClock;
        }
    }
    Output output;
    OutputRules rules = request.output;
    rules.keep = captureSignature();
    const bool standardOutput = !inMemory && isStandardOutput(outputPath);
    std::string unread;  // a memory output nobody reads: the sink keeps what it makes itself
    OutputOpenResult opened = OutputOpenResult::ok;
    if (inMemory) {
        output = memoryOutput(request.memory != nullptr ? *request.memory : unread,
                              request.memory != nullptr ? SIZE_MAX : 0);
    } else {
        opened = standardOutput ? openStandardOutput(output, result.systemError)
                                : openFileOutput(outputPath, rules, output, result.systemError);
    }
    switch (opened) {
    case OutputOpenResult::ok:
        break;
    case OutputOpenResult::memoryError:
        return failed(ConversionOutcome::noMemory);
    case OutputOpenResult::protectedFile:
        result.refusal = kHoldsCapture;
        [[fallthrough]];
    case OutputOpenResult::cannotCreate:
        result.outcome = ConversionOutcome::cannotCreate;
        return result;
    }
    const WriteOutcome written = format.write(walk, context, output, result.counts);
    if (written == WriteOutcome::readFailed) {
        discardOutput(output);
        result.outcome = ConversionOutcome::cannotRead;
        result.systemError = capture.source.file.systemError;
        return result;
    }
    // After a failed write the output is kept as written or removed, as the request says.
    FinishFailure failure;
    const bool finished = finishOutput(output, &failure);
    result.systemError = failure.systemError;
    if (!failure.takenBy.empty() || failure.protectedFile) {
        result.outcome = ConversionOutcome::cannotCreate;
        result.refusal = failure.protectedFile ? kHoldsCapture : "it is also the output of " + failure.takenBy;
        return result;
    }
    if (written == WriteOutcome::written && finished) {
        result.outcome = ConversionOutcome::converted;
    } else {
        const bool readerGone = standardOutput && isClosedPipe(failure.systemError);
        result.outcome = readerGone ? ConversionOutcome::readerGone : ConversionOutcome::cannotWrite;
    }
    return result;
}

}  // namespace morvatix
