// One run of the converter, from the banner to the exit status.
#pragma once

#include <cstdio>

namespace morvatix {

constexpr int kExitSuccess = 0;
constexpr int kExitInputError = 1;
constexpr int kExitConversionFailed = 2;

// Both programs carry the converter's version.
constexpr char kProgramVersion[] = "1.00";

// `input` answers the prompt when no name is given; every message goes to
// `console`; only the help and version texts go to `out`.
int runConverter(int argumentCount, const char* const* arguments, std::FILE* input, std::FILE* out,
                 std::FILE* console);

}  // namespace morvatix
