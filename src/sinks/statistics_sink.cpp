#include "sinks/statistics_sink.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"
#include "signals/signal_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <cstring>
#include <string>
#include <string_view>

namespace morvatix {

namespace {

constexpr std::uint64_t kSecond = 1'000'000;  // in microseconds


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
    const std::uint64_t second = clock / kSecond;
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
    const unsigned bit = length < 128 ? length : 127;
    statistics.lengths[bit / 64] |= std::uint64_t{1} << (bit % 64);
    statistics.withFindings += finding ? 1 : 0;
}

// One value of a row, built in place: rows are written by the ten thousand.
struct Field {
    char text[24];
    std::size_t length = 0;

    std::string_view view() const { return {text, length}; }
};

Field number(std::uint64_t value)
{
    Field field;
    field.length = writeUnsigned(field.text, value);
    return field;
}

Field clockText(std::uint64_t microseconds)
{
    Field field;
    LineBuffer line{field.text, 0};
    formatTimeStamp(static_cast<std::uint32_t>(microseconds / 100), line);
    field.length = line.length;
    return field;
}

// Milliseconds with one decimal: the clock counts in tenths of a millisecond.
Field milliseconds(std::uint64_t microseconds)
{
    const std::uint64_t tenths = (microseconds + 50) / 100;
    Field field = number(tenths / 10);
    field.text[field.length++] = '.';
    field.text[field.length++] = static_cast<char>('0' + tenths % 10);
    return field;
}

// A share of a bit rate in percent with two decimals; empty without a rate.
Field percent(std::uint64_t bits, std::uint64_t seconds, std::uint64_t bitsPerSecond)
{
    if (bitsPerSecond == 0 || seconds == 0) {
        return Field{};
    }
    const std::uint64_t hundredths = (bits * 10'000 + bitsPerSecond * seconds / 2) / (bitsPerSecond * seconds);
    Field field = number(hundredths / 100);
    field.text[field.length++] = '.';
    field.length += writeTwoDigits(field.text + field.length, static_cast<unsigned>(hundredths % 100));
    return field;
}

// As the report shows it, in `digits` hexadecimal digits.
Field hexIdentifier(std::uint32_t identifier, int digits)
{
    Field field;
    field.text[0] = '0';
    field.text[1] = 'x';
    field.length = 2 + writeHexDigits(field.text + 2, identifier, digits);
    return field;
}

// The lengths seen, ascending, separated by spaces.
void lengthsSeen(const IdentifierStatistics& each, std::string& text)
{
    text.clear();
    for (unsigned word = 0; word < 2; ++word) {
        for (std::uint64_t bits = each.lengths[word]; bits != 0; bits &= bits - 1) {
            if (!text.empty()) {
                text.push_back(' ');
            }
            char digits[4];
            text.append(digits, writeUnsigned(digits, 64u * word + static_cast<unsigned>(std::countr_zero(bits))));
        }
    }
}

// A CSV field: in quotes, with each quote doubled, when it holds a comma, a quote or a line end.
void appendCsvField(std::string& line, std::string_view value)
{
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(value);
        return;
    }
    line.push_back('"');
    for (const char character : value) {
        line.append(character == '"' ? 2 : 1, character);
    }
    line.push_back('"');
}

// The columns of the statistics, in order: the header, the rows and the docs are made from this table.
enum StatisticsColumnIndex : std::size_t {
    portColumn, identifierColumn, framesColumn, firstColumn, lastColumn, periodMinColumn, periodMeanColumn,
    periodMaxColumn, lengthsColumn, findingsColumn, busiestColumn, meanLoadColumn, overrunsColumn, skippedColumn,
    notSelectedColumn, messageColumn, kColumnCount
};

constexpr StatisticsColumn kColumns[] = {
    {"port", 8, "`can` or `lin`", "`can` or `lin`", "`capture`"},
    {"identifier", 11, "as in the CSV export (`0x123`, `0x00000ABC`, `0x10`)", "`all`", "`all`"},
    {"frames", 10, "frames of the identifier", "frames of the port", "frames of both ports"},
    {"first", 13, "clock of its first frame, in capture order", "the same for the port", ""},
    {"last", 13, "clock of its last frame, in capture order", "the same for the port", ""},
    {"period_min_ms", 14,
     "shortest time between two frames in a row, in milliseconds with one decimal; a step where the clock went back "
     "is not a period; `-` without a period",
     "", ""},
    {"period_mean_ms", 15, "mean of the periods there are, the same way", "", ""},
    {"period_max_ms", 14, "longest period, the same way", "", ""},
    {"lengths", 12,
     "the data lengths seen, ascending: for CAN the report's DLC column (a classic frame's length code, a CAN FD "
     "frame's payload length), for LIN the recorded data length",
     "", ""},
    {"frames_with_findings", 21, "frames with findings", "the same for the port", ""},
    {"busiest_second_load_percent", 28, "",
     "the bits of the port's busiest whole second of the clock (13:07:05.000 to 13:07:05.999, say), as a percentage "
     "of the port's set bit rate",
     ""},
    {"mean_load_percent", 18, "",
     "all the port's bits over the span from its first frame to its last, rounded to whole seconds and at least one, "
     "as a percentage of the set bit rate",
     ""},
    {"overruns", 9, "", "", "overrun records"},
    {"records_skipped", 16, "", "", "input records, records of unknown kind and a record cut short"},
    {"records_not_selected", 21, "", "", "records a selection left out"},
    // Last, so that the columns before it stand where they stood before descriptions could name messages.
    {"message", 0, "with `--dbc` or `--ldf`: the name of the identifier's message (DBC) or frame (LDF); empty when no "
                   "description has the identifier, and without descriptions",
     "", ""},
};
static_assert(std::size(kColumns) == kColumnCount, "a column of the table without its place, or the reverse");

using Row = std::array<std::string_view, kColumnCount>;

// Rows written one by one: a capture may hold many identifiers.
struct Table {
    bool csv;
    Output& output;
    const SignalSet* signals;  // names the identifiers' messages; null without descriptions
    bool written = true;
    std::string line;     // reused from row to row
    std::string lengths;  // the same

