#include "sinks/statistics_sink.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <cinttypes>
#include <cstdio>
#include <string>

namespace morvatix {

namespace {

constexpr std::uint64_t kMicrosecondsPerSecond = 1'000'000;

constexpr std::uint64_t kExtendedKey = std::uint64_t{1} << 32;
constexpr std::uint64_t kLinKey = std::uint64_t{1} << 33;

// Standard and extended identifiers of one value are different frames.
std::uint64_t keyOf(char port, std::uint32_t identifier, bool extended)
{
    return (port == 'c' ? 0 : kLinKey) | (extended ? kExtendedKey : 0) | identifier;
}

void countOnPort(PortStatistics& port, std::uint64_t clock, unsigned bits, bool finding)
{
    if (port.frames == 0) {
        port.firstClock = clock;
    }
    ++port.frames;
    port.lastClock = clock;
    port.withFindings += finding ? 1 : 0;
    port.bits += bits;
    // The load of each whole second of the clock; a clock that goes back starts a new second.
    const std::uint64_t second = clock / kMicrosecondsPerSecond;
    if (second != port.currentSecond) {
        port.currentSecond = second;
        port.currentSecondBits = 0;
    }
    port.currentSecondBits += bits;
    if (port.currentSecondBits > port.busiestSecondBits) {
        port.busiestSecondBits = port.currentSecondBits;
    }
}

void countIdentifier(IdentifierStatistics& statistics, std::uint64_t clock, unsigned length, bool finding)
{
    if (statistics.frames == 0) {
        statistics.firstClock = clock;
    } else if (clock >= statistics.lastClock) {
        const std::uint64_t period = clock - statistics.lastClock;
        statistics.shortestPeriod = std::min(statistics.shortestPeriod, period);
        statistics.longestPeriod = std::max(statistics.longestPeriod, period);
        statistics.periodsTotal += period;
        ++statistics.periods;
    }
    ++statistics.frames;
    statistics.lastClock = clock;
    statistics.lengths.set(length < statistics.lengths.size() ? length : statistics.lengths.size() - 1);
    statistics.withFindings += finding ? 1 : 0;
}

std::string clockText(std::uint64_t microseconds)
{
    char text[16];
    LineBuffer line{text, 0};
    formatTimeStamp(static_cast<std::uint32_t>(microseconds / 100), line);
    return std::string(text, line.length);
}

// Milliseconds with one decimal: the clock counts in tenths of a millisecond.
std::string milliseconds(std::uint64_t microseconds)
{
    const std::uint64_t tenths = (microseconds + 50) / 100;
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64, tenths / 10, tenths % 10);
    return text;
}

// A share of a bit rate in percent with two decimals.
std::string percent(std::uint64_t bits, std::uint64_t seconds, std::uint64_t bitsPerSecond)
{
    if (bitsPerSecond == 0 || seconds == 0) {
        return "";
    }
    const std::uint64_t hundredths = (bits * 10'000 + bitsPerSecond * seconds / 2) / (bitsPerSecond * seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%02" PRIu64, hundredths / 100, hundredths % 100);
    return text;
}

std::string lengthsSeen(const std::bitset<128>& lengths)
{
    std::string text;
    for (std::size_t length = 0; length < lengths.size(); ++length) {
        if (lengths.test(length)) {
            if (!text.empty()) {
                text.push_back(' ');
            }
            text.append(std::to_string(length));
        }
    }
    return text;
}

struct Column {
    const char* title;
    int width;  // of the table's column; the last one is not padded
};

constexpr Column kColumns[] = {
    {"port", 8},       {"identifier", 11}, {"frames", 10},      {"first", 13},          {"last", 13},
    {"period_min_ms", 14}, {"period_mean_ms", 15}, {"period_max_ms", 14}, {"lengths", 12},
    {"frames_with_findings", 21}, {"busiest_second_load_percent", 28}, {"mean_load_percent", 18},
    {"overruns", 9},   {"records_skipped", 16}, {"records_not_selected", 0},
};
constexpr std::size_t kColumnCount = std::size(kColumns);

// Rows written one by one: a capture may hold many identifiers.
struct Table {
    bool csv;
    Output& output;
    bool written = true;

    void row(const std::string (&values)[kColumnCount])
    {
        std::string text;
        for (std::size_t index = 0; index < kColumnCount; ++index) {
            if (csv) {
                text += values[index];
                text += index + 1 < kColumnCount ? "," : "\r\n";
                continue;
            }
            std::string value = values[index].empty() ? "-" : values[index];
            if (index + 1 < kColumnCount) {
                value.resize(std::max<std::size_t>(value.size() + 1, static_cast<std::size_t>(kColumns[index].width)),
                             ' ');
            }
            text += value;
        }
        if (!csv) {
            while (!text.empty() && text.back() == ' ') {
                text.pop_back();
            }
            text += "\n";
        }
        written = written && output.writeBytes(text.data(), text.size());
    }
};

// As the report shows it: two digits for LIN, three for a standard CAN identifier, eight for an extended one.
std::string hexIdentifier(std::uint64_t key)
{
    const auto identifier = static_cast<std::uint32_t>(key);
    char text[16];
    std::snprintf(text, sizeof text, (key & kLinKey) != 0 ? "0x%02" PRIX32 : (key & kExtendedKey) != 0 ? "0x%08" PRIX32 : "0x%03" PRIX32,
                  identifier);
    return text;
}

void portSummary(Table& table, const char* name, const PortStatistics& port, std::uint64_t bitsPerSecond)
{
    if (port.frames == 0) {
        return;
    }
    // The span from the port's first frame to its last, at least a second.
    const std::uint64_t span = port.lastClock > port.firstClock ? port.lastClock - port.firstClock : 0;
    const std::uint64_t seconds = std::max<std::uint64_t>(1, (span + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond);
    table.row({name, "all", std::to_string(port.frames), clockText(port.firstClock), clockText(port.lastClock), "",
               "", "", "", std::to_string(port.withFindings), percent(port.busiestSecondBits, 1, bitsPerSecond),
               percent(port.bits, seconds, bitsPerSecond), "", "", ""});
}

}  // namespace

unsigned canFrameBits(const CanFrame& frame)
{
    const unsigned bytes = isRemote(frame) ? 0 : busPayloadLength(frame);
    if (!isFd(frame)) {
        return (isExtended(frame) ? 67 : 47) + 8 * bytes;
    }
    return (isExtended(frame) ? 19 : 0) + (bytes > 16 ? 60 : 56) + 8 * bytes;
}

unsigned linFrameBits(const LinFrame& frame)
{
    const LinFindings& found = frame.findings;
    const unsigned response = dataBytesHeld(frame) + (found.checksumPresent ? 1 : 0);
    return 34 + 10 * response;
}

void countCanFrame(CaptureStatistics& statistics, const CanFrame& frame)
{
    const std::uint64_t clock = std::uint64_t{timeStamp(frame.record)} * 100;
    const unsigned bits = canFrameBits(frame);
    countOnPort(statistics.can, clock, bits, false);
    countIdentifier(statistics.identifiers[keyOf('c', frameIdentifier(frame), isExtended(frame))], clock,
                    shownLength(frame), false);
}

void countLinFrame(CaptureStatistics& statistics, const LinFrame& frame)
{
    const std::uint64_t clock = std::uint64_t{timeStamp(frame.record)} * 100;
    const LinFindings& found = frame.findings;
    // A finding: any status the report shows but "G", or the record's own error flag.
    const std::string status = linStatusColumn(found);
    const bool finding = found.errorFlag || status != "  G  ";
    countOnPort(statistics.lin, clock, linFrameBits(frame), finding);
    if (found.idPresent) {
        countIdentifier(statistics.identifiers[keyOf('l', frame.identifier, false)], clock, frame.dataLength, finding);
    }
}

bool writeStatistics(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                     bool csv, Output& output)
{
    Table table{csv, output};
    std::string titles[kColumnCount];
    for (std::size_t index = 0; index < kColumnCount; ++index) {
        titles[index] = kColumns[index].title;
    }
    table.row(titles);
    for (const auto& [key, each] : statistics.identifiers) {
        const bool periods = each.periods > 0;
        table.row({(key & kLinKey) != 0 ? "lin" : "can", hexIdentifier(key), std::to_string(each.frames),
                   clockText(each.firstClock), clockText(each.lastClock),
                   periods ? milliseconds(each.shortestPeriod) : "",
                   periods ? milliseconds(each.periodsTotal / each.periods) : "",
                   periods ? milliseconds(each.longestPeriod) : "", lengthsSeen(each.lengths),
                   std::to_string(each.withFindings), "", "", "", "", ""});
    }
    const std::int32_t canRate = canBaudRate(settings);
    const std::int32_t linRate = linBaudRate(settings) / 10;
    portSummary(table, "can", statistics.can, canRate > 0 ? static_cast<std::uint64_t>(canRate) : 0);
    portSummary(table, "lin", statistics.lin, linRate > 0 ? static_cast<std::uint64_t>(linRate) : 0);
    const std::uint64_t skipped = counts.inputRecords + counts.unknownRecords + (counts.cutShort ? 1 : 0);
    table.row({"capture", "all", std::to_string(counts.canFrames + counts.linFrames), "", "", "", "", "", "", "", "",
               "", std::to_string(counts.overruns), std::to_string(skipped), std::to_string(counts.notSelected)});
    return table.written;
}

}  // namespace morvatix
