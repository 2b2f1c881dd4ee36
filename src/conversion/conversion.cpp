/*
 * Turns captures into outputs without printing anything. convertCapture opens one capture, refuses
 * an output that is the capture itself, builds the day's clock table when the format's time rule
 * needs one, opens the output (a file, standard output or memory) and any load series, runs the
 * format's writer over a record walk, and hands the outputs to placeOutputs. countCaptures first
 * opens every capture and refuses repeats. It then sorts them by first clock and writes them in
 * turn into one output, passing shared statistics and counts from step to step. Every failure
 * comes back as a ConversionResult whose outcome, refusal, systemError and failedOutput say what
 * went wrong.
 */
#include "conversion/conversion.h"

#include "conversion/day_clock.h"
#include "conversion/record_loop.h"
#include "conversion/recording_day.h"
#include "platform/output_files.h"
#include "sinks/statistics_sink.h"

#include <algorithm>
#include <memory>

namespace morvatix {

namespace {

// "-", or a link to the file standard output goes to (/dev/stdout after "> out.log"), which is written through.
bool isStandardOutput(const std::string& outputPath)
{
    // "-" is standard output outright. Any other path counts only when it is a link resolving to
    // the same file as standard output.
    return outputPath == "-" || (outputPathKind(outputPath) == OutputPathKind::link &&
                                 isSameFile(fileIdentityOf(outputPath), standardOutputIdentity()));
}

// Shared by outputOpened and placeOutputs for when the output layer reports that a file is
// protected.
constexpr char kHoldsCapture[] = "it holds a capture; not overwritten";

// Why an output cannot be created before anything is written: it is the capture
// itself (also through a link, or standard output sent into it). Empty when nothing stands in the way.
std::string outputRefusal(const std::string& outputPath, const std::string& inputPath)
{
    const FileIdentity capture = fileIdentityOf(inputPath);
    if (isStandardOutput(outputPath)) {
        // For standard output, what is compared is the file standard output actually points to,
        // not the "-" or the link path.
        return isSameFile(standardOutputIdentity(), capture) ? "standard output is the capture itself" : "";
    }
    return isSameFile(fileIdentityOf(outputPath), capture) ? "it is the capture itself" : "";
}

ConversionOutcome outcomeOf(CaptureProblem problem)
{
    // The switch has no default. `none`, and any value outside the enum, leaves the switch and
    // gives `converted`.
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
    // Only `outcome` is set. Counts, refusal, systemError and every other field keep their
    // defaults, so anything an earlier step had set is dropped.
    ConversionResult result;
    result.outcome = outcome;
    return result;
}

// Why a capture that could not be opened was not converted.
ConversionResult refusedCapture(const CaptureOpening& opening)
{
    ConversionResult result = failed(outcomeOf(opening.problem));
    result.malformation = opening.error;
    result.systemError = opening.systemError;
    result.refusal = opening.reason != nullptr ? opening.reason : "";
    return result;
}

// Says in `result` why an output could not be opened; false when it could not.
bool outputOpened(OutputOpenResult opened, ConversionResult& result)
{
    // `protectedFile` sets the refusal and then falls through, so both cases end as cannotCreate.
    // For `cannotCreate`, the systemError left by the open call is the only explanation.
    switch (opened) {
    case OutputOpenResult::ok:
        return true;
    case OutputOpenResult::memoryError:
        result = failed(ConversionOutcome::noMemory);
        return false;
    case OutputOpenResult::protectedFile:
        result.refusal = kHoldsCapture;
        [[fallthrough]];
    case OutputOpenResult::cannotCreate:
        result.outcome = ConversionOutcome::cannotCreate;
        return false;
    }
    return false;
}

// Opens the statistics' load series beside their open output; when it cannot be, the output goes too and
// `result` says why, about the series.
bool openSeries(const std::string& path, OutputRules rules, Output& output, Output& series, ConversionResult& result)
{
    // `rules` is a copy, so the suffix reaches only the series' rules and not the main output's.
    rules.owner += " (series)";
    if (outputOpened(openFileOutput(path, rules, series, result.systemError), result)) {
        return true;
    }
    // The main output is already open, so a failed series takes it down too, and no main output is
    // left without its series.
    discardOutput(output);
    result.failedOutput = path;
    return false;
}

// Places the load series, when there is one, then the output, and says in `result` how the conversion
// ended. The series goes first: when it fails, the output is not placed either. When the output fails after
// it, the series stays: it is complete, and the failure names the output.
ConversionResult placeOutputs(Output& output, Output& series, const std::string& seriesPath, WriteOutcome written,
                              bool standardOutput, ConversionResult& result)
{
    if (!seriesPath.empty()) {
        FinishFailure seriesFailure;
        if (written != WriteOutcome::written) {
            // After an incomplete write the series is dropped. The main output still goes to
            // finishOutput below, which keeps or removes it as the request's rules say.
            discardOutput(series);
        } else if (!finishOutput(series, &seriesFailure)) {
            discardOutput(output);
            result.failedOutput = seriesPath;
            result.systemError = seriesFailure.systemError;
            // A series claimed by another output of the batch, or holding a capture, is reported
            // as cannotCreate with a refusal naming why. Any other finish failure is cannotWrite.
            if (!seriesFailure.takenBy.empty() || seriesFailure.protectedFile) {
                result.outcome = ConversionOutcome::cannotCreate;
                result.refusal = seriesFailure.protectedFile ? kHoldsCapture
                                                             : "it is also the output of " + seriesFailure.takenBy;
            } else {
                result.outcome = ConversionOutcome::cannotWrite;
            }
            return result;
        }
    }
    FinishFailure failure;
    // finishOutput runs even after a failed write, so the output is kept or removed by its rules.
    // Its systemError replaces any earlier one.
    const bool finished = finishOutput(output, &failure);
    result.systemError = failure.systemError;
    // The claim check comes before the write check, so a taken or protected output reports
    // cannotCreate even when the write had also failed.
    if (!failure.takenBy.empty() || failure.protectedFile) {
        result.outcome = ConversionOutcome::cannotCreate;
        result.refusal = failure.protectedFile ? kHoldsCapture : "it is also the output of " + failure.takenBy;
        return result;
    }
    if (written == WriteOutcome::written && finished) {
        result.outcome = ConversionOutcome::converted;
    } else {
        // Only for standard output: if the reading end of its pipe has closed (for example `|
        // head` has exited), the result is readerGone rather than cannotWrite.
        const bool readerGone = standardOutput && isClosedPipe(failure.systemError);
        result.outcome = readerGone ? ConversionOutcome::readerGone : ConversionOutcome::cannotWrite;
    }
    return result;
}

}  // namespace

unsigned workersOfCores(unsigned cores, unsigned conversions)
{
    // Examples: 8 cores shared by 3 conversions gives 2 each. 2 cores for 3 conversions gives 1. 0
    // cores (unknown) gives 1, because 0 <= conversions. `conversions == 0` is tested first, so
    // the division never divides by zero.
    return conversions == 0 || cores <= conversions ? 1 : cores / conversions;
}

WriteOutcome writeFormat(const OutputFormat& format, Capture& capture, const FormatContext& context, Output& output,
                         RecordCounts& counts, std::uint32_t bufferSlots)
{
    RecordWalk walk;
    // The walk gets only `bufferSlots` slots. Failing to get that buffer is the only failure
    // reported before the format writes.
    if (!startRecordWalk(capture, walk, bufferSlots)) {
        return WriteOutcome::noMemory;
    }
    return format.write(walk, context, output, counts);
}

ConversionResult convertCapture(const std::string& inputPath, const std::string& outputPath,
                                const ConversionRequest& request)
{
    const OutputFormat& format = *request.format;
    // `salvage` decides whether a capture cut short is converted from its whole records or
    // refused.
    CaptureOpening opening = openCapture(inputPath, request.salvage ? CutShort::salvaged : CutShort::refused);
    if (opening.problem != CaptureProblem::none) {
        return refusedCapture(opening);
    }
    Capture& capture = opening.capture;
    FormatContext context;
    context.settings = capture.settings;
    context.now = readLocalTime();
    context.base = request.base;
    context.selection = request.selection;
    context.signals = request.signals;
    context.sinkTarget = request.sinkTarget;
    // A request for 0 workers gets one per usable core, as though no other conversion shared them.
    context.workers = request.workers != 0 ? request.workers : workersOfCores(usableCores(), 1);
    context.rangeSlots = request.rangeSlots;

    ConversionResult result;
    // A salvaged capture still converts. The cut stays in `malformation` beside an outcome that
    // may end as converted.
    if (opening.cut.rule != ContainerRule::none) {
        result.salvaged = true;
        result.malformation = opening.cut;
    }
    const bool inMemory = outputPath.empty();
    // The refusal comes before any output is opened, so the capture is never truncated by opening
    // it as its own output. An in-memory output cannot be the capture, so it is not checked.
    result.refusal = inMemory ? "" : outputRefusal(outputPath, inputPath);
    if (!result.refusal.empty()) {
        result.outcome = ConversionOutcome::cannotCreate;
        return result;
    }
    RecordWalk walk;
    // The same walk serves recordingDay, when the day has to be found, and then the format's
    // writer.
    if (!startRecordWalk(capture, walk)) {
        return failed(ConversionOutcome::noMemory);
    }
    // Relative times of .log, .pcapng and .csv do not depend on the day.
    if (format.timeRule == TimeRule::sinceHeader ||
        (format.timeRule == TimeRule::sinceEpoch && request.base == TimeBase::absolute)) {
        // With --date, the table comes from the local zone. If the system's clock functions cannot
        // give it, the outcome is cannotRead with no systemError.
        if (request.day) {
            const std::optional<ClockTable> day = dayClockTable(*request.day);
            if (!day) {
                return failed(ConversionOutcome::cannotRead);
            }
            context.day = *day;
        } else {
            // Formats whose rule needs no day skip this block, and their context.day stays a
            // zero-offset table.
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
            // The fields set here after the table are only for the program's messages about where
            // the day came from.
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
    // Memory outputs leave `opened` at ok, so they always pass this check.
    if (!outputOpened(opened, result)) {
        return result;
    }
    // The load series is a second file of the statistics, opened and finished with their output.
    Output series;
    if (!request.seriesPath.empty()) {
        // On failure, openSeries has already discarded the main output and named the series in
        // `failedOutput`.
        if (!openSeries(request.seriesPath, rules, output, series, result)) {
            return result;
        }
        // context.series points at a local, so it is valid only for the write below.
        context.series = &series;
        context.seriesInterval = request.seriesInterval;
    }
    WriteOutcome written = format.write(walk, context, output, result.counts);
    // A read failure discards both outputs whatever the request's rules say. Every other outcome
    // goes through placeOutputs.
    if (written == WriteOutcome::readFailed) {
        discardOutput(series);
        discardOutput(output);
        result.outcome = ConversionOutcome::cannotRead;
        result.systemError = capture.source.file.systemError;
        return result;
    }
    // After a failed write the output is kept as written or removed, as the request says.
    return placeOutputs(output, series, request.seriesPath, written, standardOutput, result);
}

namespace {

// The clock of the capture's first timed record; UINT64_MAX without one.
bool firstClockOf(Capture& capture, std::uint64_t& clock)
{
    RecordWalk walk;
    if (!startRecordWalk(capture, walk)) {
        return false;
    }
    clock = UINT64_MAX;
    // The callback returns false at the first CAN, LIN or input record, which stops the walk.
    // Every other kind continues.
    const WalkEnd end = walkRecords(walk, [&](MonitorRecord record) {
        const unsigned kind = recordKind(record);
        if (kind == kCanFrame || kind == kLinFrame || kind == kInputRecord) {
            clock = clockMicroseconds(record);
            return false;
        }
        return true;
    });
    // Stopping early does not count as a failure. Only a failed read, or a buffer that could not
    // be had, gives false.
    return end != WalkEnd::readFailed;
}

}  // namespace

ConversionResult countCaptures(const std::vector<std::string>& inputPaths, const std::string& outputPath,
                               const ConversionRequest& request, std::size_t& failedCapture)
{
    const OutputFormat& format = *request.format;
    // Every capture stays open from this loop until the write loop reads it. Each sits behind its
    // own pointer, so its address does not move as the vector grows.
    std::vector<std::unique_ptr<CaptureOpening>> openings;
    std::vector<std::pair<std::uint64_t, std::size_t>> order;  // (first clock, place given)
    ConversionResult result;
    std::vector<FileIdentity> identities;
    for (std::size_t index = 0; index < inputPaths.size(); ++index) {
        // Set before each check, so an early return names the capture at fault by its place in the
        // given list.
        failedCapture = index;
        // A capture named twice (also through a link) would count its records twice.
        identities.push_back(fileIdentityOf(inputPaths[index]));
        // Example: inputs a, b and a link to a. The third matches the first, so the whole count is
        // refused as cannotOpen.
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (isSameFile(identities[index], identities[earlier])) {
                result.outcome = ConversionOutcome::cannotOpen;
                result.refusal = "it is the same file as a capture named before it; each is counted once";
                return result;
            }
        }
        openings.push_back(std::make_unique<CaptureOpening>(
            openCapture(inputPaths[index], request.salvage ? CutShort::salvaged : CutShort::refused)));
        CaptureOpening& opening = *openings.back();
        if (opening.problem != CaptureProblem::none) {
            return refusedCapture(opening);
        }
        if (opening.cut.rule != ContainerRule::none) {
            result.salvaged = true;
            result.malformation = opening.cut;
        }
        // The output is checked against every capture. The series is checked only when the output
        // passed.
        result.refusal = outputRefusal(outputPath, inputPaths[index]);
        if (result.refusal.empty() && !request.seriesPath.empty()) {
            result.refusal = outputRefusal(request.seriesPath, inputPaths[index]);
        }
        if (!result.refusal.empty()) {
            result.outcome = ConversionOutcome::cannotCreate;
            return result;
        }
        std::uint64_t clock = 0;
        if (!firstClockOf(opening.capture, clock)) {
            result.outcome = ConversionOutcome::cannotRead;
            result.systemError = opening.capture.source.file.systemError;
            return result;
        }
        order.emplace_back(clock, index);
    }
    // Only the clock is compared, so captures with equal clocks keep their given order. Example:
    // (500,0), (MAX,1), (200,2) sort to captures 2, 0, 1, with the capture that has no timed
    // record last.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& first, const auto& second) { return first.first < second.first; });

    Output output;
    OutputRules rules = request.output;
    rules.keep = captureSignature();
    // There is no in-memory case here. An empty outputPath is treated as a file path.
    const bool standardOutput = isStandardOutput(outputPath);
    const OutputOpenResult opened = standardOutput ? openStandardOutput(output, result.systemError)
                                                   : openFileOutput(outputPath, rules, output, result.systemError);
    if (!outputOpened(opened, result)) {
        return result;
    }
    Output series;
    if (!request.seriesPath.empty() && !openSeries(request.seriesPath, rules, output, series, result)) {
        return result;
    }

    CaptureStatistics statistics;
    RecordCounts total;
    WriteOutcome written = WriteOutcome::written;
    // The loop stops after the first outcome other than written, and the captures after it are not
    // written.
    for (std::size_t step = 0; step < order.size() && written == WriteOutcome::written; ++step) {
        failedCapture = order[step].second;
        Capture& capture = openings[order[step].second]->capture;
        RecordWalk walk;
        if (!startRecordWalk(capture, walk)) {
            return failed(ConversionOutcome::noMemory);
        }
        FormatContext context;
        context.settings = capture.settings;
        context.now = readLocalTime();
        context.selection = request.selection;
        context.signals = request.signals;
        context.series = request.seriesPath.empty() ? nullptr : &series;
        context.seriesInterval = request.seriesInterval;
        // The statistics and running counts are shared across steps so periods run on from file to
        // file. moreToCount is true for every step but the last.
        context.statisticsSoFar = &statistics;
        context.countsSoFar = &total;
        context.moreToCount = step + 1 < order.size();
        RecordCounts counts;
        written = format.write(walk, context, output, counts);
        if (written == WriteOutcome::readFailed) {
            result.systemError = capture.source.file.systemError;
        }
        // `total` also takes the counts of a step that failed.
        addCounts(total, counts);
    }
    result.counts = total;
    // As in convertCapture, a read failure discards both outputs. Any other ending goes through
    // placeOutputs.
    if (written == WriteOutcome::readFailed) {
        discardOutput(output);
        discardOutput(series);
        result.outcome = ConversionOutcome::cannotRead;
        return result;
    }
    return placeOutputs(output, series, request.seriesPath, written, standardOutput, result);
}

}  // namespace morvatix
