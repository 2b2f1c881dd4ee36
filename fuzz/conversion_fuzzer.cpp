// Runs the whole conversion in memory on arbitrary bytes: container walk,
// settings decoders, the record loop, the report and every export. The
// sanitizers catch any read or write out of bounds; the checks below catch a
// report that breaks its form and outputs that disagree on what they saw.
#include "conversion/conversion.h"
#include "conversion/formats.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// The lines the walk must give: one per complete record, counted here
// slot by slot without the walk's help.
std::size_t expectedRecordLines(const std::uint8_t* image, const morvatix::MonitorSlotArray& slotArray)
{
    std::size_t lines = 0;
    std::uint32_t index = 0;
    while (index < slotArray.slotCount) {
        const std::uint8_t* slot = image + slotArray.firstSlotOffset + std::size_t{index} * morvatix::kSlotSize;
        if ((slot[3] & 0x80) == 0) {
            ++index;
            continue;
        }
        const unsigned length = slot[0] & 0x7Fu;
        const unsigned taken = length <= 8 ? 1 : length <= 36 ? 2 : 3;
        if (slotArray.slotCount - index < taken) {
            break;
        }
        ++lines;
        index += taken;
    }
    return lines;
}

// An output limit below the whole output's size, taken from the input's last bytes.
std::size_t outputLimit(const std::uint8_t* data, std::size_t size, std::size_t wholeSize)
{
    std::size_t seed = size;
    for (std::size_t index = size > 4 ? size - 4 : 0; index < size; ++index) {
        seed = seed * 131 + data[index];
    }
    return seed % wholeSize;
}

// The whole output of a format, with the records it walked.
std::string written(const morvatix::OutputFormat& format, morvatix::Capture& capture,
                    const morvatix::FormatContext& context, std::uint32_t bufferSlots, morvatix::RecordCounts& counts)
{
    std::string bytes;
    morvatix::Output output = morvatix::memoryOutput(bytes);
    require(writeFormat(format, capture, context, output, counts, bufferSlots) == morvatix::WriteOutcome::written);
    require(finishOutput(output));
    return bytes;
}

// A run whose output fills up must fail, say so, and leave a prefix of the whole output.
void requireLimitedRunFails(const morvatix::OutputFormat& format, morvatix::Capture& capture,
                            const morvatix::FormatContext& context, std::uint32_t bufferSlots, const std::string& whole,
                            std::size_t limit)
{
    std::string limited;
    morvatix::Output output = morvatix::memoryOutput(limited, limit);
    morvatix::RecordCounts counts;
    require(writeFormat(format, capture, context, output, counts, bufferSlots) == morvatix::WriteOutcome::writeFailed);
    require(!morvatix::finishOutput(output));
    require(limited.size() <= limit);
    require(whole.compare(0, limited.size(), limited) == 0);
}

