/*
 * Builds the overview page as one HTML string and prepares what it is drawn from. overviewPage
 * writes the head and style, then the facts, the load charts, the marks, the trace and the
 * statistics table in that order into one reserved buffer. absorb folds a part sink's statistics
 * and bins into this sink, renumbering the part's trace-bit rows so they point past this sink's
 * own rows. traceRows keeps the busiest identifiers in a bounded heap and then sorts them into the
 * statistics' order for the trace.
 */
#include "sinks/overview_page.h"

#include "sinks/overview_charts.h"
#include "sinks/overview_html.h"

#include <algorithm>

namespace morvatix {

namespace {

// The tr.all and td.warn rules style the summary and marked cells that appendStatistics writes.
constexpr const char* kStyle = R"(
body{font:13px/1.4 sans-serif;margin:8px 16px;color:#222;max-width:1380px}
h1{font-size:20px;margin:4px 0}h2{font-size:16px;margin:14px 0 4px}
p.note{margin:2px 0;color:#555}
table{border-collapse:collapse}
table.facts th{text-align:left;font-weight:normal;color:#555;padding:1px 12px 1px 0}
table.facts td{font-variant-numeric:tabular-nums}
.wide{overflow-x:auto}
table.stats{font-size:11px;font-variant-numeric:tabular-nums}
table.stats th,table.stats td{border:1px solid #ccc;padding:1px 4px;white-space:nowrap}
table.stats th{background:#eee;white-space:normal;max-width:64px;vertical-align:bottom}
table.stats td.warn{background:#fcc;font-weight:bold}
table.stats tr.all td{background:#eef}
svg{display:block;font:11px sans-serif}
svg .axis{stroke:#888;stroke-width:1;fill:none}
svg .grid{stroke:#ddd;stroke-width:1}
svg .load{fill:#cde;stroke:#247;stroke-width:1}
svg .trace{stroke:#247;stroke-width:.7;fill:none}
svg .overrun{fill:#c22}
svg .finding{fill:#d80}
@media print{body{margin:0;max-width:none;font-size:10px}.wide{overflow:visible}
table.stats{font-size:7px}svg{max-width:100%;height:auto}section{break-inside:avoid}}
)";

// Key, title and value are inserted as given, without escaping.
void appendFact(std::string& html, const char* key, const char* title, const std::string& value)
{
    html += "<tr data-fact=\"";
    html += key;
    html += "\"><th>";
    html += title;
    html += "</th><td>";
    html += value;
    html += "</td></tr>";
}

std::string numberText(std::uint64_t value)
{
    std::string text;
    appendNumber(text, value);
    return text;
}

void appendFacts(std::string& html, const OverviewFacts& facts)
{
    const CaptureStatistics& statistics = *facts.statistics;
    const RecordCounts& counts = *facts.counts;
    html += "<section id=\"facts\"><h2>The capture</h2><table class=\"facts\">";
    // CAN shows whole bits only, so 5,000,000 tenths shows as "500000 bit/s"; a rate of zero shows
    // "not set".
    const std::uint64_t canTenths = canRateTenths(*facts.settings);
    const std::uint64_t linTenths = linRateTenths(*facts.settings);
    std::string rate = "not set";
    if (canTenths > 0) {
        rate = numberText(canTenths / 10) + " bit/s";
    }
    appendFact(html, "can_rate", "CAN bit rate", rate);
    rate = "not set";
    if (linTenths > 0) {
        // LIN keeps its tenth: 96,005 tenths gives "9600.5 bit/s".
        rate = numberText(linTenths / 10) + "." + numberText(linTenths % 10) + " bit/s";
    }
    appendFact(html, "lin_rate", "LIN bit rate", rate);
    // The span: from the earliest frame or overrun to the latest, wherever they stand in the capture.
    const OverviewBins& bins = *facts.bins;
    // The three span facts are written only when the bins saw a frame or an overrun.
    if (bins.any) {
        std::string text;
        appendClock(text, bins.earliest);
        appendFact(html, "first", "Earliest", text);
        text.clear();
        appendClock(text, bins.latest);
        appendFact(html, "last", "Latest", text);
        text.clear();
        // The difference of the two clocks is written as microseconds, so 2,500,000 shows as
        // 2.500000.
        appendSeconds(text, bins.latest - bins.earliest);
        appendFact(html, "span_seconds", "Span (s)", text);
    }
    appendFact(html, "can_frames", "CAN frames", numberText(counts.canFrames));
    appendFact(html, "lin_frames", "LIN frames", numberText(counts.linFrames));
    appendFact(html, "overruns", "Overruns", numberText(counts.overruns));
    appendFact(html, "lin_findings", "LIN frames with findings", numberText(statistics.linPort.withFindings));
    appendFact(html, "input_records", "Input records", numberText(counts.inputRecords));
    appendFact(html, "unknown_records", "Records of unknown kind", numberText(counts.unknownRecords));
    // cutShort is a flag, so this fact is only ever 0 or 1.
    appendFact(html, "cut_short", "Records cut short", numberText(counts.cutShort ? 1 : 0));
    appendFact(html, "not_selected", "Records not selected", numberText(counts.notSelected));
    // total counts every identifier row that was considered, not only the rows the trace shows.
    appendFact(html, "identifiers", "Identifiers", numberText(facts.trace->total));
    std::string interval;
    appendSeconds(interval, facts.bins->width);
    appendFact(html, "interval_seconds", "Chart interval (s)", interval);
    html += "</table></section>";
}

void appendStatistics(std::string& html, const OverviewFacts& facts)
{
    html += "<section id=\"statistics\"><h2>Statistics</h2><p class=\"note\">As <code>--stats</code> writes them "
            "(columns in docs/columns.md); missing and late frames and frames with findings are marked.";
    // Marks the end of the note's text, because the row count for the truncation sentence is only
    // known after statisticsRows has finished.
    const std::size_t noteAt = html.size();
    html += "</p><div class=\"wide\"><table class=\"stats\">";
    std::size_t identifierColumn = 0;
    // SIZE_MAX matches no column, so no name is cut when no title reads "message".
    std::size_t messageColumn = SIZE_MAX;
    std::vector<bool> marked;
    std::size_t rows = 0;
    std::size_t identifierRows = 0;
    statisticsRows(
        *facts.statistics, *facts.counts, *facts.settings, facts.signals,
        [&](std::span<const std::string_view> values) {
            // The first call carries the column titles: they set which columns are the identifier,
            // the message and the marked ones.
            if (rows++ == 0) {
                html += "<thead><tr>";
                marked.assign(values.size(), false);
                for (std::size_t column = 0; column < values.size(); ++column) {
                    const std::string_view title = values[column];
                    identifierColumn = title == "identifier" ? column : identifierColumn;
                    messageColumn = title == "message" ? column : messageColumn;
                    marked[column] = title == "missing" || title == "late" ||
                                     title == "frames_with_findings";
                    // Titles may wrap after their underscores, not inside a word.
                    html += "<th>";
                    for (std::size_t start = 0; start < title.size();) {
                        // find returns npos when no underscore remains, and the min clamps it to
                        // the last character, so end reaches the title's size. For
                        // "frames_with_findings" the pieces are "frames_", "with_" and "findings",
                        // with a <wbr> after the first two only.
                        const std::size_t end = std::min(title.find('_', start), title.size() - 1) + 1;
                        appendEscaped(html, title.substr(start, end - start));
                        html += end < title.size() ? "<wbr>" : "";
                        start = end;
                    }
                    html += "</th>";
                }
                html += "</tr></thead><tbody>";
                return true;
            }
            // A summary row says `selected` when a selection left records out.
            const bool summary = values[identifierColumn] == "all" || values[identifierColumn] == "selected";
            html += summary ? "<tr class=\"all\">" : "<tr>";
            for (std::size_t column = 0; column < values.size(); ++column) {
                const std::string_view value = values[column];
                // A marked column is highlighted only when its value is neither empty nor "0".
                html += marked[column] && !value.empty() && value != "0" ? "<td class=\"warn\">" : "<td>";
                if (column == messageColumn) {
                    appendCutName(html, value, kMostNameBytes);
                } else {
                    appendEscaped(html, value);
                }
                html += "</td>";
            }
            html += "</tr>";
            return true;
        },
        kMostTableRows, &identifierRows);
    html += "</tbody></table></div></section>";
    // With 1500 identifier rows, for example, the note gains " The first 400 of 1500 identifier
    // rows; …".
    if (identifierRows > kMostTableRows) {
        std::string note = " The first ";
        appendNumber(note, kMostTableRows);
        note += " of <span data-table-rows=\"";
        appendNumber(note, identifierRows);
        note += "\">";
        appendNumber(note, identifierRows);
        note += "</span> identifier rows; <code>morvatix-export --stats CAPTURE FILE.csv</code> writes them all.";
        // Inserted at noteAt, which puts it inside the note paragraph, before its closing tag.
        html.insert(noteAt, note);
    }
}

}  // namespace

namespace {

// Moves an identifier's row of trace bits, if it has one, by `offset` rows.
void moveTraceBits(IdentifierStatistics& each, std::int32_t offset)
{
    // A traceBits of -1 means no row yet and stays so; with an offset of 10, row 3 becomes row 13.
    each.traceBits += each.traceBits >= 0 ? offset : 0;
}

// Before `other` in the statistics' order.
bool rowBefore(const TraceRow& row, const TraceRow& other)
{
    // Standard CAN ranks 0, extended 1, the further row 2 and LIN 3. lin is tested first, so a LIN
    // row ranks 3 whatever its other flags are.
    const auto rank = [](const TraceRow& each) { return each.lin ? 3 : each.further ? 2 : each.extended ? 1 : 0; };
    return rank(row) != rank(other) ? rank(row) < rank(other) : row.identifier < other.identifier;
}

// Busier than `other`, or as busy and before it.
bool busierRow(const TraceRow& row, const TraceRow& other)
{
    // Used as the heap's "less than", so the heap's front is the row that no other kept row is
    // less busy than: the first one to be replaced.
    return row.frames != other.frames ? row.frames > other.frames : rowBefore(row, other);
}

// The busiest rows so far, the least busy of them on top: thousands of identifiers are seen, a few shown.
struct BusiestRows {
    std::size_t most;
    TraceRows rows;

    void consider(const TraceRow& row)
    {
        // Every considered row is counted, kept or not.
        ++rows.total;
        std::vector<TraceRow>& shown = rows.shown;
        if (shown.size() < most) {
            shown.push_back(row);
            std::push_heap(shown.begin(), shown.end(), busierRow);
        } else if (most > 0 && busierRow(row, shown.front())) {
            std::pop_heap(shown.begin(), shown.end(), busierRow);
            shown.back() = row;
            std::push_heap(shown.begin(), shown.end(), busierRow);
        }
    }
};

void considerTable(BusiestRows& busiest, const IdentifierTable& table, bool lin, bool extended)
{
    for (std::size_t index = 0; index < table.entries.size(); ++index) {
        const IdentifierStatistics& each = table.entries[index];
        busiest.consider(TraceRow{lin, extended, false, table.entryIdentifiers[index], each.frames, each.firstClock,
                                  each.traceBits});
    }
}

}  // namespace

void OverviewPageSink::absorb(OverviewPageSink& part)
{
    // The part's rows of bits come after this sink's in the merged bins.
    const auto bitsBefore = static_cast<std::int32_t>(bins_.traceRows);
    CaptureStatistics& counted = part.statistics_;
    // Each table's entries are renumbered. furtherExtendedCan is a single entry outside these
    // tables and is moved separately below.
    std::vector<IdentifierTable*> tables{&counted.standardCan, &counted.extendedCan, &counted.lin};
    for (IdentifierTable& table : counted.moreExtendedCan) {
        tables.push_back(&table);
    }
    for (IdentifierTable* table : tables) {
        for (IdentifierStatistics& each : table->entries) {
            moveTraceBits(each, bitsBefore);
        }
    }
    moveTraceBits(counted.furtherExtendedCan, bitsBefore);
    // Renumbering is done before merging, while the part's entries still hold row numbers of its
    // own bins.
    mergeStatistics(statistics_, counted);
    mergeBins(bins_, part.bins_);
}

TraceRows traceRows(const CaptureStatistics& statistics, std::size_t most)
{
    BusiestRows busiest{most, {}};
    // At most `most` rows are ever kept, so one reserve is enough.
    busiest.rows.shown.reserve(most);
    considerTable(busiest, statistics.standardCan, false, false);
    considerTable(busiest, statistics.extendedCan, false, true);
    for (const IdentifierTable& table : statistics.moreExtendedCan) {
        considerTable(busiest, table, false, true);
    }
    // The further identifiers share one row, which names none of them.
    const IdentifierStatistics& further = statistics.furtherExtendedCan;
    if (further.frames > 0) {
        // Kept only when it counted frames; identifier 0 stands in no table, and further marks the
        // row.
        busiest.consider(TraceRow{false, true, true, 0, further.frames, further.firstClock, further.traceBits});
    }
    considerTable(busiest, statistics.lin, true, false);
    // Heap order is arbitrary, so the kept rows are sorted into the order the trace shows.
    std::sort(busiest.rows.shown.begin(), busiest.rows.shown.end(), rowBefore);
    return std::move(busiest.rows);
}

std::string overviewPage(const OverviewFacts& facts)
{
    std::string html;
    // Room for the largest pages at once: growing would copy them, and pages not written into cost nothing.
    html.reserve(1024 * 1024);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=1400\"><title>Capture overview</title><style>";
    html += kStyle;
    html += "</style></head><body><h1>Capture overview</h1>";
    appendFacts(html, facts);
    html += "<section id=\"load\"><h2>Load over time</h2><p class=\"note\">Each interval's bus bits (stuff bits "
            "included) over what the bit rate carries in it, as <code>--series</code> counts them.</p>";
    appendLoadCharts(html, facts);
    html += "</section>";
    appendMarks(html, *facts.bins);
    appendTrace(html, facts);
    appendStatistics(html, facts);
    // The one script: marks the page as loaded, so that a browser test sees that scripts ran without error.
    html += "<script>document.documentElement.setAttribute('data-loaded','yes');</script></body></html>\n";
    return html;
}

}  // namespace morvatix
