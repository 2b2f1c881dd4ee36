// The descriptions an export decodes with: read once, compiled once, and the
// signals that --messages and --signals keep marked per decoding step.
#pragma once

#include "signals/compiled_database.h"
#include "signals/signal_database.h"

#include <string>
#include <vector>

namespace morvatix {

struct DescriptionFile {
    Bus bus = Bus::can;  // a DBC file describes CAN, an LDF file LIN
    std::string path;
};

struct SignalSet {
    SignalDatabase database;
    CompiledDatabase compiled;    // points into `database`: a set is never copied or moved once loaded
    std::vector<bool> kept;       // by step: whether --messages and --signals keep its signal
    // By step: the message's and the signal's names as CSV fields (quoted where they must be), made once.
    std::vector<std::string> messageFields;
    std::vector<std::string> signalFields;

    SignalSet() = default;
    SignalSet(const SignalSet&) = delete;
    SignalSet& operator=(const SignalSet&) = delete;
};

// `text` as a CSV field: in quotes, with each quote doubled, when it holds a comma, a quote or a line end.
std::string csvField(const std::string& text);

// Reads every file in order, compiles them and marks the signals the names
// keep (none given: all). False with `problem` (one line: FILE:LINE:COLUMN and
// what was expected, or the name no description has).
bool loadSignalSet(const std::vector<DescriptionFile>& files, const std::vector<std::string>& messageNames,
                   const std::vector<std::string>& signalNames, SignalSet& set, std::string& problem);

}  // namespace morvatix
