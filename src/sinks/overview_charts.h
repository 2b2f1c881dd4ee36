// The overview page's charts, sharing one time axis: each port's load per
// interval, the marks of overruns and LIN findings, and the trace of the
// busiest identifiers.
#pragma once

#include "sinks/overview_page.h"

#include <string>

namespace morvatix {

void appendLoadCharts(std::string& html, const OverviewFacts& facts);
void appendMarks(std::string& html, const OverviewBins& bins);
void appendTrace(std::string& html, const OverviewFacts& facts);

}  // namespace morvatix
