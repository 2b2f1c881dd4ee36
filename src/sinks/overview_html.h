// Text of the overview page: escaped names and the numbers as its charts and
// facts write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morvatix {

// `text` with & < > " ' written as character references.
void appendEscaped(std::string& html, std::string_view text);

// A name escaped, cut to `most` bytes at a character's start and then ended with an ellipsis.
void appendCutName(std::string& html, std::string_view name, std::size_t most);

void appendNumber(std::string& html, std::uint64_t value);

// A coordinate in pixels to a tenth.
void appendCoordinate(std::string& html, double value);

// A clock time (microseconds since midnight, in ticks of 100 µs) as the load series writes it.
void appendClock(std::string& html, std::uint64_t clock);

// Hundredths as a number with two decimals.
void appendHundredths(std::string& html, std::uint64_t hundredths);

// Microseconds as seconds with six decimals.
void appendSeconds(std::string& html, std::uint64_t microseconds);

}  // namespace morvatix
