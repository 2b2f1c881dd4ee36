// Many captures at once: each one converted beside itself, several at a time,
// with one console line per capture in the order they were given.
#pragma once

#include "cli/export_options.h"

#include <cstdio>

namespace morvatix {

// Returns the exit status: 0 when every capture converted, 2 when any failed, else 3 when any was salvaged.
int runBatch(const ExporterOptions& options, std::FILE* console);

}  // namespace morvatix
