// One run of the exporter: its command line read, then one capture, a batch or statistics.
#pragma once

#include <cstdio>

namespace morvatix {

int runExporter(int argumentCount, const char* const* arguments, std::FILE* out, std::FILE* console);

}  // namespace morvatix
