// What the programs print that many tests expect: the converter's banner and
// the lines that name the capture and its output.
#pragma once

#include <string>

namespace morvatix::testing {

inline const std::string kBanner = "[morvatix] Data text converter for KV-508TR    Version 1.00\n";

inline std::string names(const std::string& from, const std::string& to)
{
    return "  From: \"" + from + "\"\n  To  : \"" + to + "\"\n";
}

}  // namespace morvatix::testing
