#include "sinks/overview_page.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"
#include "signals/signal_set.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace morvatix {

namespace {

// The charts' frame, in pixels: labels left of the plot, which is as wide at 1400 px as a page allows.
constexpr unsigned kLeft = 170;
constexpr unsigned kPlotWidth = 1180;
constexpr unsigned kWidth = kLeft + kPlotWidth + 10;
constexpr unsigned kLoadHeight = 150;
constexpr unsigned kRowHeight = 12;
constexpr unsigned kAxisHeight = 22;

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
table.stats th{background:#eee;white-space:normal;overflow-wrap:anywhere;max-width:64px;vertical-align:bottom}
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

void appendNumber(std::string& html, std::uint64_t value)
{
    char digits[24];
    html.append(digits, writeUnsigned(digits, value));
}

// A coordinate in pixels to a tenth.
void appendCoordinate(std::string& html, double value)
{
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.1f", value);
    html.append(text, static_cast<std::size_t>(length));
}

// A clock time (microseconds since midnight, in ticks of 100 µs) as the load series writes it.
void appendClock(std::string& html, std::uint64_t clock)
{
    char text[32];
    LineBuffer line{text, 0};
    formatTimeStamp(static_cast<std::uint32_t>(clock / 100), line);
    html.append(text, line.length);
}

void appendHundredths(std::string& html, std::uint64_t hundredths)
{
    appendNumber(html, hundredths / 100);
    html.push_back('.');
    char digits[2];
    writeTwoDigits(digits, static_cast<unsigned>(hundredths % 100));
    html.append(digits, 2);
}

// Microseconds as seconds with six decimals.
void appendSeconds(std::string& html, std::uint64_t microseconds)
{
    appendNumber(html, microseconds / 1'000'000);
    char text[8];
    std::snprintf(text, sizeof text, ".%06u", static_cast<unsigned>(microseconds % 1'000'000));
    html.append(text);
}

// The bins the charts show, from the first placed to the last.
struct Span {
    std::size_t first = 0;  // slot
    std::size_t count = 0;
};

Span spanOf(const OverviewBins& bins)
{
    if (!bins.any) {
        return {};
    }
    return Span{static_cast<std::size_t>(bins.low - bins.base), static_cast<std::size_t>(bins.high - bins.low + 1)};
}

double xOf(const Span& span, double index)
{
    return kLeft + index * kPlotWidth / static_cast<double>(span.count);
}

// Five clock times under a chart whose plot ends at `y`.
void appendTimeAxis(std::string& html, const OverviewBins& bins, const Span& span, unsigned y)
{
    html += "<path class=\"axis\" d=\"M";
    appendNumber(html, kLeft);
    html.push_back(' ');
    appendNumber(html, y);
    html += "h";
    appendNumber(html, kPlotWidth);
    html += "\"/>";
    for (unsigned quarter = 0; quarter <= 4; ++quarter) {
        const std::size_t index = span.count * quarter / 4;
        html += "<text y=\"";
        appendNumber(html, y + 14);
        html += "\" x=\"";
        appendCoordinate(html, xOf(span, static_cast<double>(index)));
        html += quarter == 0 ? "\">" : quarter == 4 ? "\" text-anchor=\"end\">" : "\" text-anchor=\"middle\">";
        appendClock(html, (bins.low + index) * bins.width);
        html += "</text>";
    }
}

// A name escaped, cut to `most` bytes at a character's start and then ended with an ellipsis.
void appendCutName(std::string& html, std::string_view name, std::size_t most)
{
    if (name.size() <= most) {
        appendEscaped(html, name);
        return;
    }
    std::size_t end = most;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    appendEscaped(html, name.substr(0, end));
    html += "\xE2\x80\xA6";
}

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
    const std::uint64_t canTenths = canRateTenths(*facts.settings);
    const std::uint64_t linTenths = linRateTenths(*facts.settings);
    std::string rate = "not set";
    if (canTenths > 0) {
        rate = numberText(canTenths / 10) + " bit/s";
    }
    appendFact(html, "can_rate", "CAN bit rate", rate);
    rate = "not set";
    if (linTenths > 0) {
        rate = numberText(linTenths / 10) + "." + numberText(linTenths % 10) + " bit/s";
    }
    appendFact(html, "lin_rate", "LIN bit rate", rate);
    // The span: from the earliest frame or overrun to the latest, wherever they stand in the capture.
    const OverviewBins& bins = *facts.bins;
    if (bins.any) {
        std::string text;
        appendClock(text, bins.earliest);
        appendFact(html, "first", "Earliest", text);
        text.clear();
        appendClock(text, bins.latest);
        appendFact(html, "last", "Latest", text);
        text.clear();
        appendSeconds(text, bins.latest - bins.earliest);
        appendFact(html, "span_seconds", "Span (s)", text);
    }
    appendFact(html, "can_frames", "CAN frames", numberText(counts.canFrames));
    appendFact(html, "lin_frames", "LIN frames", numberText(counts.linFrames));
    appendFact(html, "overruns", "Overruns", numberText(counts.overruns));
    appendFact(html, "lin_findings", "LIN frames with findings", numberText(statistics.linPort.withFindings));
    appendFact(html, "input_records", "Input records", numberText(counts.inputRecords));
    appendFact(html, "unknown_records", "Records of unknown kind", numberText(counts.unknownRecords));
    appendFact(html, "cut_short", "Records cut short", numberText(counts.cutShort ? 1 : 0));
    appendFact(html, "not_selected", "Records not selected", numberText(counts.notSelected));
    appendFact(html, "identifiers", "Identifiers", numberText(facts.trace->rows.size()));
    std::string interval;
    appendSeconds(interval, facts.bins->width);
    appendFact(html, "interval_seconds", "Chart interval (s)", interval);
    html += "</table></section>";
}

// One port's load: a step line per interval from its first interval with frames to its last, as the load
// series visits them, and the intervals' numbers in data attributes as the series writes them.
void appendLoadChart(std::string& html, const OverviewBins& bins, const Span& span, const char* port,
                     const LoadSeries& series, const PortSeries& counted, std::uint64_t tenths)
{
    struct Shown {
        std::uint64_t start;  // clock
        SeriesInterval counted;
        std::uint64_t value;  // load in hundredths of a percent, or frames without a rate
    };
    std::vector<Shown> shown;
    eachInterval(series, counted, [&](std::uint64_t start, const SeriesInterval& each) {
        shown.push_back(Shown{start, each,
                              tenths > 0 ? loadHundredths(each.bits, tenths, series.interval) : each.frames});
        return true;
    });
    if (shown.empty()) {
        return;
    }
    std::uint64_t most = 0;
    for (const Shown& each : shown) {
        most = std::max(most, each.value);
    }
    // Loads up to a whole ten percent, at least ten; without a rate frames, up to the most in an interval.
    const std::uint64_t top = tenths > 0 ? std::max<std::uint64_t>(1000, (most + 999) / 1000 * 1000)
                                         : std::max<std::uint64_t>(1, most);
    html += "<h3>";
    html += port;
    html += tenths > 0 ? ": load (%) per interval</h3>" : ": frames per interval (no bit rate set)</h3>";
    html += "<svg class=\"load-chart\" data-port=\"";
    html += port;
    html += "\" data-interval-us=\"";
    appendNumber(html, series.interval);
    for (const char* attribute : {"start", "frames", "bits", "load"}) {
        html += "\" data-";
        html += attribute;
        html += "=\"";
        for (const Shown& each : shown) {
            if (&each != &shown.front()) {
                html.push_back(' ');
            }
            switch (attribute[0]) {
            case 's':
                appendClock(html, each.start);
                break;
            case 'f':
                appendNumber(html, each.counted.frames);
                break;
            case 'b':
                appendNumber(html, each.counted.bits);
                break;
            default:
                if (tenths > 0) {
                    appendHundredths(html, each.value);
                }
            }
        }
    }
    const unsigned height = kLoadHeight + 10 + kAxisHeight;
    html += "\" width=\"";
    appendNumber(html, kWidth);
    html += "\" height=\"";
    appendNumber(html, height);
    html += "\" viewBox=\"0 0 ";
    appendNumber(html, kWidth);
    html.push_back(' ');
    appendNumber(html, height);
    html += "\">";
    const unsigned bottom = 10 + kLoadHeight;
    for (unsigned quarter = 0; quarter <= 4; ++quarter) {
        const unsigned y = bottom - kLoadHeight * quarter / 4;
        html += "<path class=\"grid\" d=\"M";
        appendNumber(html, kLeft);
        html.push_back(' ');
        appendNumber(html, y);
        html += "h";
        appendNumber(html, kPlotWidth);
        html += "\"/><text text-anchor=\"end\" x=\"";
        appendNumber(html, kLeft - 4);
        html += "\" y=\"";
        appendNumber(html, y + 4);
        html += "\">";
        if (tenths > 0) {
            appendHundredths(html, top * quarter / 4);
            html += " %";
        } else {
            appendNumber(html, top * quarter / 4);
        }
        html += "</text>";
    }
    // Intervals placed by their number among the bins the charts share.
    const auto indexOf = [&](const Shown& each) { return static_cast<double>(each.start / bins.width - bins.low); };
    html += "<path class=\"load\" d=\"M";
    appendCoordinate(html, xOf(span, indexOf(shown.front())));
    html.push_back(' ');
    appendNumber(html, bottom);
    for (const Shown& each : shown) {
        html += "V";
        appendCoordinate(html, bottom - static_cast<double>(kLoadHeight) * static_cast<double>(each.value) /
                                           static_cast<double>(top));
        html += "H";
        appendCoordinate(html, xOf(span, indexOf(each) + 1));
    }
    html += "V";
    appendNumber(html, bottom);
    html += "Z\"/>";
    appendTimeAxis(html, bins, span, bottom);
    html += "</svg>";
}

void appendMarks(std::string& html, const OverviewBins& bins, const Span& span)
{
    html += "<section id=\"marks\"><h2>Overruns and LIN findings</h2>";
    const unsigned height = 2 * kRowHeight + 8 + kAxisHeight;
    html += "<svg class=\"marks\" width=\"";
    appendNumber(html, kWidth);
    html += "\" height=\"";
    appendNumber(html, height);
    html += "\">";
    const struct {
        const char* title;
        const char* kind;
        const std::vector<std::uint64_t>* counts;
    } rows[] = {{"overruns", "overrun", &bins.overruns}, {"LIN findings", "finding", &bins.linFindings}};
    const double binWidth = std::max(2.0, static_cast<double>(kPlotWidth) / static_cast<double>(std::max<std::size_t>(span.count, 1)));
    for (unsigned row = 0; row < 2; ++row) {
        const unsigned y = 4 + row * kRowHeight;
        html += "<text text-anchor=\"end\" x=\"";
        appendNumber(html, kLeft - 4);
        html += "\" y=\"";
        appendNumber(html, y + 10);
        html += "\">";
        html += rows[row].title;
        html += "</text>";
        for (std::size_t index = 0; index < span.count; ++index) {
            const std::uint64_t count = (*rows[row].counts)[span.first + index];
            if (count == 0) {
                continue;
            }
            html += "<rect class=\"";
            html += rows[row].kind;
            html += "\" data-count=\"";
            appendNumber(html, count);
            html += "\" x=\"";
            appendCoordinate(html, xOf(span, static_cast<double>(index)));
            html += "\" y=\"";
            appendNumber(html, y + 1);
            html += "\" width=\"";
            appendCoordinate(html, binWidth);
            html += "\" height=\"";
            appendNumber(html, kRowHeight - 2);
            html += "\"/>";
        }
    }
    if (span.count > 0) {
        appendTimeAxis(html, bins, span, 4 + 2 * kRowHeight + 2);
    }
    html += "</svg></section>";
}



void appendIdentifier(std::string& html, const TraceRow& row)
{
    if (row.further) {
        html += "further";
        return;
    }
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", row.lin ? 2 : row.extended ? 8 : 3, row.identifier);
    html += text;
}

void appendTrace(std::string& html, const OverviewFacts& facts, const Span& span)
{
    const TraceRows& trace = *facts.trace;
    const OverviewBins& bins = *facts.bins;
    std::vector<std::size_t> order(trace.rows.size());
    std::iota(order.begin(), order.end(), 0);
    const std::size_t shown = std::min(order.size(), kMostTraceRows);
    // The busiest, then in the statistics' order: CAN standard, extended, further, then LIN.
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shown), order.end(),
                      [&](std::size_t first, std::size_t second) {
                          return trace.rows[first].frames != trace.rows[second].frames
                                     ? trace.rows[first].frames > trace.rows[second].frames
                                     : first < second;
                      });
    order.resize(shown);
    const auto rank = [](const TraceRow& row) { return row.lin ? 3 : row.further ? 2 : row.extended ? 1 : 0; };
    std::sort(order.begin(), order.end(), [&](std::size_t first, std::size_t second) {
        const TraceRow& one = trace.rows[first];
        const TraceRow& other = trace.rows[second];
        return rank(one) != rank(other) ? rank(one) < rank(other) : one.identifier < other.identifier;
    });
    html += "<section id=\"trace\"><h2>Identifiers over time</h2><p class=\"note\">A mark in each interval that "
            "holds a frame of the identifier.";
    if (trace.rows.size() > shown) {
        html += " The ";
        appendNumber(html, shown);
        html += " busiest identifiers; <span data-left-out=\"";
        appendNumber(html, trace.rows.size() - shown);
        html += "\">";
        appendNumber(html, trace.rows.size() - shown);
        html += "</span> more are left out.";
    }
    html += "</p>";
    if (shown == 0 || span.count == 0) {
        html += "</section>";
        return;
    }
    const unsigned plotHeight = static_cast<unsigned>(shown) * kRowHeight;
    html += "<svg class=\"trace-chart\" width=\"";
    appendNumber(html, kWidth);
    html += "\" height=\"";
    appendNumber(html, plotHeight + kAxisHeight);
    html += "\">";
    for (std::size_t place = 0; place < shown; ++place) {
        const TraceRow& row = trace.rows[order[place]];
        html += "<text text-anchor=\"end\" x=\"";
        appendNumber(html, kLeft - 4);
        html += "\" y=\"";
        appendNumber(html, place * kRowHeight + 10);
        html += "\">";
        html += row.lin ? "lin " : "can ";
        appendIdentifier(html, row);
        if (facts.signals != nullptr && !row.further) {
            const CompiledMessage* message =
                findMessage(facts.signals->compiled, row.lin ? Bus::lin : Bus::can, row.identifier, row.extended);
            if (message != nullptr) {
                html.push_back(' ');
                appendCutName(html, message->message->name, kMostLabelBytes);
            }
        }
        html += "</text>";
    }
    // Bins across, rows down: each row's runs of marked bins as one path.
    html += "<svg x=\"";
    appendNumber(html, kLeft);
    html += "\" y=\"0\" width=\"";
    appendNumber(html, kPlotWidth);
    html += "\" height=\"";
    appendNumber(html, plotHeight);
    html += "\" viewBox=\"0 0 ";
    appendNumber(html, span.count);
    html.push_back(' ');
    appendNumber(html, shown);
    html += "\" preserveAspectRatio=\"none\">";
    for (std::size_t place = 0; place < shown; ++place) {
        const TraceRow& row = trace.rows[order[place]];
        html += "<path class=\"trace\" data-port=\"";
        html += row.lin ? "lin" : "can";
        html += "\" data-identifier=\"";
        appendIdentifier(html, row);
        html += "\" data-frames=\"";
        appendNumber(html, row.frames);
        html += "\" d=\"";
        std::size_t index = 0;
        while (index < span.count) {
            if (!traceHas(bins, order[place], span.first + index)) {
                ++index;
                continue;
            }
            std::size_t end = index + 1;
            while (end < span.count && traceHas(bins, order[place], span.first + end)) {
                ++end;
            }
            html += "M";
            appendNumber(html, index);
            html.push_back(' ');
            appendNumber(html, place);
            html += ".5h";
            appendNumber(html, end - index);
            index = end;
        }
        html += "\"/>";
    }
    html += "</svg>";
    appendTimeAxis(html, bins, span, plotHeight);
    html += "</svg></section>";
}

