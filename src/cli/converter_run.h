// One run of the converter, from the banner to the exit status.
#pragma once

#include <cstdio>

namespace morvatix {

// `input` answers the prompt when no name is given; every message goes to
// `console`; only the help and version texts go to `out`.
int runConverter(int argumentCount, const char* const* arguments, std::FILE* input, std::FILE* out,
                 std::FILE* console);

}  // namespace morvatix
