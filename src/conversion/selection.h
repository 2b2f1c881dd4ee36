// Which records an export keeps: by identifier, by port, and by time. A record
// left out is counted, never written; a record kept is written exactly as it
// would be without a selection (times keep their origin).
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvatix {

struct IdentifierRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

// A bound of a time window: a clock time as the report shows it (13:07:05.123,
// which means that time on the capture's first day, or on the next day when
// that is more than twelve hours before the first record), or seconds after the
// first record (+12.5).
struct TimeBound {
    bool afterFirstRecord = false;
    std::uint64_t microseconds = 0;  // of the clock time since midnight, or after the first record
};

struct Selection {
    std::vector<IdentifierRange> identifiers;  // empty: any
    bool canPort = true;
    bool linPort = true;
    bool portsGiven = false;
    std::optional<TimeBound> from;
    std::optional<TimeBound> until;
};

inline bool selects(const Selection& selection)
{
    return !selection.identifiers.empty() || selection.portsGiven || selection.from || selection.until;
}

// "100-1FF,0x7E8": hexadecimal identifiers and ranges up to 1FFFFFFF, with or
// without "0x", in any case. False when
// the text is not one; `problem` then names the part that is wrong.
bool parseIdentifiers(const std::string& text, std::vector<IdentifierRange>& ranges, std::string& problem);

// "can", "lin", "can,lin", in any case.
bool parsePorts(const std::string& text, Selection& selection);

// "13:07", "13:07:05" or "13:07:05.123" (up to six decimals), or
// seconds after the first record ("+12.5").
std::optional<TimeBound> parseTimeBound(const std::string& text);

// The window in the clock's microseconds for a capture whose first timed
// record's clock is `firstClock`: records at `from` up to and at `until` are kept.
struct ClockWindow {
    std::uint64_t from = 0;
    std::uint64_t until = UINT64_MAX;
};

ClockWindow clockWindow(const Selection& selection, std::uint64_t firstClock);

// The port a record belongs to for a selection; overruns are the CAN port's.
enum class RecordPort { none, can, lin };

// A selection made ready for the records of one capture: the identifiers
// sorted and joined into ranges that neither overlap nor touch, so that a
// record's look-up takes a binary search however many were given.
struct KeepTest {
    bool selecting = false;
    bool portsGiven = false;
    bool canPort = true;
    bool linPort = true;
    std::vector<IdentifierRange> identifiers;  // ascending and apart; empty: any
    bool timed = false;
    ClockWindow window;
};

KeepTest keepTest(const Selection& selection, std::uint64_t firstClock);

// The ranges covering the same identifiers, ascending, with no two that overlap or touch.
std::vector<IdentifierRange> joinedRanges(std::vector<IdentifierRange> ranges);

// Whether a record of `port`, with this identifier (null: none) and clock (null: none), is kept.
inline bool keeps(const KeepTest& test, RecordPort port, const std::uint32_t* identifier, const std::uint64_t* clock)
{
    if (!test.selecting) {
        return true;
    }
    if (test.portsGiven && !((port == RecordPort::can && test.canPort) || (port == RecordPort::lin && test.linPort))) {
        return false;
    }
    if (!test.identifiers.empty()) {
        if (identifier == nullptr) {
            return false;
        }
        // The first range that ends at or after the identifier is the only one that can hold it.
        const auto range = std::lower_bound(test.identifiers.begin(), test.identifiers.end(), *identifier,
                                            [](const IdentifierRange& each, std::uint32_t value) {
                                                return each.last < value;
                                            });
        if (range == test.identifiers.end() || range->first > *identifier) {
            return false;
        }
    }
    return !test.timed || (clock != nullptr && *clock >= test.window.from && *clock <= test.window.until);
}

}  // namespace morvatix
