/*
 * Parses the selection options (identifier lists, ports and time bounds) and turns a Selection
 * into the KeepTest used for one capture. Identifier ranges are sorted and joined so that a
 * look-up is one binary search. Clock-time bounds are resolved against the capture's first timed
 * clock into a window of clock microseconds. Each parser returns false or nullopt on bad text;
 * parseIdentifiers also names the part that failed.
 */
#include "conversion/selection.h"

#include "conversion/plain_text.h"

#include <algorithm>

namespace morvatix {

namespace {

// Identifiers have at most 29 bits.
constexpr std::uint32_t kLargestIdentifier = 0x1FFFFFFF;
constexpr std::uint64_t kMicrosecondsPerDay = 86'400'000'000;

// Hexadecimal with or without "0x", in any case.
bool parseHex(std::string text, std::uint32_t& value)
{
    // The prefix is stripped only when something follows it. A bare "0x" keeps its 'x' and then
    // fails as a non-hex digit.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 2);
    }
    // At most 8 digits, so value * 16 cannot overflow 32 bits. "20000000" parses, but the limit
    // check below refuses it.
    if (text.empty() || text.size() > 8) {
        return false;
    }
    value = 0;
    for (const char character : text) {
        // 16 marks a character that is not a hexadecimal digit.
        const unsigned digit = character >= '0' && character <= '9'   ? static_cast<unsigned>(character - '0')
                               : character >= 'a' && character <= 'f' ? static_cast<unsigned>(character - 'a' + 10)
                               : character >= 'A' && character <= 'F' ? static_cast<unsigned>(character - 'A' + 10)
                                                                      : 16u;
        if (digit > 15) {
            return false;
        }
        value = value * 16 + digit;
    }
    return value <= kLargestIdentifier;
}

// Up to six decimals after `dot` (nothing at all, or "." and digits), as microseconds.
bool parseFraction(const std::string& text, std::size_t dot, std::uint64_t& microseconds)
{
    microseconds = 0;
    // A dot at the end of the text means no fraction was given.
    if (dot == text.size()) {
        return true;
    }
    const std::size_t digits = text.size() - dot - 1;
    std::uint64_t value = 0;
    if (text[dot] != '.' || digits > 6 || !parseDecimal(text, dot + 1, digits, value)) {
        return false;
    }
    // Scales the digits to microseconds: ".5" has one digit, so 5 becomes 500000.
    for (std::size_t place = digits; place < 6; ++place) {
        value *= 10;
    }
    microseconds = value;
    return true;
}

// "H:MM", "HH:MM" or "HH:MM:SS" at the start of `text`: the parts of a clock
// time, where `fractionAt` is where a fraction of the seconds would start.
bool parseClockParts(const std::string& text, std::uint64_t& hours, std::uint64_t& minutes, std::uint64_t& seconds,
                     std::size_t& fractionAt)
{
    const std::size_t colon = text.find(':');
    // The hours take the one or two characters before the colon, and the minutes the two after it.
    if (colon == std::string::npos || colon == 0 || colon > 2 || !parseDecimal(text, 0, colon, hours) ||
        !parseDecimal(text, colon + 1, 2, minutes)) {
        return false;
    }
    seconds = 0;
    // The position right after the minutes, where ":SS" or a fraction would start.
    fractionAt = colon + 3;
    if (fractionAt < text.size()) {
        // Only seconds take a fraction: "13:07.5" is no clock time.
        if (text[fractionAt] != ':' || !parseDecimal(text, fractionAt + 1, 2, seconds)) {
            return false;
        }
        fractionAt += 3;
    }
    return hours <= 23 && minutes <= 59 && seconds <= 59;
}

// A clock time on the capture's first day, or on the next when it is more than
// twelve hours before the first record (a time after midnight in a recording
// that started before it).
std::uint64_t clockOf(const TimeBound& bound, std::uint64_t firstClock)
{
    if (bound.afterFirstRecord) {
        return firstClock + bound.microseconds;
    }
    // Midnight of the first clock's day plus the time of day. Example: with the first record at
    // 23:30, a bound of 00:15 lands 23h15m before it. That is more than half a day, so the bound
    // moves to the next day. With the first record at 14:00, a bound of 13:00 stays on the same
    // day.
    std::uint64_t clock = firstClock / kMicrosecondsPerDay * kMicrosecondsPerDay + bound.microseconds;
    if (clock + kMicrosecondsPerDay / 2 < firstClock) {
        clock += kMicrosecondsPerDay;
    }
    return clock;
}

// Calls take(part) for each part of a list separated by commas, until one is refused.
template <typename Take>
bool eachPart(const std::string& text, Take take)
{
    std::size_t start = 0;
    // `<=` also passes an empty last part to `take`, so an empty text or a trailing comma is seen,
    // and refused by parseHex.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (!take(text.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool parseIdentifiers(const std::string& text, std::vector<IdentifierRange>& ranges, std::string& problem)
{
    // On failure, `ranges` keeps the parts accepted before the bad one.
    ranges.clear();
    return eachPart(text, [&](const std::string& part) {
        const std::size_t dash = part.find('-');
        IdentifierRange range;
        // A lone identifier is a range of one: the comma expression sets `last` to `first`. A
        // range whose first identifier is above its last is refused.
        const bool parsed = dash == std::string::npos
                                ? parseHex(part, range.first) && (range.last = range.first, true)
                                : parseHex(part.substr(0, dash), range.first) &&
                                      parseHex(part.substr(dash + 1), range.last) && range.first <= range.last;
        if (!parsed) {
            problem = part;
            return false;
        }
        ranges.push_back(range);
        return true;
    });
}

bool parsePorts(const std::string& text, Selection& selection)
{
    // Only the ports named stay on. `portsGiven` is set even when the text is then refused.
    selection.canPort = false;
    selection.linPort = false;
    selection.portsGiven = true;
    return eachPart(lowerCaseAscii(text), [&](const std::string& port) {
        (port == "can" ? selection.canPort : selection.linPort) = true;
        return port == "can" || port == "lin";
    });
}

std::optional<TimeBound> parseTimeBound(const std::string& text)
{
    TimeBound bound;
    std::uint64_t fraction = 0;
    if (!text.empty() && text[0] == '+') {
        const std::size_t dot = text.find('.');
        const std::size_t wholeEnd = dot == std::string::npos ? text.size() : dot;
        std::uint64_t seconds = 0;
        // At most 9 digits of seconds, so seconds * 1'000'000 cannot overflow.
        if (wholeEnd - 1 > 9 || !parseDecimal(text, 1, wholeEnd - 1, seconds) ||
            !parseFraction(text, wholeEnd, fraction)) {
            return std::nullopt;
        }
        bound.afterFirstRecord = true;
        bound.microseconds = seconds * 1'000'000 + fraction;
        return bound;
    }
    std::uint64_t hours = 0;
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::size_t fractionAt = 0;
    if (!parseClockParts(text, hours, minutes, seconds, fractionAt) || !parseFraction(text, fractionAt, fraction)) {
        return std::nullopt;
    }
    // Example: "13:07:05.123" gives 47225 seconds and 123000 microseconds, which makes
    // 47225123000.
    bound.microseconds = ((hours * 60 + minutes) * 60 + seconds) * 1'000'000 + fraction;
    return bound;
}

ClockWindow clockWindow(const Selection& selection, std::uint64_t firstClock)
{
    ClockWindow window;
    // A bound not given leaves the window open at 0 or UINT64_MAX.
    if (selection.from) {
        window.from = clockOf(*selection.from, firstClock);
    }
    if (selection.until) {
        // Inclusive and exact: "until 13:07:05" keeps 13:07:05.000000 and nothing after it.
        window.until = clockOf(*selection.until, firstClock);
    }
    return window;
}

std::vector<IdentifierRange> joinedRanges(std::vector<IdentifierRange> ranges)
{
    // Sorted by first identifier, so a range can only join the one just before it.
    std::sort(ranges.begin(), ranges.end(),
              [](const IdentifierRange& a, const IdentifierRange& b) { return a.first < b.first; });
    std::vector<IdentifierRange> joined;
    for (const IdentifierRange& range : ranges) {
        // Identifiers have 29 bits: last + 1 cannot wrap.
        if (!joined.empty() && range.first <= joined.back().last + 1) {
            joined.back().last = std::max(joined.back().last, range.last);
        } else {
            joined.push_back(range);
        }
    }
    return joined;
}

KeepTest keepTest(const Selection& selection, std::uint64_t firstClock)
{
    KeepTest test;
    // When nothing is selected, keeps() returns true at once and skips the checks below.
    test.selecting = selects(selection);
    test.portsGiven = selection.portsGiven;
    test.canPort = selection.canPort;
    test.linPort = selection.linPort;
    test.identifiers = joinedRanges(selection.identifiers);
    test.timed = selection.from || selection.until;
    test.window = clockWindow(selection, firstClock);
    return test;
}

}  // namespace morvatix
