#include "export/export_formats.h"

#include "export/format_writers.h"

#include <cstring>

namespace morvatix {

namespace {

struct FormatName {
    ExportFormat format;
    const char* name;
    const char* suffix;
};

constexpr FormatName kFormats[] = {
    {ExportFormat::candumpLog, "log", ".log"},
    {ExportFormat::vectorAsc, "asc", ".asc"},
    {ExportFormat::pcapng, "pcapng", ".pcapng"},
};

char lowerCase(char character)
{
    return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    if (text.size() < length) {
        return false;
    }
    for (std::size_t index = 0; index < length; ++index) {
        if (lowerCase(text[text.size() - length + index]) != suffix[index]) {
            return false;
        }
    }
    return true;
}

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// The timeline of one export: the header is written at the first record that
// is exported (or at the end when there is none), because the relative times
// and the ASC header take their origin from it.
struct ExportRun {
    ExportFormat format;
    ExportClock clock;
    Output& output;
    ExportCounts& counts;
    bool started = false;
    std::int64_t offsetMicroseconds = 0;  // added to a record's clock for the time written
    bool clockKnown = false;
    std::uint64_t lastClock = 0;  // microseconds since midnight of the latest timed record
    std::uint64_t pendingOverruns = 0;  // overruns before the first timed record
};

bool start(ExportRun& run, std::uint64_t originClock)
{
    run.started = true;
    const auto origin = static_cast<std::int64_t>(originClock);
    if (run.format == ExportFormat::vectorAsc) {
        const std::int64_t header =
            run.clock.base == TimeBase::absolute ? origin / kMicrosecondsPerSecond * kMicrosecondsPerSecond : origin;
        run.offsetMicroseconds = -header;
        const LocalTime date = localTimeAt(run.clock.dayStartSeconds + header / kMicrosecondsPerSecond);
        return writeAscHeader(date, static_cast<unsigned>(header % kMicrosecondsPerSecond / 1000), run.output);
    }
    run.offsetMicroseconds =
        run.clock.base == TimeBase::absolute ? run.clock.dayStartSeconds * kMicrosecondsPerSecond : -origin;
    return run.format != ExportFormat::pcapng || writePcapngHeader(run.output);
}

// The time written for a record's clock; a clock before the origin (a capture
// whose clock went back) is put at the origin, as no reader takes a negative time.
std::uint64_t writtenTime(const ExportRun& run, std::uint64_t clock)
{
    const std::int64_t time = static_cast<std::int64_t>(clock) + run.offsetMicroseconds;
    return time < 0 ? 0 : static_cast<std::uint64_t>(time);
}

// Puts a frame's clock on the export's timeline, starting the export at the first frame.
bool placeOnTimeline(ExportRun& run, std::uint64_t& microseconds)
{
    if (!run.started && !start(run, microseconds)) {
        return false;
    }
    microseconds = writtenTime(run, microseconds);
    return true;
}

bool writeCanFrame(ExportRun& run, ExportedCanFrame& frame)
{
    if (!placeOnTimeline(run, frame.microseconds)) {
        return false;
    }
    switch (run.format) {
    case ExportFormat::candumpLog:
        return writeCandumpFrame(frame, run.output);
    case ExportFormat::vectorAsc:
        return writeAscFrame(frame, run.output);
    case ExportFormat::pcapng:
        return writePcapngCanFrame(frame, run.output);
    }
    return false;
}

bool writeOverruns(ExportRun& run, std::uint64_t count, std::uint64_t clock)
{
    for (; count > 0; --count) {
        ExportedCanFrame frame = overrunErrorFrame(clock);
        if (!writeCanFrame(run, frame)) {
            return false;
        }
        ++run.counts.overruns;
    }
    return true;
}

// Overruns carry no time of their own: each takes the time of the timed record
// before it, or of the first one after it when none came before.
bool noteClock(ExportRun& run, std::uint64_t clock)
{
    run.clockKnown = true;
    run.lastClock = clock;
    if (run.pendingOverruns == 0) {
        return true;
    }
    const std::uint64_t pending = run.pendingOverruns;
    run.pendingOverruns = 0;
    return writeOverruns(run, pending, clock);
}

bool exportRecord(ExportRun& run, MonitorRecord record, LinLengthTable lengths)
{
    const unsigned kind = recordKind(record);
    if (kind == kOverrunMark) {
        if (!run.clockKnown) {
            ++run.pendingOverruns;
            return true;
        }
        return writeOverruns(run, 1, run.lastClock);
    }
    if (kind != kCanFrame && kind != kLinFrame && kind != kInputRecord) {
        ++run.counts.skipped;
        return true;
    }
    if (!noteClock(run, std::uint64_t{timeStamp(record)} * 100)) {
        return false;
    }
    if (kind == kCanFrame) {
        ++run.counts.canFrames;
        ExportedCanFrame frame = exportedCanFrame(record);
        return writeCanFrame(run, frame);
    }
    if (kind == kLinFrame && run.format == ExportFormat::pcapng) {
        ExportedLinFrame frame = exportedLinFrame(record, lengths);
        if (!placeOnTimeline(run, frame.microseconds)) {
            return false;
        }
        ++run.counts.linFrames;
        return writePcapngLinFrame(frame, run.output);
    }
    ++run.counts.skipped;
    return true;
}

}  // namespace

std::optional<ExportFormat> exportFormatOfPath(const std::string& outputPath)
{
    for (const FormatName& each : kFormats) {
        if (endsWith(outputPath, each.suffix)) {
            return each.format;
        }
    }
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatNamed(const std::string& name)
{
    for (const FormatName& each : kFormats) {
        if (name == each.name) {
            return each.format;
        }
    }
    return std::nullopt;
}

const char* exportSuffix(ExportFormat format)
{
    for (const FormatName& each : kFormats) {
        if (each.format == format) {
            return each.suffix;
        }
    }
    return "";
}

WriteOutcome writeExport(ExportFormat format, CaptureSource& source, const MonitorSlotArray& slotArray,
                         const CaptureSettings& settings, ExportClock clock, Output& output,
                         ExportCounts& counts)
{
    counts = ExportCounts{};
    ExportRun run{format, clock, output, counts};
    const LinLengthTable lengths = linLengthTable(settings);
    RecordWalk walk = startRecordWalk(source, slotArray);
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        if (!exportRecord(run, record, lengths)) {
            return WriteOutcome::writeFailed;
        }
    }
    if (walk.readFailed) {
        return WriteOutcome::readFailed;
    }
    if (walk.cutShort) {
        ++counts.skipped;
    }
    // Overruns with no timed record at all stand at the origin.
    if (!writeOverruns(run, run.pendingOverruns, 0) || (!run.started && !start(run, 0))) {
        return WriteOutcome::writeFailed;
    }
    const bool finished = format != ExportFormat::vectorAsc || writeAscFooter(output);
    return finished ? WriteOutcome::written : WriteOutcome::writeFailed;
}

}  // namespace morvatix