bool sameCounts(const morvatix::RecordCounts& first, const morvatix::RecordCounts& second)
{
    return first.canFrames == second.canFrames && first.linFrames == second.linFrames &&
           first.inputRecords == second.inputRecords && first.overruns == second.overruns &&
           first.unknownRecords == second.unknownRecords && first.cutShort == second.cutShort;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy: the address sanitizer then sees any read past the image.
    std::unique_ptr<std::uint8_t[]> image(new std::uint8_t[size == 0 ? 1 : size]);
    if (size > 0) {
        std::memcpy(image.get(), data, size);
    }

    // A slot buffer of 3 to 7 slots puts buffer borders inside records.
    const auto bufferSlots = static_cast<std::uint32_t>(3 + size % 5);
    // A capture cut short: with salvage, the walk takes what is there, and a whole capture is taken as it is.
    const morvatix::CaptureOpening salvaged =
        morvatix::openCaptureInMemory(std::span<const std::uint8_t>(image.get(), size), morvatix::CutShort::salvaged);
    require(salvaged.problem != morvatix::CaptureProblem::cannotRead);
    require(salvaged.cut.rule == morvatix::ContainerRule::none || salvaged.problem == morvatix::CaptureProblem::none);
    morvatix::CaptureOpening opening =
        morvatix::openCaptureInMemory(std::span<const std::uint8_t>(image.get(), size));
    // The two walks agree: a chunk past the end fails the plain one there, an end inside a chunk head passes it.
    switch (salvaged.cut.rule) {
    case morvatix::ContainerRule::chunkPastEnd:
        require(opening.problem == morvatix::CaptureProblem::malformed && opening.error.rule == salvaged.cut.rule &&
                opening.error.offset == salvaged.cut.offset);
        break;
    case morvatix::ContainerRule::chunkHeadCut:
        require(opening.problem == morvatix::CaptureProblem::none);
        break;
    default:
        require(salvaged.cut.rule == morvatix::ContainerRule::none && opening.problem == salvaged.problem);
        break;
    }
    require(opening.problem != morvatix::CaptureProblem::cannotRead);  // memory cannot fail to read
    require((opening.problem == morvatix::CaptureProblem::malformed) ==
            (opening.error.rule != morvatix::ContainerRule::none));
    if (opening.problem != morvatix::CaptureProblem::none) {
        require(!describeContainerError(opening.error).empty());
        return 0;
    }
    morvatix::Capture& capture = opening.capture;
    require(capture.settings.modelCode == morvatix::kExpectedModelCode);
    require(capture.slotArray.firstSlotOffset + std::uint64_t{capture.slotArray.slotCount} * morvatix::kSlotSize <=
            size);

    morvatix::FormatContext context;
    context.settings = capture.settings;
    context.now = morvatix::LocalTime{2024, 3, 7, 14, 5, 9};
    // A capture day of 2024-03-07 (midnight UTC); the input picks the time base.
    context.day = morvatix::constantTable(std::int64_t{1'709'769'600} * morvatix::kMicrosecondsPerSecond);
    context.base = size % 2 == 0 ? morvatix::TimeBase::absolute : morvatix::TimeBase::relative;

    const morvatix::OutputFormat& report = morvatix::reportFormat();
    morvatix::RecordCounts counts;
    const std::string text = written(report, capture, context, bufferSlots, counts);
    requireLimitedRunFails(report, capture, context, bufferSlots, text, outputLimit(data, size, text.size()));

    // On two workers, in ranges of a few slots whose edges fall inside records, the report and one export
    // the input picks (threads for every export would slow each run several times) write the same bytes
    // and counts, and fail the same way when their output fills up.
    morvatix::FormatContext inRanges = context;
    inRanges.workers = 2;
    inRanges.rangeSlots = bufferSlots;
    morvatix::RecordCounts rangeCounts;
    require(written(report, capture, inRanges, bufferSlots, rangeCounts) == text);
    require(sameCounts(rangeCounts, counts) && rangeCounts.notSelected == counts.notSelected);
    requireLimitedRunFails(report, capture, inRanges, bufferSlots, text, outputLimit(data, size, text.size()));

    std::size_t lines = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        require(end != std::string::npos);
        require(end - start <= morvatix::kWidestLine);
        require(text.find_first_of("\r\n", start) == end);  // no stray line-end byte inside a line
        ++lines;
        start = end + 2;
    }
    const std::size_t recordLines = expectedRecordLines(image.get(), capture.slotArray);
    require(lines == 10 + recordLines);
    require(counts.canFrames + counts.linFrames + counts.inputRecords + counts.overruns + counts.unknownRecords ==
            recordLines);

    // The statistics count what the report shows, in rows that stay whole.
    for (const bool csv : {false, true}) {
        morvatix::RecordCounts statisticsCounts;
        const std::string rows = written(morvatix::statisticsFormat(csv), capture, context, bufferSlots, statisticsCounts);
        require(sameCounts(statisticsCounts, counts));
        require(!rows.empty() && rows.back() == '\n');
    }
    // A selection taken from the input: it keeps no more than all, and whatever it leaves out is counted.
    morvatix::FormatContext selecting = context;
    const auto lowest = static_cast<std::uint32_t>(size % 0x800);
    selecting.selection.identifiers = {{lowest, lowest + 0x40}};
    selecting.selection.from = morvatix::TimeBound{true, size % 7 * 1000};
    morvatix::RecordCounts selectedCounts;
    written(*morvatix::formatNamed("csv"), capture, selecting, bufferSlots, selectedCounts);
    require(selectedCounts.canFrames + selectedCounts.linFrames + selectedCounts.inputRecords +
                selectedCounts.overruns + selectedCounts.unknownRecords + selectedCounts.notSelected ==
            recordLines);

    for (const morvatix::OutputFormat& format : morvatix::outputFormats()) {
        if (morvatix::isReport(format)) {
            continue;
        }
        morvatix::RecordCounts exportCounts;
        const std::string exported = written(format, capture, context, bufferSlots, exportCounts);
        require(sameCounts(exportCounts, counts));  // every output walks the same records
        if (exported.empty()) {
            require(!format.carried.linFrames && counts.canFrames + counts.overruns == 0);
            continue;
        }
        requireLimitedRunFails(format, capture, context, bufferSlots, exported,
                               outputLimit(data, size, exported.size()));
        if (&format == &morvatix::outputFormats()[size % morvatix::outputFormats().size()]) {
            morvatix::RecordCounts exportRangeCounts;
            require(written(format, capture, inRanges, bufferSlots, exportRangeCounts) == exported);
            require(sameCounts(exportRangeCounts, counts));
            requireLimitedRunFails(format, capture, inRanges, bufferSlots, exported,
                                   outputLimit(data, size, exported.size()));
        }
        require(std::string(format.suffix) == ".pcapng" ? exported.size() % 4 == 0 : exported.back() == '\n');
    }
    return 0;
}
