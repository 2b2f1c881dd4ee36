// The exporter's command line, read into plain values before anything runs.
#pragma once

#include "conversion/conversion.h"
#include "signals/signal_set.h"

#include <optional>
#include <string>
#include <vector>

namespace morvatix {

enum class ExporterAction { help, version, single, batch, statistics, usageError };

struct ExporterOptions {
    ExporterAction action = ExporterAction::usageError;
    std::string problem;  // for a usage error: what is wrong, one line
    ConversionRequest request;  // its format: of OUTPUT, or what --to names
    std::string capture;  // single and statistics: CAPTURE as given
    std::string output;   // single and statistics: OUTPUT, "-" for standard output
    std::vector<std::string> captures;  // batch
    unsigned jobs = 0;    // batch; 0: one per core
    std::vector<DescriptionFile> descriptions;  // --dbc and --ldf, in order
    std::vector<std::string> messageNames;      // --messages
    std::vector<std::string> signalNames;       // --signals
    // --series and --interval go into the request: its seriesPath and seriesInterval.
};

ExporterOptions readExporterOptions(int argumentCount, const char* const* arguments);

// "YYYY-MM-DD" of a real day from 1971 to 2999, which every clock library can place.
std::optional<LocalTime> parseDate(const std::string& text);

}  // namespace morvatix
