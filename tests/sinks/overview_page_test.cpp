// The overview page: its bins hold what counting at their final width holds
// however the clock runs and however many parts counted them, and the page is one self-contained file, bounded in
// size, whose charts carry the load series' numbers.
#include "conversion/record_loop.h"
#include "sinks/overview_bins.h"
#include "sinks/overview_html.h"
#include "sinks/overview_page.h"

#include "capture_in_memory.h"
#include "capture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <random>
#include <set>
#include <sstream>

namespace morvatix::testing {
namespace {

// The clock times placed, counted straight at the bins' final width.
std::map<std::uint64_t, std::uint64_t> countedAt(const std::vector<std::uint64_t>& clocks, std::uint64_t width)
{
    std::map<std::uint64_t, std::uint64_t> counted;
    for (const std::uint64_t clock : clocks) {
        ++counted[clock / width];
    }
    return counted;
}

TEST(OverviewBins, HoldWhatTheirFinalWidthCounts)
{
    struct Case {
        const char* label;
        std::vector<std::uint64_t> clocks;  // microseconds, ticks of 100
    };
    std::vector<Case> cases;
    cases.push_back({"one frame", {3'600'000'000}});
    Case steady{"a frame every 10 ms for an hour", {}};
    for (std::uint64_t clock = 0; clock < 3'600'000'000; clock += 10'000) {
        steady.clocks.push_back(36'000'000 + clock);
    }
    cases.push_back(steady);
    Case back{"a clock that goes back and on", {}};
    std::mt19937_64 random(7);
    for (int index = 0; index < 50'000; ++index) {
        back.clocks.push_back(100 * (random() % 864'000'000));
    }
    cases.push_back(back);
    Case edges{"around midnight's ends", {0, 100, 8'639'999'900, 200, 8'639'999'800}};
    cases.push_back(edges);
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        // Counted at once, and in parts (as threads count them) merged after: every frame to the part of its
        // place in turn, the second half and the first, or by its clock; each part with its own trace row.
        const std::vector<std::function<std::size_t(std::size_t, std::uint64_t)>> splits = {
            [](std::size_t, std::uint64_t) { return std::size_t{0}; },
            [](std::size_t index, std::uint64_t) { return index % 2; },
            [&](std::size_t index, std::uint64_t) { return index < each.clocks.size() / 2 ? std::size_t{1} : std::size_t{0}; },
            [](std::size_t, std::uint64_t clock) { return static_cast<std::size_t>(clock / 100 % 3); },
        };
        std::uint64_t widthAtOnce = 0;
        for (std::size_t split = 0; split < splits.size(); ++split) {
            SCOPED_TRACE("split " + std::to_string(split));
            // Trace rows of a part: few, and more than a word of them, so that merged rows start mid-word.
            const std::size_t rowsOf[3] = {3, 70, 1};
            std::vector<OverviewBins> parts(3);
            std::vector<std::vector<std::vector<std::uint64_t>>> clocksOf(3);
            for (std::size_t part = 0; part < parts.size(); ++part) {
                clocksOf[part].resize(rowsOf[part]);
            }
            for (std::size_t index = 0; index < each.clocks.size(); ++index) {
                const std::size_t part = splits[split](index, each.clocks[index]);
                const std::size_t row = index % rowsOf[part];
                const std::size_t slot = binSlot(parts[part], each.clocks[index]);
                ASSERT_LT(slot, kBinSlots);
                ++parts[part].can[slot].frames;
                // A row is added when its first frame comes, as the page adds them.
                while (parts[part].traceRows <= row) {
                    addTraceRow(parts[part]);
                }
                markTrace(parts[part], row, slot);
                clocksOf[part][row].push_back(each.clocks[index]);
            }
            // Parts without a frame hold no row, as the page's parts do.
            OverviewBins bins;
            std::vector<std::vector<std::uint64_t>> clocksOfRow;
            for (std::size_t part = 0; part < parts.size(); ++part) {
                if (parts[part].any) {
                    const std::size_t rows = parts[part].traceRows;
                    mergeBins(bins, parts[part]);
                    clocksOfRow.insert(clocksOfRow.end(), clocksOf[part].begin(), clocksOf[part].begin() + rows);
                }
            }
            EXPECT_EQ(bins.traceRows, clocksOfRow.size());
            widenTo(bins, kMostChartPoints);
            EXPECT_LE(bins.high - bins.low + 1, kMostChartPoints);
            EXPECT_EQ(bins.width % 100, 0u);
            widthAtOnce = split == 0 ? bins.width : widthAtOnce;
            EXPECT_EQ(bins.width, widthAtOnce);
            const std::map<std::uint64_t, std::uint64_t> expected = countedAt(each.clocks, bins.width);
            std::vector<std::map<std::uint64_t, std::uint64_t>> rowExpected;
            for (const std::vector<std::uint64_t>& clocks : clocksOfRow) {
                rowExpected.push_back(countedAt(clocks, bins.width));
            }
            std::map<std::uint64_t, std::uint64_t> held;
            for (std::uint64_t number = bins.low; number <= bins.high; ++number) {
                const std::size_t slot = static_cast<std::size_t>(number - bins.base);
                for (std::size_t row = 0; row < rowExpected.size(); ++row) {
                    EXPECT_EQ(traceHas(bins, row, slot), rowExpected[row].count(number) > 0) << number;
                }
                if (bins.can[slot].frames > 0) {
                    held[number] = bins.can[slot].frames;
                }
            }
            EXPECT_EQ(held, expected);
            EXPECT_EQ(bins.earliest, *std::min_element(each.clocks.begin(), each.clocks.end()));
            EXPECT_EQ(bins.latest, *std::max_element(each.clocks.begin(), each.clocks.end()));
            EXPECT_EQ(bins.low, expected.begin()->first);
            EXPECT_EQ(bins.high, expected.rbegin()->first);
        }
    }
}

TEST(OverviewPage, EscapesText)
{
    std::string html;
    appendEscaped(html, "a<b>&\"c\"'d'");
    EXPECT_EQ(html, "a&lt;b&gt;&amp;&quot;c&quot;&#39;d&#39;");
}

std::string pageOf(const Bytes& slots, SettingsValues settings = sampleSettings())
{
    const ConvertedInMemory converted =
        convertInMemory(*formatNamed("html"), captureBytes({settingsChunk(settings), monitorChunk(slots)}));
    EXPECT_EQ(converted.outcome, WriteOutcome::written);
    return converted.bytes;
}

// The page of a capture counted by `workers` threads, in ranges small enough that every part has some.
std::string pageByWorkers(const Bytes& image, unsigned workers)
{
    FormatContext context;
    context.workers = workers;
    context.rangeSlots = 64;
    const ConvertedInMemory converted = convertInMemory(*formatNamed("html"), image, context);
    EXPECT_EQ(converted.outcome, WriteOutcome::written);
    return converted.bytes;
}

void add(Bytes& slots, const Bytes& record)
{
    slots.insert(slots.end(), record.begin(), record.end());
}

// The value of the first attribute `name` at or after `from`.
std::string attributeAfter(const std::string& text, std::size_t from, const std::string& name)
{
    const std::size_t start = text.find(name + "=\"", from);
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t value = start + name.size() + 2;
    return text.substr(value, text.find('"', value) - value);
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Nothing the page names is fetched: no address, no source or link outside it.
void expectSelfContained(const std::string& page)
{
    EXPECT_EQ(page.find("http:"), std::string::npos);
    EXPECT_EQ(page.find("https:"), std::string::npos);
    EXPECT_EQ(page.find(" src="), std::string::npos);
    EXPECT_EQ(page.find(" href="), std::string::npos);
    EXPECT_EQ(page.find("url("), std::string::npos);
    EXPECT_EQ(page.find("@import"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<script"), 1u);
    EXPECT_EQ(page.rfind("</html>\n"), page.size() - 8);
}

TEST(OverviewPage, ShowsTheCaptureItsChartsAndStatistics)
{
    SettingsValues settings = sampleSettings();
    setCanBaudRate(settings, 500'000);
    setLinBaudRate(settings, 192'000);
    const std::uint32_t start = 36'000'000;  // 01:00:00.000
    Bytes slots;
    // 0x100 every 10 ms for 2 s; 0x7FF once; LIN 0x10 every 100 ms, the last with a parity error; an overrun.
    for (std::uint32_t index = 0; index < 200; ++index) {
        add(slots, recordBytes(withData(canSlot(start + 100 * index, 0x100, false, 8), {1, 2, 3, 4, 5, 6, 7, 8})));
    }
    add(slots, recordBytes(withData(canSlot(start + 5'000, 0x7FF, false, 1), {9})));
    for (std::uint32_t index = 0; index < 20; ++index) {
        add(slots, recordBytes(withData(linSlot(start + 1000 * index, 0x50, 0x55, 0x5A,
                                                kLinHeader | kChecksumPresent | (index == 19 ? 1u << 12 : 0u)),
                                        {0x12, 0x34})));
    }
    add(slots, slotBytes(overrunSlot()));
    const std::string page = pageOf(slots, settings);
    expectSelfContained(page);
    for (const char* part :
         {"<tr data-fact=\"can_rate\"><th>CAN bit rate</th><td>500000 bit/s</td>",
          "<tr data-fact=\"lin_rate\"><th>LIN bit rate</th><td>19200.0 bit/s</td>",
          "<tr data-fact=\"can_frames\"><th>CAN frames</th><td>201</td>",
          "<tr data-fact=\"lin_frames\"><th>LIN frames</th><td>20</td>",
          "<tr data-fact=\"overruns\"><th>Overruns</th><td>1</td>",
          "<tr data-fact=\"lin_findings\"><th>LIN frames with findings</th><td>1</td>",
          "<tr data-fact=\"first\"><th>Earliest</th><td>01:00:00.000</td>",
          "<tr data-fact=\"span_seconds\"><th>Span (s)</th><td>1.990000</td>",
          "<tr data-fact=\"identifiers\"><th>Identifiers</th><td>3</td>",
          "class=\"load-chart\" data-port=\"can\"", "class=\"load-chart\" data-port=\"lin\"",
          "data-port=\"can\" data-identifier=\"0x100\" data-frames=\"200\"",
          "data-port=\"can\" data-identifier=\"0x7FF\" data-frames=\"1\"",
          "data-port=\"lin\" data-identifier=\"0x10\" data-frames=\"20\"",
          "<rect class=\"overrun\" data-count=\"1\"", "<rect class=\"finding\" data-count=\"1\"",
          // The parity error is a finding of the LIN row and of its port's summary.
          "<td>lin</td><td>0x10</td><td>20</td>", "<td class=\"warn\">1</td>",
          "<tr class=\"all\"><td>capture</td><td>all</td><td>221</td>", "@media print"}) {
        EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // 0x100's 200 frames of 8 bytes: the CAN chart's frames add up to every CAN frame.
    const std::size_t chart = page.find("class=\"load-chart\" data-port=\"can\"");
    ASSERT_NE(chart, std::string::npos);
    std::uint64_t total = 0;
    std::istringstream numbers(attributeAfter(page, chart, "data-frames"));
    for (std::uint64_t value = 0; numbers >> value;) {
        total += value;
    }
    EXPECT_EQ(total, 201u);
    EXPECT_EQ(std::stoull(attributeAfter(page, chart, "data-interval-us")) % 100, 0u);
}

// The intervals (from the first) each trace row marks, by port and identifier as its path names them.
std::map<std::string, std::set<std::uint64_t>> traceMarks(const std::string& page)
{
    std::map<std::string, std::set<std::uint64_t>> marks;
    for (std::size_t at = page.find("<path class=\"trace\""); at != std::string::npos;
         at = page.find("<path class=\"trace\"", at + 1)) {
        std::set<std::uint64_t>& row =
            marks[attributeAfter(page, at, "data-port") + " " + attributeAfter(page, at, "data-identifier")];
        // Runs as "M<first> <place>.5h<count>", one after another.
        const std::string path = attributeAfter(page, at, "d");
        for (std::size_t run = path.find('M'); run != std::string::npos; run = path.find('M', run + 1)) {
            const std::uint64_t first = std::stoull(path.substr(run + 1));
            const std::uint64_t count = std::stoull(path.substr(path.find('h', run) + 1));
            for (std::uint64_t index = first; index < first + count; ++index) {
                row.insert(index);
            }
        }
    }
    return marks;
}

// An identifier's frames for a trace, at clock times in ticks from kTraceStart.
struct TracedRow {
    const char* name;  // as the trace names it
    std::uint32_t identifier;
    bool extended;
    bool lin;
    std::vector<std::uint32_t> ticks;
};

constexpr std::uint32_t kTraceStart = 36'000'000;  // 01:00:00

// A capture of the rows' frames in time order, after `leading` records at its start.
Bytes traceCapture(const std::vector<TracedRow>& rows, const std::vector<Bytes>& leading = {})
{
    std::vector<std::pair<std::uint32_t, Bytes>> records;
    for (const Bytes& record : leading) {
        records.emplace_back(0, record);
    }
    for (const TracedRow& row : rows) {
        for (const std::uint32_t tick : row.ticks) {
            records.emplace_back(tick, row.lin ? recordBytes(linSlot(kTraceStart + tick, static_cast<std::uint8_t>(row.identifier),
                                                                     0x55, 0x5A, kLinHeader))
                                               : slotBytes(canSlot(kTraceStart + tick, row.identifier, row.extended, 0)));
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const auto& one, const auto& other) { return one.first < other.first; });
    Bytes slots;
    for (const auto& [tick, record] : records) {
        add(slots, record);
    }
    return captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
}

// The intervals of `width` microseconds each row's frames fall in, from the capture's first (at kTraceStart).
std::map<std::string, std::set<std::uint64_t>> expectedMarks(const std::vector<TracedRow>& rows, std::uint64_t width)
{
    const std::uint64_t first = std::uint64_t{kTraceStart} * 100 / width;
    std::map<std::string, std::set<std::uint64_t>> expected;
    for (const TracedRow& row : rows) {
        for (const std::uint32_t tick : row.ticks) {
            expected[row.name].insert((std::uint64_t{kTraceStart} + tick) * 100 / width - first);
        }
    }
    return expected;
}

TEST(OverviewPage, TraceMarksTheIntervalsOfEachIdentifiersFrames)
{
    // Clock times in ticks from 01:00:00; an identifier seen once, several times in one interval, at both ends,
    // and throughout, over 3,000 s that widen the bins many times, counted on one thread and in parts.
    std::vector<TracedRow> rows = {
        {"can 0x001", 0x001, false, false, {12'345'678}},
        {"can 0x002", 0x002, false, false, {5'000'000, 5'000'001, 5'000'002, 5'000'002}},
        {"can 0x003", 0x003, false, false, {10, 29'999'990}},
        {"can 0x1ABCDEF0", 0x1ABCDEF0, true, false, {20'000'000, 20'000'000, 7}},
        {"can 0x1ABCDEF1", 0x1ABCDEF1, true, false, {15'000'000}},
        {"lin 0x10", 0x50, false, true, {3}},
        {"lin 0x11", 0x11, false, true, {16'000'000, 16'000'010, 28'000'000}},
        {"can 0x004", 0x004, false, false, {}},
    };
    for (std::uint32_t tick = 0; tick < 30'000'000; tick += 10'000) {
        rows.back().ticks.push_back(tick);
    }
    const Bytes image = traceCapture(rows);
    for (const unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::string page = pageByWorkers(image, workers);
        const std::uint64_t width = std::stoull(attributeAfter(page, page.find("class=\"load-chart\""), "data-interval-us"));
        EXPECT_EQ(width, 3'276'800u);  // 100 µs doubled 15 times: 3,000 s in at most 1,000 intervals
        EXPECT_EQ(traceMarks(page), expectedMarks(rows, width));
    }
}

TEST(OverviewPage, TraceShowsTheBusiestIdentifiersInTheStatisticsOrder)
{
    // More identifiers than the trace shows, of 1 to 4 frames: the busiest are shown, those alike in frames by
    // the statistics' order (CAN standard, extended, then LIN), and the shown in that order, however many
    // parts counted them.
    struct Row {
        std::string name;
        int rank;
        std::uint32_t identifier;
        unsigned frames;
    };
    std::vector<Row> rows;
    char name[32];
    for (std::uint32_t identifier = 0; identifier < 200; ++identifier) {
        std::snprintf(name, sizeof name, "can 0x%03X", identifier);
        rows.push_back(Row{name, 0, identifier, 1 + identifier * 7 % 4});
    }
    for (std::uint32_t identifier = 0x1000; identifier < 0x100A; ++identifier) {
        std::snprintf(name, sizeof name, "can 0x%08X", identifier);
        rows.push_back(Row{name, 1, identifier, 4});
    }
    for (std::uint32_t identifier = 1; identifier <= 5; ++identifier) {
        std::snprintf(name, sizeof name, "lin 0x%02X", identifier);
        rows.push_back(Row{name, 2, identifier, identifier == 5 ? 2u : 4u});
    }
    // Listed from the last row back, so that no table holds them in the statistics' order.
    Bytes slots;
    std::uint32_t clock = 36'000'000;
    for (unsigned round = 0; round < 4; ++round) {
        for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
            if (row->frames > round) {
                add(slots, row->rank == 2 ? recordBytes(linSlot(clock++, static_cast<std::uint8_t>(row->identifier),
                                                               0x55, 0x5A, kLinHeader))
                                          : slotBytes(canSlot(clock++, row->identifier, row->rank == 1, 0)));
            }
        }
    }
    const auto before = [](const Row& one, const Row& other) {
        return one.rank != other.rank ? one.rank < other.rank : one.identifier < other.identifier;
    };
    std::vector<Row> busiest = rows;
    std::sort(busiest.begin(), busiest.end(), [&](const Row& one, const Row& other) {
        return one.frames != other.frames ? one.frames > other.frames : before(one, other);
    });
    busiest.resize(kMostTraceRows);
    std::sort(busiest.begin(), busiest.end(), before);
    std::vector<std::string> expected;
    for (const Row& row : busiest) {
        expected.push_back(row.name + " " + std::to_string(row.frames));
    }
    const Bytes image = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
    for (const unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::string page = pageByWorkers(image, workers);
        std::vector<std::string> shown;
        for (std::size_t at = page.find("<path class=\"trace\""); at != std::string::npos;
             at = page.find("<path class=\"trace\"", at + 1)) {
            shown.push_back(attributeAfter(page, at, "data-port") + " " + attributeAfter(page, at, "data-identifier") +
                            " " + attributeAfter(page, at, "data-frames"));
        }
        EXPECT_EQ(shown, expected);
        EXPECT_NE(page.find("<span data-left-out=\"" + std::to_string(rows.size() - kMostTraceRows) + "\">"),
                  std::string::npos);
    }
}

TEST(OverviewPage, StaysBoundedWithManyIdentifiers)
{
    // Every extended identifier the statistics have rows for and more, each at its own time across a day, and
    // LIN frames with findings between: the longest trace rows and marks there can be.
    constexpr std::uint32_t kIdentifiers = 16'384 + 500;
    Bytes slots;
    slots.reserve(kIdentifiers * 64);
    for (std::uint32_t index = 0; index < kIdentifiers; ++index) {
        add(slots, slotBytes(canSlot(index * 5'000, 0x10000 + index, true, 0)));
        add(slots, slotBytes(canSlot(index * 5'000 + 1, index % 2'048, false, 0)));
        add(slots, recordBytes(linSlot(index * 5'000 + 2, 0x50, 0x55, 0x5A, kLinHeader | (1u << 12))));
        add(slots, slotBytes(overrunSlot()));
    }
    const std::string page = pageOf(slots);
    expectSelfContained(page);
    EXPECT_LE(page.size(), 2u * 1024 * 1024);
    EXPECT_EQ(occurrences(page, "<path class=\"trace\""), kMostTraceRows);
    EXPECT_NE(page.find("more are left out"), std::string::npos);
    EXPECT_NE(page.find("<span data-table-rows=\"" + std::to_string(16'384 + 1 + 2'048 + 1) + "\">"),
              std::string::npos);
    EXPECT_EQ(occurrences(page, "<tr><td>"), kMostTableRows);
    EXPECT_LE(occurrences(page, "<rect class=\"overrun\""), kMostChartPoints);
    EXPECT_NE(page.find("<tr class=\"all\"><td>capture</td>"), std::string::npos);
}

// The cells of each identifier row of the page's statistics table.
std::vector<std::vector<std::string>> tableRows(const std::string& page)
{
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = page.find("<tr><td>"); at != std::string::npos; at = page.find("<tr><td>", at + 1)) {
        const std::size_t end = page.find("</tr>", at);
        std::vector<std::string> cells;
        for (std::size_t cell = page.find("<td", at); cell < end; cell = page.find("<td", cell + 1)) {
            const std::size_t value = page.find('>', cell) + 1;
            cells.push_back(page.substr(value, page.find("</td>", value) - value));
        }
        rows.push_back(cells);
    }
    return rows;
}

// The fields of each identifier row of the statistics as CSV.
std::vector<std::vector<std::string>> csvIdentifierRows(const std::string& csv)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(csv);
    std::string titles;
    std::getline(lines, titles);
    for (std::string line; std::getline(lines, line);) {
        line.erase(line.find_last_not_of('\r') + 1);
        std::vector<std::string> fields;
        std::istringstream values(line);
        for (std::string value; std::getline(values, value, ',');) {
            fields.push_back(value);
        }
        fields.resize(std::size_t{statisticsColumns().size()});
        if (fields[1] != "all" && fields[1] != "selected") {
            rows.push_back(fields);
        }
    }
    return rows;
}

TEST(OverviewPage, RowsPastTheTableStillMarkTheirTrace)
{
    // 400 CAN rows first in the table's order, each of one frame; the rows after them cannot be shown in the
    // table, so no period of theirs is counted, yet, busier, they are in the trace: each marks the intervals
    // of its frames, the first frame's too, all in one interval or not.
    const std::vector<TracedRow> rows = {
        {"can 0x700", 0x700, false, false, {9'000'000, 9'000'001}},
        {"can 0x701", 0x701, false, false, {10, 15'000'000, 29'999'990}},
        {"can 0x1ABCDEF0", 0x1ABCDEF0, true, false, {20'000'000, 20'000'000}},
        {"lin 0x11", 0x11, false, true, {16'000'000, 16'000'010, 28'000'000}},
    };
    std::vector<Bytes> leading;
    for (std::uint32_t identifier = 0; identifier < 400; ++identifier) {
        leading.push_back(slotBytes(canSlot(kTraceStart, identifier, false, 0)));
    }
    const Bytes image = traceCapture(rows, leading);
    for (const unsigned workers : {1u, 2u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        const std::string page = pageByWorkers(image, workers);
        EXPECT_EQ(tableRows(page).size(), kMostTableRows);
        const std::uint64_t width = std::stoull(attributeAfter(page, page.find("class=\"load-chart\""), "data-interval-us"));
        std::map<std::string, std::set<std::uint64_t>> marks = traceMarks(page);
        std::map<std::string, std::set<std::uint64_t>> expected = expectedMarks(rows, width);
        for (const TracedRow& row : rows) {
            EXPECT_EQ(marks[row.name], expected[row.name]) << row.name;
        }
    }
}

TEST(OverviewPage, TableShowsTheStatisticsFirstRows)
{
    // The page keeps the periods only of rows it can show: whatever order the identifiers first come in,
    // on one thread or in parts, its rows must be the statistics' first, percentiles and missing frames too.
    struct Case {
        const char* name;
        std::uint32_t standard;  // identifiers 0 to standard - 1
        bool descending;         // first seen from the highest down, else scrambled
    };
    for (const Case& each : {Case{"more CAN rows than are shown, scrambled", 450, false},
                             Case{"more CAN rows than are shown, the highest first", 450, true},
                             Case{"fewer: extended and LIN rows are shown too", 390, false},
                             // Around the table's size: the LIN rows give up their periods once 400 CAN rows are
                             // counted, not one row sooner.
                             Case{"399 CAN rows, then the first LIN row", 394, false},
                             Case{"400 CAN rows, no LIN row", 395, false},
                             Case{"401 CAN rows, the highest first", 396, true}}) {
        SCOPED_TRACE(each.name);
        std::vector<std::pair<std::uint32_t, bool>> identifiers;  // identifier, extended
        for (std::uint32_t index = 0; index < each.standard; ++index) {
            identifiers.emplace_back(each.descending ? each.standard - 1 - index : index * 211 % each.standard,
                                     false);
        }
        for (std::uint32_t index = 0; index < 5; ++index) {
            identifiers.emplace_back(0x1000 + 7 * index, true);
        }
        Bytes slots;
        // Six frames of each, their periods differing from identifier to identifier and within each.
        for (std::uint32_t round = 0; round < 6; ++round) {
            for (std::uint32_t place = 0; place < identifiers.size(); ++place) {
                const auto [identifier, extended] = identifiers[place];
                const std::uint32_t time = 36'000'000 + round * (20 + identifier % 17) + round * round * place % 7;
                add(slots, slotBytes(canSlot(time, identifier, extended, 0)));
            }
            for (std::uint8_t lin = 0; lin < 3; ++lin) {
                add(slots, recordBytes(withData(
                               linSlot(36'000'000 + round * (30 + lin) + round % 2, static_cast<std::uint8_t>(lin + 1),
                                       0x55, 0x5A, kLinHeader | kChecksumPresent),
                               {0x12})));
            }
        }
        const Bytes image = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
        const ConvertedInMemory statistics = convertInMemory(statisticsFormat(true), image);
        ASSERT_EQ(statistics.outcome, WriteOutcome::written);
        std::vector<std::vector<std::string>> expected = csvIdentifierRows(statistics.bytes);
        ASSERT_EQ(expected.size(), each.standard + 5 + 3);
        expected.resize(std::min(expected.size(), kMostTableRows));
        for (const unsigned workers : {1u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(workers) + " workers");
            EXPECT_EQ(tableRows(pageByWorkers(image, workers)), expected);
        }
    }
}

// The page, but a frame counted in parts runs out of memory once: the count then falls to one thread.
std::atomic<int> framesBeforeNoMemory{0};

struct PageShortOfMemoryOnce {
    static constexpr Carried kCarried = OverviewPageSink::kCarried;
    static constexpr TimeRule kTimeRule = OverviewPageSink::kTimeRule;
    static constexpr bool kInParts = true;

    OverviewPageSink page;

    PageShortOfMemoryOnce(Output& output, const SinkContext& context) : page(output, context) {}

    static void count()
    {
        if (framesBeforeNoMemory.fetch_sub(1) == 1) {
            throw std::bad_alloc();
        }
    }

    bool begin() { return page.begin(); }
    bool canFrame(const CanFrame& frame, std::uint64_t time)
    {
        count();
        return page.canFrame(frame, time);
    }
    bool furtherCanFrame(const CanFrame& frame, std::uint64_t time) { return page.furtherCanFrame(frame, time); }
    bool furtherClock(std::uint64_t clock) { return page.furtherClock(clock); }
    bool linFrame(const LinFrame& frame, std::uint64_t time) { return page.linFrame(frame, time); }
    bool inputRecord(MonitorRecord record, std::uint64_t time) { return page.inputRecord(record, time); }
    bool overrun(std::uint64_t clock) { return page.overrun(clock); }
    bool unknownRecord(MonitorRecord record) { return page.unknownRecord(record); }
    bool cutShortRecord(MonitorRecord record, std::uint64_t time) { return page.cutShortRecord(record, time); }
    bool finish(const RecordCounts& counts) { return page.finish(counts); }
    void absorb(PageShortOfMemoryOnce& part) { page.absorb(part.page); }
    void countAlongside(const PageShortOfMemoryOnce& first) { page.countAlongside(first.page); }
    void portSpans(const PortSpan& can, const PortSpan& lin) { page.portSpans(can, lin); }
};

TEST(OverviewPage, CountedAgainOnOneThreadWhenPartsRunOutOfMemory)
{
    // More CAN rows than are shown, each with periods; the parts have noted many of them as the capture's
    // first when memory runs out. Counted again, each row must be noted once, or rows that are shown lose
    // their periods.
    Bytes slots;
    for (std::uint32_t round = 0; round < 3; ++round) {
        for (std::uint32_t identifier = 0; identifier < 450; ++identifier) {
            add(slots, slotBytes(canSlot(36'000'000 + round * (20 + identifier % 13) + identifier, identifier, false, 0)));
        }
    }
    const Bytes image = captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
    const std::string alone = pageByWorkers(image, 1);
    const OutputFormat format = formatOf<PageShortOfMemoryOnce>("html", ".html", "test");
    for (const unsigned workers : {2u, 3u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        framesBeforeNoMemory = 300;
        FormatContext context;
        context.workers = workers;
        context.rangeSlots = 64;
        const ConvertedInMemory converted = convertInMemory(format, image, context);
        EXPECT_LT(framesBeforeNoMemory, -1000);  // ran out, and counted every frame again after
        EXPECT_EQ(converted.outcome, WriteOutcome::written);
        const auto differs = std::mismatch(alone.begin(), alone.end(), converted.bytes.begin(), converted.bytes.end());
        EXPECT_TRUE(differs.first == alone.end() && differs.second == converted.bytes.end())
            << "first difference: " << alone.substr(static_cast<std::size_t>(differs.first - alone.begin()), 160);
    }
}

TEST(OverviewPage, StaysBoundedWithTheLongestTraces)
{
    // 1,000 s of 200 identifiers, each in every other interval of the page's (100 µs doubled 14 times: 1.6384 s,
    // the first width that takes 1,000 s in at most 1,000 intervals), and an overrun and a LIN finding in every
    // interval: the most runs the trace, the marks and the charts can have.
    constexpr std::uint32_t kWidthTicks = 16'384;
    constexpr std::uint32_t kStart = 36'000'000 / kWidthTicks * kWidthTicks;
    Bytes slots;
    for (std::uint32_t interval = 0; interval < 610; ++interval) {
        const std::uint32_t clock = kStart + interval * kWidthTicks;
        add(slots, recordBytes(linSlot(clock, 0x50, 0x55, 0x5A, kLinHeader | (1u << 12))));
        add(slots, slotBytes(overrunSlot()));
        for (std::uint32_t identifier = 0; identifier < 200 && interval % 2 == 0; ++identifier) {
            add(slots, slotBytes(canSlot(clock + 1 + identifier, 0x100 + identifier, false, 0)));
        }
    }
    const std::string page = pageOf(slots);
    expectSelfContained(page);
    EXPECT_LE(page.size(), 2u * 1024 * 1024);
    EXPECT_NE(page.find("<th>Chart interval (s)</th><td>1.638400</td>"), std::string::npos);
    EXPECT_EQ(occurrences(page, "<path class=\"trace\""), kMostTraceRows);
    // The LIN identifier, busiest, in one run over every interval; each CAN one shown in a run of each of its 305.
    EXPECT_EQ(occurrences(page, ".5h610\""), 1u);
    EXPECT_EQ(occurrences(page, ".5h1"), (kMostTraceRows - 1) * 305);
    EXPECT_EQ(occurrences(page, "<rect class=\"overrun\" data-count=\"1\""), 610u);
}

TEST(OverviewPage, WithoutBitRatesChartsFrames)
{
    SettingsValues settings = sampleSettings();
    setCanBaudRate(settings, 0);
    setLinBaudRate(settings, -5);
    Bytes slots;
    for (std::uint32_t index = 0; index < 3; ++index) {
        add(slots, slotBytes(canSlot(36'000'000 + index, 0x123, false, 0)));
        add(slots, recordBytes(withData(linSlot(36'000'000 + index, 0x50, 0x55, 0x5A, kLinHeader | kChecksumPresent),
                                        {1})));
    }
    const std::string page = pageOf(slots, settings);
    expectSelfContained(page);
    EXPECT_NE(page.find("<th>CAN bit rate</th><td>not set</td>"), std::string::npos);
    EXPECT_NE(page.find("<th>LIN bit rate</th><td>not set</td>"), std::string::npos);
    EXPECT_EQ(occurrences(page, ": frames per interval (no bit rate set)</h3>"), 2u);
    // Intervals of 100 µs, a frame of each port in each of three, their loads empty as the series leaves them.
    EXPECT_EQ(occurrences(page, "data-interval-us=\"100\" data-start=\"01:00:00.0000 01:00:00.0001 01:00:00.0002\" "
                                "data-frames=\"1 1 1\""),
              2u);
    EXPECT_EQ(occurrences(page, "data-load=\"  \""), 2u);
}

TEST(OverviewPage, EmptyCaptureIsAPageToo)
{
    const std::string page = pageOf({});
    expectSelfContained(page);
    EXPECT_EQ(page.find("class=\"load-chart\""), std::string::npos);
    EXPECT_NE(page.find("<tr data-fact=\"can_frames\"><th>CAN frames</th><td>0</td>"), std::string::npos);
}

}  // namespace
}  // namespace morvatix::testing