void appendStatistics(std::string& html, const OverviewFacts& facts)
{
    html += "<section id=\"statistics\"><h2>Statistics</h2><p class=\"note\">As <code>--stats</code> writes them "
            "(columns in docs/columns.md); missing and late frames and frames with findings are marked.";
    const std::size_t noteAt = html.size();
    html += "</p><div class=\"wide\"><table class=\"stats\">";
    std::size_t identifierColumn = 0;
    std::size_t messageColumn = SIZE_MAX;
    std::vector<bool> marked;
    std::size_t rows = 0;
    std::size_t identifierRows = 0;
    statisticsRows(*facts.statistics, *facts.counts, *facts.settings, facts.signals,
                   [&](std::span<const std::string_view> values) {
                       if (rows++ == 0) {
                           html += "<thead><tr>";
                           marked.assign(values.size(), false);
                           for (std::size_t column = 0; column < values.size(); ++column) {
                               const std::string_view title = values[column];
                               identifierColumn = title == "identifier" ? column : identifierColumn;
                               messageColumn = title == "message" ? column : messageColumn;
                               marked[column] = title == "missing" || title == "late" ||
                                                title == "frames_with_findings";
                               html += "<th>";
                               appendEscaped(html, title);
                               html += "</th>";
                           }
                           html += "</tr></thead><tbody>";
                           return true;
                       }
                       const bool summary = values[identifierColumn] == "all";
                       if (!summary && identifierRows++ >= kMostTableRows) {
                           return true;
                       }
                       html += summary ? "<tr class=\"all\">" : "<tr>";
                       for (std::size_t column = 0; column < values.size(); ++column) {
                           const std::string_view value = values[column];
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
                   });
    html += "</tbody></table></div></section>";
    if (identifierRows > kMostTableRows) {
        std::string note = " The first ";
        appendNumber(note, kMostTableRows);
        note += " of <span data-table-rows=\"";
        appendNumber(note, identifierRows);
        note += "\">";
        appendNumber(note, identifierRows);
        note += "</span> identifier rows; <code>morvatix-export --stats CAPTURE FILE.csv</code> writes them all.";
        html.insert(noteAt, note);
    }
}

}  // namespace

