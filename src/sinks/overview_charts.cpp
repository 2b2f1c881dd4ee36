/*
 * Draws the overview page's SVG charts from the overview bins by appending markup to `html`: a
 * step chart of load (or frames) per port, a row of overrun and LIN-finding marks, and a grid of
 * which bins hold each traced identifier. Every chart computes the same Span from the bins (first
 * placed to last placed) and puts each bin at the same x through xOf, so one bin lines up
 * vertically across all charts. The load charts read a load series built from the bins by
 * seriesOfBins. The marks and the trace read bin slots directly.
 */
#include "sinks/overview_charts.h"

#include "sinks/overview_html.h"
#include "signals/signal_set.h"

#include <algorithm>
#include <cstdio>

namespace morvatix {

namespace {

// The charts' frame, in pixels: labels left of the plot, which is as wide at 1400 px as a page allows.
constexpr unsigned kLeft = 170;
constexpr unsigned kPlotWidth = 1180;
// 170 + 1180 + 10 = 1360 px, with the 10 px as a margin right of the plot.
constexpr unsigned kWidth = kLeft + kPlotWidth + 10;
constexpr unsigned kLoadHeight = 150;
constexpr unsigned kRowHeight = 12;
// Room under a plot for the axis line and its clock labels, which sit 14 px below it.
constexpr unsigned kAxisHeight = 22;

// The bins the charts show, from the first placed to the last.
struct Span {
    // The slot of bins.low, as an index into the bins' per-slot vectors.
    std::size_t first = 0;  // slot
    std::size_t count = 0;
};

// For example, base 100, low 103 and high 110 give first 3 and count 8. With no bin placed, the
// count stays 0 and every chart draws nothing or only its frame.
Span spanOf(const OverviewBins& bins)
{
    if (!bins.any) {
        return {};
    }
    return Span{static_cast<std::size_t>(bins.low - bins.base), static_cast<std::size_t>(bins.high - bins.low + 1)};
}

// Divides by span.count, so callers reach it only with a nonempty span. For a count of 8, index 2
// gives 170 + 2 × 1180 / 8 = 465, and index 8 gives the plot's right edge at 1350.
double xOf(const Span& span, double index)
{
    return kLeft + index * kPlotWidth / static_cast<double>(span.count);
}

// A line across the plot at `y`.
void appendPlotLine(std::string& html, const char* lineClass, unsigned y)
{
    html += "<path class=\"";
    html += lineClass;
    html += "\" d=\"M";
    appendNumber(html, kLeft);
    html.push_back(' ');
    appendNumber(html, y);
    html += "h";
    appendNumber(html, kPlotWidth);
    html += "\"/>";
}

// Five clock times under a chart whose plot ends at `y`.
void appendTimeAxis(std::string& html, const OverviewBins& bins, const Span& span, unsigned y)
{
    appendPlotLine(html, "axis", y);
    for (unsigned quarter = 0; quarter <= 4; ++quarter) {
        // With 10 bins the labels fall at indexes 0, 2, 5, 7 and 10. The last is the end of the
        // last bin, so its clock is (low + 10) × width.
        const std::size_t index = span.count * quarter / 4;
        html += "<text y=\"";
        appendNumber(html, y + 14);
        html += "\" x=\"";
        appendCoordinate(html, xOf(span, static_cast<double>(index)));
        // The first label is anchored at its start and the last at its end, so both stay inside
        // the plot's edges.
        html += quarter == 0 ? "\">" : quarter == 4 ? "\" text-anchor=\"end\">" : "\" text-anchor=\"middle\">";
        appendClock(html, (bins.low + index) * bins.width);
        html += "</text>";
    }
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
        // Each interval keeps its raw counts for the data attributes and one value for the chart's
        // height.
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
    // Each attribute holds one space-separated value per shown interval, in order. The attribute's
    // first letter selects the value written.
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
                appendIntervalStart(html, each.start, series.interval);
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
    // 150 + 10 + 22 = 182 px, with 10 px above the plot so the top grid label fits.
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
        // Quarters 0 to 4 give y = 160, 123, 85, 48 and 10, using integer division of 150 ×
        // quarter / 4.
        const unsigned y = bottom - kLoadHeight * quarter / 4;
        appendPlotLine(html, "grid", y);
        html += "<text text-anchor=\"end\" x=\"";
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
    // The path starts at the baseline under the first interval. For each interval it moves
    // vertically to that interval's value, then horizontally to the interval's right edge, and it
    // finally drops back to the baseline and closes. The empty intervals between are visited with
    // value 0, so the area falls to the baseline there.
    html += "<path class=\"load\" d=\"M";
    appendCoordinate(html, xOf(span, indexOf(shown.front())));
    html.push_back(' ');
    appendNumber(html, bottom);
    for (const Shown& each : shown) {
        html += "V";
        // A value equal to top reaches y = 10, the plot's top.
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

void marksOf(std::string& html, const OverviewBins& bins, const Span& span)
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
    // At least 2 px, so a single marked bin stays visible. With 2048 bins the width would
    // otherwise be 1180 / 2048 ≈ 0.58 px.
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
            // Span indexes are offsets from span.first, which is where the slots start.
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
        // The axis sits just under the two 12 px rows, at y = 4 + 24 + 2 = 30.
        appendTimeAxis(html, bins, span, 4 + 2 * kRowHeight + 2);
    }
    html += "</svg></section>";
}



void appendIdentifier(std::string& html, const TraceRow& row)
{
    // A further row carries no identifier of its own, so the word stands in both its label and its
    // data attribute.
    if (row.further) {
        html += "further";
        return;
    }
    char text[16];
    // The hex width depends on the bus and format: 2 digits for LIN, 8 for an extended CAN
    // identifier, 3 for a standard one.
    std::snprintf(text, sizeof text, "0x%0*X", row.lin ? 2 : row.extended ? 8 : 3, row.identifier);
    html += text;
}

void traceOf(std::string& html, const OverviewFacts& facts, const Span& span)
{
    const std::vector<TraceRow>& rows = facts.trace->shown;
    const OverviewBins& bins = *facts.bins;
    const std::size_t shown = rows.size();
    // The number of identifiers beyond the rows shown, counted by the trace's total.
    const std::size_t leftOut = facts.trace->total - shown;
    html += "<section id=\"trace\"><h2>Identifiers over time</h2><p class=\"note\">A mark in each interval that "
            "holds a frame of the identifier.";
    if (leftOut > 0) {
        html += " The ";
        appendNumber(html, shown);
        html += " busiest identifiers; <span data-left-out=\"";
        appendNumber(html, leftOut);
        html += "\">";
        appendNumber(html, leftOut);
        html += "</span> more are left out.";
    }
    html += "</p>";
    // With no rows or no placed bins, the section keeps only its note.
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
        const TraceRow& row = rows[place];
        html += "<text text-anchor=\"end\" x=\"";
        appendNumber(html, kLeft - 4);
        html += "\" y=\"";
        appendNumber(html, place * kRowHeight + 10);
        html += "\">";
        html += row.lin ? "lin " : "can ";
        appendIdentifier(html, row);
        // The message name is looked up only when signals are loaded, and never for the further
        // row.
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
        const TraceRow& row = rows[place];
        html += "<path class=\"trace\" data-port=\"";
        html += row.lin ? "lin" : "can";
        html += "\" data-identifier=\"";
        appendIdentifier(html, row);
        html += "\" data-frames=\"";
        appendNumber(html, row.frames);
        html += "\" d=\"";
        std::size_t index = 0;
        // Each run of consecutive marked bins becomes one horizontal segment at the row's middle
        // (place + 0.5). For example, marks in bins 3, 4, 5 and 9 of row 2 give "M3 2.5h3M9
        // 2.5h1".
        while (index < span.count) {
            if (!rowHas(row, bins, span.first + index)) {
                ++index;
                continue;
            }
            std::size_t end = index + 1;
            while (end < span.count && rowHas(row, bins, span.first + end)) {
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

}  // namespace

void appendLoadCharts(std::string& html, const OverviewFacts& facts)
{
    // Nothing is drawn when no clock time was placed.
    const Span span = spanOf(*facts.bins);
    if (span.count == 0) {
        return;
    }
    // The series is built once at the bins' width and serves both ports. The page's intervals
    // therefore show what the load series holds at that interval.
    const LoadSeries series = seriesOfBins(*facts.bins);
    appendLoadChart(html, *facts.bins, span, "can", series, series.can, canRateTenths(*facts.settings));
    appendLoadChart(html, *facts.bins, span, "lin", series, series.lin, linRateTenths(*facts.settings));
}

void appendMarks(std::string& html, const OverviewBins& bins)
{
    // The span is computed again from the bins, so the marks line up with the load and trace
    // charts.
    marksOf(html, bins, spanOf(bins));
}

void appendTrace(std::string& html, const OverviewFacts& facts)
{
    traceOf(html, facts, spanOf(*facts.bins));
}

}  // namespace morvatix
