#include "sinks/statistics_sink.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"
#include "signals/signal_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvatix {

namespace {

constexpr std::uint64_t kSecond = 1'000'000;  // in microseconds


void countOnPort(PortStatistics& port, std::uint64_t clock, unsigned bits, bool finding)
{
    if (port.frames++ == 0) {
        port.firstClock = clock;
    }
    port.lastClock = clock;
    port.withFindings += finding ? 1 : 0;
    port.bits += bits;
    // The clock spans at most 2^32 ticks: 429,497 seconds, a size any build can index.
    const auto second = static_cast<std::size_t>(clock / kSecond);
    if (second >= port.bitsBySecond.size()) {
        port.bitsBySecond.resize(second + 1);
    }
    port.bitsBySecond[second] += bits;
}

// Missing frames in a gap: the cycles it spans, rounded, less the one that arrived.
std::uint64_t missingIn(double gap, double nominal)
{
    const long long cycles = std::llround(gap / nominal);
    return cycles > 1 ? static_cast<std::uint64_t>(cycles - 1) : 0;
}

// A frame's clock: the identifier's first and last, and the period since the frame before (in capture order).
void countClock(IdentifierStatistics& statistics, std::uint64_t clock, bool first)
{
    if (first) {
        statistics.firstClock = clock;
    } else if (clock >= statistics.lastClock) {
        const std::uint64_t period = clock - statistics.lastClock;
        statistics.shortestPeriod = std::min(statistics.shortestPeriod, period);
        statistics.longestPeriod = std::max(statistics.longestPeriod, period);
        statistics.periodsTotal += period;
        ++statistics.periods;
        const double value = static_cast<double>(period);
        const double before = statistics.periodMean;
        statistics.periodMean += (value - before) / static_cast<double>(statistics.periods);
        statistics.periodSquares += (value - before) * (value - statistics.periodMean);
        if (statistics.periodStore != nullptr) {
            addPeriod(*statistics.periodStore, static_cast<std::uint32_t>(period / kMicrosecondsPerTick));
        }
        if (statistics.cycleTime > 0) {
            statistics.missing += missingIn(value, static_cast<double>(statistics.cycleTime));
            statistics.late += 2 * period > 3 * statistics.cycleTime ? 1 : 0;
        }
    }
    statistics.lastClock = clock;
}

// What a frame adds whatever its place in the capture.
void countFacts(IdentifierStatistics& statistics, unsigned length, unsigned bits, bool finding)
{
    ++statistics.frames;
    const unsigned bit = length < 128 ? length : 127;
    statistics.lengths[bit / 64] |= std::uint64_t{1} << (bit % 64);
    statistics.withFindings += finding ? 1 : 0;
    statistics.bits += bits;
}

// A frame's clock in its row: its periods, unless the row gave up its period store where only the first
// rows are shown. Such a row cannot be shown: the page reads only its frames and first clock (for its trace).
void countRowClock(const CaptureStatistics& capture, IdentifierStatistics& row, std::uint64_t clock, bool first)
{
    if (capture.shownRows == SIZE_MAX || row.periodStore != nullptr) {
        countClock(row, clock, first);
    } else if (first) {
        row.firstClock = clock;
    }
}

void countIdentifier(const CaptureStatistics& capture, IdentifierStatistics& row, std::uint64_t clock,
                     unsigned length, unsigned bits, bool finding)
{
    countRowClock(capture, row, clock, row.frames == 0);
    countFacts(row, length, bits, finding);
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

// Milliseconds with three decimals, from microseconds that need not be whole.
Field preciseMilliseconds(double microseconds)
{
    const std::uint64_t whole = static_cast<std::uint64_t>(std::llround(microseconds));
    Field field = number(whole / 1000);
    field.text[field.length++] = '.';
    const unsigned rest = static_cast<unsigned>(whole % 1000);
    field.text[field.length++] = static_cast<char>('0' + rest / 100);
    field.length += writeTwoDigits(field.text + field.length, rest % 100);
    return field;
}

// A share of a bit rate (in tenths of a bit a second, as LIN rates are set) in percent with two decimals,
// rounded half up; empty without a rate.
Field percent(std::uint64_t bits, std::uint64_t seconds, std::uint64_t tenthsPerSecond)
{
    if (tenthsPerSecond == 0 || seconds == 0) {
        return Field{};
    }
    const std::uint64_t whole = tenthsPerSecond * seconds;
    const std::uint64_t hundredths = (bits * 100'000 + whole / 2) / whole;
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
    notSelectedColumn, periodStdColumn, periodP99Column, nominalColumn, missingColumn, lateColumn, bitsColumn,
    messageColumn, kColumnCount
};

constexpr StatisticsColumn kColumns[] = {
    {"port", 8, "`can` or `lin`", "`can` or `lin`", "`capture`"},
    {"identifier", 11, "as in the CSV export (`0x123`, `0x00000ABC`, `0x10`)",
     "`all`; `selected` when a selection left records out", "the same"},
    {"frames", 10, "frames of the identifier", "frames of the port", "frames of both ports"},
    {"first", 13, "clock of its first frame, in capture order", "the same for the port", ""},
    {"last", 13, "clock of its last frame, in capture order", "the same for the port", ""},
    {"period_min_ms", 14,
     "shortest time between two frames in a row, in milliseconds with one decimal (halves rounded up); a step where "
     "the clock went back is not a period; `-` without a period",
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
    {"period_std_ms", 14,
     "sample standard deviation of the periods (n - 1 in the denominator), in milliseconds with three decimals; "
     "`-` with fewer than two periods",
     "", ""},
    {"period_p99_ms", 14,
     "99th percentile of the periods, linear between the two ranks around 0.99 x (periods - 1), three decimals; "
     "exact while the identifier's periods take at most 128 values and are shorter than 104.8576 s, within the stated accuracy beyond (see below)",
     "", ""},
    {"nominal_ms", 11,
     "with `--dbc`, the message's `GenMsgCycleTime` when it has one; else the median of the periods (linear "
     "between ranks, as the percentile) when it is above 0; three decimals; `-` with neither",
     "", ""},
    {"missing", 8,
     "the sum over the periods of max(0, round(period / nominal) - 1); `-` without a nominal period above 0", "",
     ""},
    {"late", 6, "periods longer than 1.5 x nominal; `-` without a nominal period above 0", "", ""},
    {"bits", 12, "the bits the identifier's frames take on the bus, stuff bits included (see below)",
     "the same for the port", "both ports"},
    // Last, so that the columns before it stand where they stood before descriptions could name messages.
    {"message", 0, "with `--dbc` or `--ldf`: the name of the identifier's message (DBC) or frame (LDF); empty when no "
                   "description has the identifier, and without descriptions",
     "", ""},
};
static_assert(std::size(kColumns) == kColumnCount, "a column of the table without its place, or the reverse");

using Row = std::array<std::string_view, kColumnCount>;

// Rows handed on one by one: a capture may hold many identifiers.
struct Table {
    const StatisticsRowVisit& visit;
    const SignalSet* signals;  // names the identifiers' messages; null without descriptions
    std::size_t shownRows;     // identifier rows still to hand on
    std::size_t identifierRows = 0;
    bool written = true;
    std::string lengths;  // reused from row to row

    void row(const Row& values) { written = written && visit(values); }
};

// A row as CSV or as a line of the terminal's aligned table.
void formatRow(std::string& line, std::span<const std::string_view> values, bool csv)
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
}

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
    ++table.identifierRows;
    if (table.shownRows == 0) {
        return;
    }
    --table.shownRows;
    const bool periods = each.periods > 0;
    const Field frames = number(each.frames);
    const Field first = clockText(each.firstClock);
    const Field last = clockText(each.lastClock);
    const Field shortest = periods ? milliseconds(each.shortestPeriod) : Field{};
    const Field mean = periods ? milliseconds(each.periodsTotal / each.periods) : Field{};
    const Field longest = periods ? milliseconds(each.longestPeriod) : Field{};
    const Field findings = number(each.withFindings);
    const Field bits = number(each.bits);
    Field deviation;
    if (each.periods > 1) {
        deviation = preciseMilliseconds(std::sqrt(each.periodSquares / static_cast<double>(each.periods - 1)));
    }
    // Periods in ticks from the store, in microseconds for the columns; none when they were not kept.
    const bool kept = periods && each.periodStore != nullptr;
    const std::vector<std::pair<double, std::uint64_t>> runs =
        kept ? periodRuns(*each.periodStore) : std::vector<std::pair<double, std::uint64_t>>{};
    const double tick = static_cast<double>(kMicrosecondsPerTick);
    Field percentile;
    if (kept) {
        percentile = preciseMilliseconds(tick * periodQuantile(runs, 0.99));
    }
    double nominal = static_cast<double>(each.cycleTime);
    if (nominal == 0 && kept) {
        nominal = tick * periodQuantile(runs, 0.5);
    }
    Field nominalText;
    if (nominal > 0) {
        nominalText = preciseMilliseconds(nominal);
    }
    Field missing;
    Field late;
    if (each.cycleTime > 0) {
        missing = number(each.missing);
        late = number(each.late);
    } else if (nominal > 0) {
        std::uint64_t missingCount = 0;
        std::uint64_t lateCount = 0;
        for (const auto& [ticks, count] : runs) {
            missingCount += count * missingIn(tick * ticks, nominal);
            lateCount += tick * ticks > 1.5 * nominal ? count : 0;
        }
        missing = number(missingCount);
        late = number(lateCount);
    }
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
    row[periodStdColumn] = deviation.view();
    row[periodP99Column] = percentile.view();
    row[nominalColumn] = nominalText.view();
    row[missingColumn] = missing.view();
    row[lateColumn] = late.view();
    row[bitsColumn] = bits.view();
    row[messageColumn] = message;
    table.row(row);
}

std::vector<const IdentifierTable*> tablesOf(const IdentifierTable& first, const std::vector<IdentifierTable>& more)
{
    std::vector<const IdentifierTable*> tables{&first};
    for (const IdentifierTable& each : more) {
        tables.push_back(&each);
    }
    return tables;
}

// The rows of the tables' identifiers (no identifier in two), by value.
void identifierRows(Table& table, std::string_view port, const std::vector<const IdentifierTable*>& tables,
                    int digits, Bus bus, bool extended)
{
    if (table.shownRows == 0) {
        // None is shown: only counted.
        for (const IdentifierTable* identifiers : tables) {
            for (const IdentifierStatistics& each : identifiers->entries) {
                table.identifierRows += each.frames > 0 ? 1 : 0;
            }
        }
        return;
    }
    std::vector<std::pair<std::uint32_t, const IdentifierStatistics*>> order;
    for (const IdentifierTable* identifiers : tables) {
        for (std::size_t index = 0; index < identifiers->entries.size(); ++index) {
            order.emplace_back(identifiers->entryIdentifiers[index], &identifiers->entries[index]);
        }
    }
    std::sort(order.begin(), order.end(),
              [](const auto& first, const auto& second) { return first.first < second.first; });
    for (const auto& [identifier, each] : order) {
        identifierRow(table, port, hexIdentifier(identifier, digits), *each,
                      messageName(table, bus, identifier, extended));
    }
}

void portSummary(Table& table, std::string_view name, std::string_view counted, const PortStatistics& port,
                 std::uint64_t tenthsPerSecond)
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
    const std::uint64_t busiestBits =
        port.bitsBySecond.empty() ? 0 : *std::max_element(port.bitsBySecond.begin(), port.bitsBySecond.end());
    const Field busiest = percent(busiestBits, 1, tenthsPerSecond);
    const Field mean = percent(port.bits, seconds, tenthsPerSecond);
    const Field bits = number(port.bits);
    Row row{};
    row[portColumn] = name;
    row[identifierColumn] = counted;
    row[framesColumn] = frames.view();
    row[firstColumn] = first.view();
    row[lastColumn] = last.view();
    row[findingsColumn] = findings.view();
    row[busiestColumn] = busiest.view();
    row[meanLoadColumn] = mean.view();
    row[bitsColumn] = bits.view();
    table.row(row);
}

}  // namespace