void appendEscaped(std::string& html, std::string_view text)
{
    for (const char character : text) {
        switch (character) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html.push_back(character);
        }
    }
}

std::size_t canTraceRow(TraceRows& trace, OverviewBins& bins, CaptureStatistics& statistics, const CanFrame& frame)
{
    const std::uint32_t identifier = frameIdentifier(frame);
    std::int32_t* row = nullptr;
    bool further = false;
    if (!isExtended(frame) && identifier < trace.standard.size()) {
        row = &trace.standard[identifier];
    } else {
        // The statistics counted the frame already: its entry exists, unless it counts among the further ones.
        IdentifierTable& table = isExtended(frame) ? statistics.extendedCan : statistics.standardCan;
        const IdentifierStatistics* entry =
            identifierEntry(table, identifier, isExtended(frame) ? kMostExtendedIdentifiers : SIZE_MAX);
        if (entry == nullptr) {
            row = &trace.further;
            further = true;
        } else {
            const std::size_t index = static_cast<std::size_t>(entry - table.entries.data());
            if (index >= trace.extended.size()) {
                trace.extended.resize(index + 1, -1);
            }
            row = &trace.extended[index];
        }
    }
    if (*row < 0) {
        *row = static_cast<std::int32_t>(addTraceRow(bins));
        trace.rows.push_back(TraceRow{false, isExtended(frame), further, identifier, 0});
    }
    ++trace.rows[static_cast<std::size_t>(*row)].frames;
    return static_cast<std::size_t>(*row);
}

