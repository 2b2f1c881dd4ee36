/*
 * Appends the overview page's text pieces straight onto a growing std::string: HTML-escaped text,
 * names cut at a UTF-8 character start, and numbers written as unsigned integers, one-decimal
 * coordinates, clock stamps, two-decimal hundredths and six-decimal seconds. Every function only
 * appends, so callers build the whole page in order in one buffer.
 */
#include "sinks/overview_html.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <charconv>
#include <cstdio>

namespace morvatix {

void appendEscaped(std::string& html, std::string_view text)
{
    for (const char character : text) {
        switch (character) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html.push_back(character);
        }
    }
}

void appendCutName(std::string& html, std::string_view name, std::size_t most)
{
    if (name.size() <= most) {
        appendEscaped(html, name);
        return;
    }
    std::size_t end = most;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a character: for
    // "aé" (61 C3 A9) and most 2, byte 2 is A9, so end becomes 1 and only "a" is written.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    appendEscaped(html, name.substr(0, end));
    // Reached only when bytes were cut off.
    html += "\xE2\x80\xA6";
}

void appendNumber(std::string& html, std::uint64_t value)
{
    char digits[24];
    html.append(digits, writeUnsigned(digits, value));
}

void appendCoordinate(std::string& html, double value)
{
    // As "%.1f" writes it, without the formatting machinery: a chart has thousands of coordinates. Room for
    // any double written so (309 digits, a sign and a decimal).
    char text[320];
    html.append(text, std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr);
}

void appendClock(std::string& html, std::uint64_t clock)
{
    char text[32];
    LineBuffer line{text, 0};
    // The clock is divided by 100 and narrowed to 32 bits before formatTimeStamp writes it into
    // the buffer.
    formatTimeStamp(static_cast<std::uint32_t>(clock / 100), line);
    html.append(text, line.length);
}

void appendHundredths(std::string& html, std::uint64_t hundredths)
{
    appendNumber(html, hundredths / 100);
    html.push_back('.');
    char digits[2];
    // Always two digits, so 1205 is written as 12.05 and 5 as 0.05.
    writeTwoDigits(digits, static_cast<unsigned>(hundredths % 100));
    html.append(digits, 2);
}

void appendSeconds(std::string& html, std::uint64_t microseconds)
{
    appendNumber(html, microseconds / 1'000'000);
    char text[8];
    // Zero-padded to six places: 2,000,050 µs gives "2" then ".000050".
    std::snprintf(text, sizeof text, ".%06u", static_cast<unsigned>(microseconds % 1'000'000));
    html.append(text);
}

}  // namespace morvatix
