// Runs the whole conversion in memory on arbitrary bytes: container walk,
// settings decoders, header and record lines, and the three exports. The sanitizers catch any read
// or write out of bounds; the checks below catch a report that breaks its form.
#include "capture/capture_container.h"
#include "capture/record_walk.h"
#include "export/export_formats.h"
#include "report/report_body.h"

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

// A run whose output fills up must fail, say so, and leave a prefix of the whole output.
template <typename Write>
void requireLimitedRunFails(const std::string& whole, std::size_t limit, Write write)
{
    std::string limited;
    morvatix::ReportFile output = morvatix::memoryReportFile(limited, limit);
    require(write(output) == morvatix::WriteOutcome::writeFailed);
    require(!morvatix::closeReportFile(output));
    require(limited.size() <= limit);
    require(whole.compare(0, limited.size(), limited) == 0);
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
    morvatix::CaptureSource source = morvatix::memoryCaptureSource(std::span<const std::uint8_t>(image.get(), size));
    morvatix::CaptureSettings settings;
    morvatix::MonitorSlotArray slotArray;
    morvatix::ContainerError error;
    const morvatix::ContainerResult result = readCaptureContainer(source, settings, slotArray, error, bufferSlots);
    require(result != morvatix::ContainerResult::memoryError);  // inputs here are small
    require(result != morvatix::ContainerResult::readError);    // memory cannot fail to read
    require((result == morvatix::ContainerResult::dataError) == (error.rule != morvatix::ContainerRule::none));
    if (result != morvatix::ContainerResult::ok) {
        require(!describeContainerError(error).empty());
        return 0;
    }
    require(settings.modelCode == morvatix::kExpectedModelCode);
    require(slotArray.firstSlotOffset + std::uint64_t{slotArray.slotCount} * morvatix::kSlotSize <= size);

    const morvatix::LocalTime now{2024, 3, 7, 14, 5, 9};
    std::string text;
    morvatix::ReportFile report = morvatix::memoryReportFile(text);
    require(writeReportBody(report, settings, source, slotArray, now) == morvatix::WriteOutcome::written);
    requireLimitedRunFails(text, outputLimit(data, size, text.size()), [&](morvatix::Output& output) {
        return writeReportBody(output, settings, source, slotArray, now);
    });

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
    require(lines == 10 + expectedRecordLines(image.get(), slotArray));

    std::size_t canFrames = 0;
    std::size_t linFrames = 0;
    morvatix::RecordWalk walk = morvatix::startRecordWalk(source, slotArray);
    morvatix::MonitorRecord record{};
    while (morvatix::nextRecord(walk, record)) {
        canFrames += morvatix::recordKind(record) == morvatix::kCanFrame ? 1 : 0;
        linFrames += morvatix::recordKind(record) == morvatix::kLinFrame ? 1 : 0;
    }
    for (const auto format :
         {morvatix::ExportFormat::candumpLog, morvatix::ExportFormat::vectorAsc, morvatix::ExportFormat::pcapng}) {
        // A capture day of 2024-03-07 (midnight UTC); the input picks the time base.
        const morvatix::ExportClock clock{1'709'769'600, size % 2 == 0 ? morvatix::TimeBase::absolute
                                                                       : morvatix::TimeBase::relative};
        std::string exported;
        morvatix::ReportFile output = morvatix::memoryReportFile(exported);
        morvatix::ExportCounts counts;
        require(writeExport(format, source, slotArray, settings, clock, output, counts) ==
                morvatix::WriteOutcome::written);
        const bool pcapng = format == morvatix::ExportFormat::pcapng;
        require(counts.canFrames == canFrames && counts.linFrames == (pcapng ? linFrames : 0));
        require(counts.canFrames + counts.linFrames + counts.overruns + counts.skipped ==
                lines - 10 + (walk.cutShort ? 1 : 0));
        if (exported.empty()) {
            require(format == morvatix::ExportFormat::candumpLog && counts.canFrames + counts.overruns == 0);
            continue;
        }
        morvatix::ExportCounts limitedCounts;
        requireLimitedRunFails(exported, outputLimit(data, size, exported.size()), [&](morvatix::Output& limited) {
            return writeExport(format, source, slotArray, settings, clock, limited, limitedCounts);
        });
        require(pcapng ? exported.size() % 4 == 0 : exported.back() == '\n');
    }
    return 0;
}
