// Small text rules shared by the options and the messages: numbers as people
// type them, names in any case, lists as people write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvatix {

// The `count` digits of `text` from `from` on; false when one is no digit or
// the text is shorter. At most 19 digits, so the value never overflows.
inline bool parseDecimal(const std::string& text, std::size_t from, std::size_t count, std::uint64_t& value)
{
    if (count == 0 || count > 19 || from > text.size() || count > text.size() - from) {
        return false;
    }
    value = 0;
    for (std::size_t index = from; index < from + count; ++index) {
        if (text[index] < '0' || text[index] > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(text[index] - '0');
    }
    return true;
}

// The text in lower case, ASCII letters only: names of ports and formats in any case.
inline std::string lowerCaseAscii(std::string text)
{
    for (char& character : text) {
        if (character >= 'A' && character <= 'Z') {
            character = static_cast<char>(character - 'A' + 'a');
        }
    }
    return text;
}

// "a", "a and b", "a, b and c" (with the given separators); "" for none.
inline std::string joinedList(const std::vector<std::string>& items, const char* separator = ", ",
                              const char* last = " and ")
{
    std::string text;
    for (std::size_t index = 0; index < items.size(); ++index) {
        text += index == 0 ? "" : index + 1 == items.size() ? last : separator;
        text += items[index];
    }
    return text;
}

}  // namespace morvatix