std::span<const StatisticsColumn> statisticsColumns()
{
    return kColumns;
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
    const int bits = std::countr_zero(table.slots.size());
    std::size_t slot = static_cast<std::size_t>((table.multiplier * identifier + table.addend) >> (64 - bits));
    while (table.slots[slot].identifier != identifier && table.slots[slot].identifier != IdentifierTable::kEmpty) {
        slot = (slot + 1) & (table.slots.size() - 1);
    }
    return slot;
}

std::size_t heldBit(const IdentifierTable& table, std::uint32_t identifier)
{
    const int bits = std::countr_zero(table.heldBits.size() * 64);
    return static_cast<std::size_t>((table.multiplier * identifier + table.addend) >> (64 - bits));
}

bool mayHold(const IdentifierTable& table, std::uint32_t identifier)
{
    const std::size_t bit = heldBit(table, identifier);
    return (table.heldBits[bit / 64] >> (bit % 64) & 1) != 0;
}

void markHeld(IdentifierTable& table)
{
    table.heldBits.assign(std::bit_ceil(table.entryIdentifiers.size()) / 4, 0);
    for (const std::uint32_t identifier : table.entryIdentifiers) {
        const std::size_t bit = heldBit(table, identifier);
        table.heldBits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

// Twice the slots, the entries placed anew.
void growTable(IdentifierTable& table)
{
    const std::size_t slots = table.slots.empty() ? 64 : 2 * table.slots.size();
    table.slots.assign(slots, IdentifierTable::Slot{IdentifierTable::kEmpty, 0});
    for (std::uint32_t position = 0; position < table.entryIdentifiers.size(); ++position) {
        table.slots[slotOf(table, table.entryIdentifiers[position])] = {table.entryIdentifiers[position], position};
    }
}

}  // namespace

namespace {

// The place of an identifier among the table's, added when new; kEmpty when new and `most` are held.
std::uint32_t identifierPlace(IdentifierTable& table, std::uint32_t identifier, std::size_t most)
{
    std::size_t slot = 0;
    if (table.direct > 0) {
        if (table.slots.empty()) {
            table.slots.assign(table.direct, IdentifierTable::Slot{IdentifierTable::kEmpty, 0});
        }
        if (identifier >= table.direct) {
            throw std::logic_error("an identifier past its table's slots");
        }
        slot = identifier;
    } else {
        if (table.slots.empty()) {
            const std::uint64_t seed = drawSeed(table);
            table.multiplier = seed | 1;
            table.addend = mixed(seed);
            growTable(table);
        }
        if (!table.heldBits.empty() && table.entryIdentifiers.size() == most && !mayHold(table, identifier)) {
            return IdentifierTable::kEmpty;  // not held, and the table is full
        }
        slot = slotOf(table, identifier);
    }
    if (table.slots[slot].identifier == identifier) {
        return table.slots[slot].position;
    }
    const std::size_t held = table.entryIdentifiers.size();
    if (held == most) {
        return IdentifierTable::kEmpty;
    }
    if (table.direct == 0 && 2 * (held + 1) > table.slots.size()) {
        growTable(table);
        slot = slotOf(table, identifier);
    }
    table.slots[slot] = {identifier, static_cast<std::uint32_t>(held)};
    table.entryIdentifiers.push_back(identifier);
    if (table.direct == 0 && held + 1 == most) {
        markHeld(table);
    }
    return static_cast<std::uint32_t>(held);
}

}  // namespace

namespace {

constexpr std::size_t kEntriesBeforeBound = 1024;

}  // namespace

IdentifierStatistics* identifierEntry(IdentifierTable& table, std::uint32_t identifier, std::size_t most)
{
    const std::uint32_t place = identifierPlace(table, identifier, most);
    if (place == IdentifierTable::kEmpty) {
        return nullptr;
    }
    if (place == table.entries.size()) {
        // A bounded table that grew to many entries takes room for its bound at once: its entries are
        // large, and moving them at each doubling costs more than the pages they never touch.
        if (place == table.entries.capacity() && place >= kEntriesBeforeBound && most != SIZE_MAX) {
            table.entries.reserve(most);
        }
        table.entries.emplace_back();
    }
    return &table.entries[place];
}

bool noteIdentifier(IdentifierTable& table, std::uint32_t identifier, std::size_t most)
{
    return identifierPlace(table, identifier, most) != IdentifierTable::kEmpty;
}

namespace {

// The cycle time a description gives an identifier's message, in microseconds; 0 for none.
std::uint64_t cycleTimeOf(const SignalSet* signals, Bus bus, std::uint32_t identifier, bool extended)
{
    if (signals == nullptr) {
        return 0;
    }
    const CompiledMessage* message = findMessage(signals->compiled, bus, identifier, extended);
    if (message == nullptr || !message->message->cycleTime) {
        return 0;
    }
    return std::uint64_t{*message->message->cycleTime} * 1000;
}

}  // namespace

namespace {

IdentifierStatistics& keptRow(CaptureStatistics& statistics, const CaptureStatistics::KeptRow& kept)
{
    IdentifierTable& table = (kept.order >> 32) != 0 ? statistics.extendedCan : statistics.standardCan;
    return table.entries[kept.place];
}

void dropPeriods(IdentifierStatistics& row)
{
    row.periodStore.reset();
}

// Whether as many CAN rows as are shown were counted, in this part or another: no row after them, nor any
// made later after them, is.
bool rowsShownAlready(const CaptureStatistics& statistics)
{
    return statistics.shownRows != SIZE_MAX &&
           statistics.firstRows->last.load(std::memory_order_relaxed) != UINT64_MAX;
}

// A new row keeps its periods unless it stands after rows enough.
void startPeriods(const CaptureStatistics& statistics, IdentifierStatistics& row)
{
    if (!rowsShownAlready(statistics)) {
        row.periodStore = std::make_unique<PeriodStore>();
    }
}

bool laterRow(const CaptureStatistics::KeptRow& first, const CaptureStatistics::KeptRow& second)
{
    return first.order < second.order;
}

// Whether a new CAN row of `order` is among the first `most` of the capture so far; if so it is noted
// there, and the last of them, if it was one too many, is not.
bool admitFirstRow(FirstRowOrders& first, std::uint64_t order, std::size_t most)
{
    if (order > first.last.load(std::memory_order_relaxed)) {
        return false;  // `last` only falls: no lock is needed to turn the row away
    }
    const std::lock_guard<std::mutex> lock(first.mutex);
    std::vector<std::uint64_t>& orders = first.orders;
    if (orders.size() < most) {
        orders.push_back(order);
        std::push_heap(orders.begin(), orders.end());
    } else if (order < orders.front()) {
        std::pop_heap(orders.begin(), orders.end());
        orders.back() = order;
        std::push_heap(orders.begin(), orders.end());
    } else {
        return false;
    }
    if (orders.size() == most) {
        first.last.store(orders.front(), std::memory_order_relaxed);
    }
    return true;
}

// This table's rows that are no longer among the capture's first give up their periods; once CAN rows
// enough were counted, the further row and the LIN rows too, since they stand after every CAN row.
void dropLaterRows(CaptureStatistics& statistics)
{
    const std::uint64_t last = statistics.firstRows->last.load(std::memory_order_relaxed);
    if (last == UINT64_MAX) {
        return;
    }
    std::vector<CaptureStatistics::KeptRow>& kept = statistics.keptRows;
    while (!kept.empty() && kept.front().order > last) {
        dropPeriods(keptRow(statistics, kept.front()));
        std::pop_heap(kept.begin(), kept.end(), laterRow);
        kept.pop_back();
    }
    if (!statistics.laterRowsDropped) {
        statistics.laterRowsDropped = true;
        dropPeriods(statistics.furtherExtendedCan);
        for (IdentifierStatistics& lin : statistics.lin.entries) {
            dropPeriods(lin);
        }
    }
}

// Whether a new CAN row keeps its periods: it does while fewer than `shownRows` rows of the capture come
// before it, and gives them up when that many do. Rows are never removed, so a row that gives them up
// stays behind as many rows to the end.
void choosePeriodRow(CaptureStatistics& statistics, IdentifierStatistics& each, bool extended,
                     std::uint32_t identifier)
{
    if (statistics.shownRows == SIZE_MAX) {
        startPeriods(statistics, each);
        return;
    }
    const IdentifierTable& table = extended ? statistics.extendedCan : statistics.standardCan;
    const CaptureStatistics::KeptRow row{std::uint64_t{extended} << 32 | identifier,
                                         static_cast<std::uint32_t>(&each - table.entries.data())};
    if (admitFirstRow(*statistics.firstRows, row.order, statistics.shownRows)) {
        each.periodStore = std::make_unique<PeriodStore>();
        statistics.keptRows.push_back(row);
        std::push_heap(statistics.keptRows.begin(), statistics.keptRows.end(), laterRow);
    }
    dropLaterRows(statistics);
}

}  // namespace

IdentifierStatistics& countCanFrame(CaptureStatistics& statistics, const CanFrame& frame, bool further)
{
    const std::uint64_t clock = clockMicroseconds(frame.record);
    const std::uint32_t identifier = frameIdentifier(frame);
    const bool extended = isExtended(frame);
    IdentifierStatistics* each = further    ? nullptr
                                 : extended ? identifierEntry(statistics.extendedCan, identifier, kMostExtendedIdentifiers)
                                            : identifierEntry(statistics.standardCan, identifier, SIZE_MAX);
    if (each != nullptr && each->frames == 0) {
        each->cycleTime = cycleTimeOf(statistics.signals, Bus::can, identifier, extended);
        choosePeriodRow(statistics, *each, extended, identifier);
    }
    IdentifierStatistics& counted = each != nullptr ? *each : statistics.furtherExtendedCan;
    if (each == nullptr && !further && counted.frames == 0) {
        startPeriods(statistics, counted);
    }
    const unsigned bits = canBusBits(frame, counted.header);
    countOnPort(statistics.canPort, clock, bits, false);
    if (statistics.series.interval > 0) {
        countInSeries(statistics.series, statistics.series.can, clock, bits);
    }
    if (further) {
        countFacts(counted, shownLength(frame), bits, false);
    } else {
        countIdentifier(statistics, counted, clock, shownLength(frame), bits, false);
    }
    return counted;
}

void countFurtherClock(CaptureStatistics& statistics, std::uint64_t clock)
{
    if (!statistics.furtherClocked) {
        startPeriods(statistics, statistics.furtherExtendedCan);
    }
    countRowClock(statistics, statistics.furtherExtendedCan, clock, !statistics.furtherClocked);
    statistics.furtherClocked = true;
}

IdentifierStatistics* countLinFrame(CaptureStatistics& statistics, const LinFrame& frame)
{
    const std::uint64_t clock = clockMicroseconds(frame.record);
    const LinFindings& found = frame.findings;
    // A finding: any status the report shows but "G", or the record's own error flag.
    const bool finding = found.errorFlag || std::strcmp(linStatusColumn(found), "  G  ") != 0;
    const unsigned bits = linBusBits(frame);
    countOnPort(statistics.linPort, clock, bits, finding);
    if (statistics.series.interval > 0) {
        countInSeries(statistics.series, statistics.series.lin, clock, bits);
    }
    if (found.idPresent) {
        IdentifierStatistics& each = *identifierEntry(statistics.lin, frame.identifier, SIZE_MAX);
        if (each.frames == 0) {
            each.cycleTime = cycleTimeOf(statistics.signals, Bus::lin, frame.identifier, false);
            startPeriods(statistics, each);
        }
        countIdentifier(statistics, each, clock, frame.dataLength, bits, finding);
        return &each;
    }
    return nullptr;
}

namespace {

void mergeTable(IdentifierTable& into, IdentifierTable& part)
{
    if (into.entries.empty()) {
        std::swap(into, part);
        return;
    }
    // The parts' identifiers are apart: each finds a new entry, in room made once.
    into.entries.reserve(into.entries.size() + part.entries.size());
    into.entryIdentifiers.reserve(into.entryIdentifiers.size() + part.entryIdentifiers.size());
    for (std::size_t index = 0; index < part.entries.size(); ++index) {
        *identifierEntry(into, part.entryIdentifiers[index], SIZE_MAX) = std::move(part.entries[index]);
    }
    part = directTable(part.direct);
}

void mergePort(PortStatistics& into, PortStatistics& part)
{
    if (into.frames == 0 && into.bitsBySecond.empty()) {
        std::swap(into, part);  // the first part's, taken as they are
        return;
    }
    into.frames += part.frames;
    into.withFindings += part.withFindings;
    into.bits += part.bits;
    if (into.bitsBySecond.size() < part.bitsBySecond.size()) {
        into.bitsBySecond.resize(part.bitsBySecond.size());
    }
    for (std::size_t second = 0; second < part.bitsBySecond.size(); ++second) {
        into.bitsBySecond[second] += part.bitsBySecond[second];
    }
}

}  // namespace

void mergeStatistics(CaptureStatistics& into, CaptureStatistics& part)
{
    // The rows' places change as they merge: a merged count chooses no more rows.
    into.keptRows.clear();
    part.keptRows.clear();
    // The further identifiers' frames count in every part; their clocks in the first, which is merged first.
    IdentifierStatistics& further = into.furtherExtendedCan;
    if (part.furtherClocked) {
        std::swap(further, part.furtherExtendedCan);
        into.furtherClocked = true;
    }
    const IdentifierStatistics& facts = part.furtherExtendedCan;
    further.frames += facts.frames;
    further.lengths[0] |= facts.lengths[0];
    further.lengths[1] |= facts.lengths[1];
    further.withFindings += facts.withFindings;
    further.bits += facts.bits;
    mergeTable(into.standardCan, part.standardCan);
    if (into.extendedCan.entries.empty()) {
        std::swap(into.extendedCan, part.extendedCan);
    } else if (!part.extendedCan.entries.empty()) {
        into.moreExtendedCan.push_back(std::move(part.extendedCan));
    }
    mergeTable(into.lin, part.lin);
    mergePort(into.canPort, part.canPort);
    mergePort(into.linPort, part.linPort);
    mergeSeries(into.series.can, part.series.can);
    mergeSeries(into.series.lin, part.series.lin);
}

void setPortSpans(CaptureStatistics& statistics, const PortSpan& can, const PortSpan& lin)
{
    for (auto [port, span] : {std::pair{&statistics.canPort, &can}, std::pair{&statistics.linPort, &lin}}) {
        port->firstClock = span->first;
        port->lastClock = span->last;
    }
}

std::uint64_t canRateTenths(const CaptureSettings& settings)
{
    const std::int32_t rate = canBaudRate(settings);
    return rate > 0 ? 10 * static_cast<std::uint64_t>(rate) : 0;
}

std::uint64_t linRateTenths(const CaptureSettings& settings)
{
    const std::int32_t rate = linBaudRate(settings);
    return rate > 0 ? static_cast<std::uint64_t>(rate) : 0;
}

bool statisticsRows(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                    const SignalSet* signals, const StatisticsRowVisit& visit, std::size_t shownRows,
                    std::size_t* identifierRowCount)
{
    Table table{visit, signals, shownRows, 0, true, {}};
    Row titles;
    for (std::size_t index = 0; index < kColumnCount; ++index) {
        titles[index] = kColumns[index].title;
    }
    table.row(titles);
    identifierRows(table, "can", {&statistics.standardCan}, 3, Bus::can, false);
    identifierRows(table, "can", tablesOf(statistics.extendedCan, statistics.moreExtendedCan), 8, Bus::can, true);
    Field further;
    further.length = std::string_view("further").copy(further.text, sizeof further.text);
    identifierRow(table, "can", further, statistics.furtherExtendedCan);
    identifierRows(table, "lin", {&statistics.lin}, 2, Bus::lin, false);
    // Both rates in tenths of a bit a second: LIN's is set in them, and is not rounded to whole bits.
    // Summaries of what a selection kept say so: they are not the capture's all.
    const std::string_view counted = counts.notSelected > 0 ? "selected" : "all";
    portSummary(table, "can", counted, statistics.canPort,
                statistics.ratesSet ? statistics.canTenths : canRateTenths(settings));
    portSummary(table, "lin", counted, statistics.linPort,
                statistics.ratesSet ? statistics.linTenths : linRateTenths(settings));
    const Field frames = number(counts.canFrames + counts.linFrames);
    const Field overruns = number(counts.overruns);
    const Field skipped = number(counts.inputRecords + counts.unknownRecords + (counts.cutShort ? 1 : 0));
    const Field notSelected = number(counts.notSelected);
    Row row{};
    row[portColumn] = "capture";
    row[identifierColumn] = counted;
    row[framesColumn] = frames.view();
    row[overrunsColumn] = overruns.view();
    row[skippedColumn] = skipped.view();
    row[notSelectedColumn] = notSelected.view();
    const Field bits = number(statistics.canPort.bits + statistics.linPort.bits);
    row[bitsColumn] = bits.view();
    table.row(row);
    if (identifierRowCount != nullptr) {
        *identifierRowCount = table.identifierRows;
    }
    return table.written;
}

bool writeStatistics(const CaptureStatistics& statistics, const RecordCounts& counts, const CaptureSettings& settings,
                     bool csv, Output& output, const SignalSet* signals)
{
    std::string line;  // reused from row to row
    return statisticsRows(statistics, counts, settings, signals, [&](std::span<const std::string_view> values) {
        formatRow(line, values, csv);
        return output.writeBytes(line.data(), line.size());
    });
}

}  // namespace morvatix
