// The exit statuses and the version both programs share.
#pragma once

namespace morvatix {

constexpr int kExitSuccess = 0;
constexpr int kExitInputError = 1;
constexpr int kExitConversionFailed = 2;
constexpr int kExitSalvaged = 3;  // the exporter converted what a capture cut short still held
// The reader of the exporter's standard output went away: the status of a shell
// tool that a closed pipe ended (128 + SIGPIPE), which the exporter ends with too.
constexpr int kExitReaderGone = 141;

constexpr char kProgramVersion[] = "1.00";

}  // namespace morvatix
