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

// What each status means, for the help and the manual pages.
struct ExitStatusMeaning {
    int status;
    bool converter;  // morvatix ends with it; the exporter ends with every one
    const char* meaning;
};

constexpr ExitStatusMeaning kExitStatusMeanings[] = {
    {kExitSuccess, true, "success"},
    {kExitInputError, true, "a usage error, or no name of a capture could be formed"},
    {kExitConversionFailed, true, "a conversion failed (in a batch: any of them)"},
    {kExitSalvaged, false, "a capture cut short was salvaged with --salvage"},
    {kExitReaderGone, false, "standard output's reader went away (as shell tools end)"},
};

}  // namespace morvatix