    void row(const Row& values)
    {
        line.clear();
        for (std::size_t index = 0; index < kColumnCount; ++index) {
            const bool last = index + 1 == kColumnCount;
            if (csv) {
                appendCsvField(line, values[index]);
                line.append(last ? "\r\n" : ",");
                continue;
            }
            const std::string_view value = values[index].empty() ? "-" : values[index];
            line.append(value);
            if (!last) {
                line.append(std::max<std::size_t>(1, kColumns[index].width - std::min(value.size(), kColumns[index].width)),
                            ' ');
            }
        }
        if (!csv) {
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            line.push_back('\n');
        }
        written = written && output.writeBytes(line.data(), line.size());
    }
};

// The name of the message a description gives the identifier; empty when none does.
std::string_view messageName(const Table& table, Bus bus, std::uint32_t identifier, bool extended)
{
    if (table.signals == nullptr) {
        return {};
    }
    const CompiledMessage* message = findMessage(table.signals->compiled, bus, identifier, extended);
    return message != nullptr ? std::string_view(message->message->name) : std::string_view{};
}

void identifierRow(Table& table, std::string_view port, const Field& identifier, const IdentifierStatistics& each,
                   std::string_view message = {})
{
    if (each.frames == 0) {
        return;
    }
    const bool periods = each.periods > 0;
    const Field frames = number(each.frames);
    const Field first = clockText(each.firstClock);
    const Field last = clockText(each.lastClock);
    const Field shortest = periods ? milliseconds(each.shortestPeriod) : Field{};
    const Field mean = periods ? milliseconds(each.periodsTotal / each.periods) : Field{};
    const Field longest = periods ? milliseconds(each.longestPeriod) : Field{};
    const Field findings = number(each.withFindings);
    lengthsSeen(each, table.lengths);
    Row row{};
    row[portColumn] = port;
    row[identifierColumn] = identifier.view();
    row[framesColumn] = frames.view();
    row[firstColumn] = first.view();
    row[lastColumn] = last.view();
    row[periodMinColumn] = shortest.view();
    row[periodMeanColumn] = mean.view();
    row[periodMaxColumn] = longest.view();
    row[lengthsColumn] = table.lengths;
    row[findingsColumn] = findings.view();
    row[messageColumn] = message;
    table.row(row);
}

// The rows of a table's identifiers, by value.
void identifierRows(Table& table, std::string_view port, const IdentifierTable& identifiers, int digits, Bus bus,
                    bool extended)
{
    std::vector<std::uint32_t> order(identifiers.entries.size());
    for (std::uint32_t index = 0; index < order.size(); ++index) {
        order[index] = index;
    }
    std::sort(order.begin(), order.end(), [&](std::uint32_t first, std::uint32_t second) {
        return identifiers.entryIdentifiers[first] < identifiers.entryIdentifiers[second];
    });
    for (const std::uint32_t index : order) {
        const std::uint32_t identifier = identifiers.entryIdentifiers[index];
        identifierRow(table, port, hexIdentifier(identifier, digits), identifiers.entries[index],
                      messageName(table, bus, identifier, extended));
    }
}

void portSummary(Table& table, std::string_view name, const PortStatistics& port, std::uint64_t bitsPerSecond)
{
    if (port.frames == 0) {
        return;
    }
    // The span from the port's first frame to its last, at least a second.
    const std::uint64_t span = port.lastClock > port.firstClock ? port.lastClock - port.firstClock : 0;
    const std::uint64_t seconds = std::max<std::uint64_t>(1, (span + kSecond / 2) / kSecond);
    const Field frames = number(port.frames);
    const Field first = clockText(port.firstClock);
    const Field last = clockText(port.lastClock);
    const Field findings = number(port.withFindings);
    const Field busiest = percent(port.busiestSecondBits, 1, bitsPerSecond);
    const Field mean = percent(port.bits, seconds, bitsPerSecond);
    Row row{};
    row[portColumn] = name;
    row[identifierColumn] = "all";
    row[framesColumn] = frames.view();
    row[firstColumn] = first.view();
    row[lastColumn] = last.view();
    row[findingsColumn] = findings.view();
    row[busiestColumn] = busiest.view();
    row[meanLoadColumn] = mean.view();
    table.row(row);
}

}  // namespace