std::size_t linTraceRow(TraceRows& trace, OverviewBins& bins, std::uint8_t identifier)
{
    std::int32_t& row = trace.lin[identifier & 0x3F];
    if (row < 0) {
        row = static_cast<std::int32_t>(addTraceRow(bins));
        trace.rows.push_back(TraceRow{true, false, false, static_cast<std::uint32_t>(identifier & 0x3F), 0});
    }
    ++trace.rows[static_cast<std::size_t>(row)].frames;
    return static_cast<std::size_t>(row);
}

std::string overviewPage(const OverviewFacts& facts)
{
    std::string html;
    html.reserve(256 * 1024);
    html += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            "<meta name=\"viewport\" content=\"width=1400\"><title>Capture overview</title><style>";
    html += kStyle;
    html += "</style></head><body><h1>Capture overview</h1>";
    appendFacts(html, facts);
    const Span span = spanOf(*facts.bins);
    html += "<section id=\"load\"><h2>Load over time</h2><p class=\"note\">Each interval's bus bits (stuff bits "
            "included) over what the bit rate carries in it, as <code>--series</code> counts them.</p>";
    if (span.count > 0) {
        const LoadSeries series = seriesOfBins(*facts.bins);
        appendLoadChart(html, *facts.bins, span, "can", series, series.can, canRateTenths(*facts.settings));
        appendLoadChart(html, *facts.bins, span, "lin", series, series.lin, linRateTenths(*facts.settings));
    }
    html += "</section>";
    appendMarks(html, *facts.bins, span);
    appendTrace(html, facts, span);
    appendStatistics(html, facts);
    // The one script: marks the page as loaded, so that a browser test sees that scripts ran without error.
    html += "<script>document.documentElement.setAttribute('data-loaded','yes');</script></body></html>\n";
    return html;
}

}  // namespace morvatix
