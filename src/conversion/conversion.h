// One conversion of a capture into an output: opening and checking the
// capture, creating the output, writing it in the requested format and putting
// it in place. It prints nothing: the result says what happened and why, and
// the programs say it in their words.
#pragma once

#include "capture/capture.h"
#include "capture/record_walk.h"
#include "conversion/format.h"
#include "output/output.h"

#include <optional>
#include <string>
#include <vector>

namespace morvatix {

struct ConversionRequest {
    const OutputFormat* format = nullptr;
    TimeBase base = TimeBase::absolute;
    std::optional<LocalTime> day;  // the capture's day; by default the day its recording started
    OutputRules output;  // what becomes of a failed output, and a batch's claims
    Selection selection;
    bool salvage = false;  // a capture cut short gives the records it holds
    const SignalSet* signals = nullptr;  // the descriptions of the signals table; it outlives the conversion
    // With an empty output path the output's bytes go here instead of to a file (a library's caller reads them).
    std::string* memory = nullptr;
    void* sinkTarget = nullptr;  // handed to the sink: where a sink that fills its caller's memory puts its values
    unsigned workers = 0;        // threads that make the records into bytes; 0: one per core
    std::uint32_t rangeSlots = kRangeSlots;  // slots each worker takes at a time; tests make it small
    std::string seriesPath;              // the statistics' load series, beside their output; empty for none
    std::uint64_t seriesInterval = 1'000'000;  // its interval, microseconds
};

// The workers a conversion gets when `cores` (0: unknown) are shared by `conversions` at once: at least one.
unsigned workersOfCores(unsigned cores, unsigned conversions);

enum class ConversionOutcome {
    converted,
    cannotOpen,    // the capture
    cannotRead,    // the capture, also part-way
    malformed,     // the capture; `malformation` says how
    cannotCreate,  // the output; `refusal` or `systemError` says why when that is known
    cannotWrite,   // the output; `systemError` says why
    readerGone,    // the reader of standard output went away (a closed pipe): nothing more is wanted
    noMemory,
    undated,  // no --date, and the file's time gives no day the records can be put on; `fileTime` is it
};

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::converted;
    ContainerError malformation;  // also what was wrong with a capture that was salvaged
    bool salvaged = false;        // the capture was cut short; its whole records were converted
    std::string refusal;  // why, in our words, when the system gave no code
    int systemError = 0;  // the system's code of the failure, when it had one
    RecordCounts counts;
    bool noTimedRecord = false;  // the day came from the file's time alone: no record has a time
    std::int64_t fileTime = 0;   // the capture file's time, seconds since 1970, when it dated the records or failed to
    // Converted: the day the file's time gave (less `lastClock`, microseconds); none when --date gave it or no day was needed.
    std::optional<LocalTime> dayFromFileTime;
    std::uint64_t lastClock = 0;
    std::string failedOutput;  // the output a failure to create or write is about, when not the main one
};

// `outputPath` "-" is standard output; "" is `request.memory` (or nowhere, when that is null).
ConversionResult convertCapture(const std::string& inputPath, const std::string& outputPath,
                                const ConversionRequest& request);

// The statistics of several captures of one recording counted as one, in the
// order of their first clock times (captures without a timed record last, in
// the order given): periods run on across the files. `failedCapture`: which
// capture a failure to open or read it is about.
ConversionResult countCaptures(const std::vector<std::string>& inputPaths, const std::string& outputPath,
                               const ConversionRequest& request, std::size_t& failedCapture);

// Writes `format` of an open capture into `output` (which it does not finish):
// the conversion without its files, for tests and the fuzzer. `bufferSlots`
// small makes records straddle two fills of the slot buffer.
WriteOutcome writeFormat(const OutputFormat& format, Capture& capture, const FormatContext& context, Output& output,
                         RecordCounts& counts, std::uint32_t bufferSlots = kSlotBufferSlots);

}  // namespace morvatix