std::span<const StatisticsColumn> statisticsColumns()
{
    return kColumns;
}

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

namespace {

// A 64-bit finaliser whose every output bit depends on every input bit: with
// a seed nobody knows in advance, the slots of chosen identifiers are as good
// as random.
std::uint64_t mixed(std::uint64_t value)
{
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9u;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBu;
    return value ^ (value >> 31);
}

std::uint64_t drawSeed(const IdentifierTable& table)
{
    std::uint64_t seed = mixed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    seed = mixed(seed ^ static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&table)));
    try {
        std::random_device device;
        seed = mixed(seed ^ ((std::uint64_t{device()} << 32) | device()));
    } catch (...) {
        // No source of entropy: the clock and the address still differ from run to run.
    }
    return seed;
}

std::size_t slotOf(const IdentifierTable& table, std::uint32_t identifier)
{
    const int bits = std::countr_zero(table.identifiers.size());
    std::size_t slot = static_cast<std::size_t>((table.multiplier * identifier + table.addend) >> (64 - bits));
    while (table.identifiers[slot] != identifier && table.identifiers[slot] != IdentifierTable::kEmpty) {
        slot = (slot + 1) & (table.identifiers.size() - 1);
    }
    return slot;
}

// Twice the slots, the entries placed anew.
void growTable(IdentifierTable& table)
{
    const std::size_t slots = table.identifiers.empty() ? 64 : 2 * table.identifiers.size();
    table.identifiers.assign(slots, IdentifierTable::kEmpty);
    table.positions.assign(slots, 0);
    for (std::uint32_t position = 0; position < table.entryIdentifiers.size(); ++position) {
        const std::size_t slot = slotOf(table, table.entryIdentifiers[position]);
        table.identifiers[slot] = table.entryIdentifiers[position];
        table.positions[slot] = position;
    }
}

}  // namespace

IdentifierStatistics* identifierEntry(IdentifierTable& table, std::uint32_t identifier, std::size_t most)
{
    if (table.identifiers.empty()) {
        const std::uint64_t seed = drawSeed(table);
        table.multiplier = seed | 1;
        table.addend = mixed(seed);
        growTable(table);
    }
    std::size_t slot = slotOf(table, identifier);
    if (table.identifiers[slot] == identifier) {
        return &table.entries[table.positions[slot]];
    }
    if (table.entries.size() == most) {
        return nullptr;
    }
    if (2 * (table.entries.size() + 1) > table.identifiers.size()) {
        growTable(table);
        slot = slotOf(table, identifier);
    }
    table.identifiers[slot] = identifier;
    table.positions[slot] = static_cast<std::uint32_t>(table.entries.size());
    table.entries.emplace_back();
    table.entryIdentifiers.push_back(identifier);
    return &table.entries.back();
}

void countCanFrame(CaptureStatistics& statistics, const CanFrame& frame)
{
    const std::uint64_t clock = clockMicroseconds(frame.record);
    countOnPort(statistics.canPort, clock, canFrameBits(frame), false);
    const std::uint32_t identifier = frameIdentifier(frame);
    IdentifierStatistics* each = isExtended(frame)
                                     ? identifierEntry(statistics.extendedCan, identifier, kMostExtendedIdentifiers)
                                     : identifierEntry(statistics.standardCan, identifier, SIZE_MAX);
    countIdentifier(each != nullptr ? *each : statistics.furtherExtendedCan, clock, shownLength(frame), false);
}

void countLinFrame(CaptureStatistics& statistics, const LinFrame& frame)
{
    const std::uint64_t clock = clockMicroseconds(frame.record);
    const LinFindings& found = frame.findings;
    // A finding: any status the report shows but "G", or the record's own error flag.
    const bool finding = found.errorFlag || std::strcmp(linStatusColumn(found), "  G  ") != 0;
    countOnPort(statistics.linPort, clock, linFrameBits(frame), finding);
    if (found.idPresent) {
        countIdentifier(*identifierEntry(statistics.lin, frame.identifier, SIZE_MAX), clock, frame.dataLength, finding);
    }
}

bool writeStatistics(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                     bool csv, Output& output, const SignalSet* signals)
{
    Table table{csv, output, signals, true, {}, {}};
    Row titles;
    for (std::size_t index = 0; index < kColumnCount; ++index) {
        titles[index] = kColumns[index].title;
    }
    table.row(titles);
    identifierRows(table, "can", statistics.standardCan, 3, Bus::can, false);
    identifierRows(table, "can", statistics.extendedCan, 8, Bus::can, true);
    Field further;
    further.length = std::string_view("further").copy(further.text, sizeof further.text);
    identifierRow(table, "can", further, statistics.furtherExtendedCan);
    identifierRows(table, "lin", statistics.lin, 2, Bus::lin, false);
    const std::int32_t canRate = canBaudRate(settings);
    const std::int32_t linRate = linBaudRate(settings) / 10;
    portSummary(table, "can", statistics.canPort, canRate > 0 ? static_cast<std::uint64_t>(canRate) : 0);
    portSummary(table, "lin", statistics.linPort, linRate > 0 ? static_cast<std::uint64_t>(linRate) : 0);
    const Field frames = number(counts.canFrames + counts.linFrames);
    const Field overruns = number(counts.overruns);
    const Field skipped = number(counts.inputRecords + counts.unknownRecords + (counts.cutShort ? 1 : 0));
    const Field notSelected = number(counts.notSelected);
    Row row{};
    row[portColumn] = "capture";
    row[identifierColumn] = "all";
    row[framesColumn] = frames.view();
    row[overrunsColumn] = overruns.view();
    row[skippedColumn] = skipped.view();
    row[notSelectedColumn] = notSelected.view();
    table.row(row);
    return table.written;
}

}  // namespace morvatix
