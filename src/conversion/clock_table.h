// Where clock times fall: the microseconds added to a clock, which change at a
// few clocks. A day's table turns its clock times into instants (the offset
// changes where the zone's offset from UTC does); an output's timeline shifts
// that to its own start. Looking a clock up is a compare and an add while no
// change lies behind it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace morvatix {

constexpr std::int64_t kMicrosecondsPerSecond = 1'000'000;

// More changes than any zone makes in the five days a clock can count.
constexpr std::uint32_t kMaxClockChanges = 8;

struct ClockChange {
    std::uint64_t clock = 0;  // microseconds; the offset holds from this clock on
    std::int64_t offset = 0;
};

struct ClockTable {
    std::int64_t offset = 0;  // microseconds added to a clock before the first change
    std::uint64_t firstChange = std::numeric_limits<std::uint64_t>::max();  // its clock, or none
    std::uint32_t changeCount = 0;
    std::array<ClockChange, kMaxClockChanges> changes{};  // by clock
};

// A table that adds `offset` to every clock.
inline ClockTable constantTable(std::int64_t offset)
{
    ClockTable table;
    table.offset = offset;
    return table;
}

inline std::int64_t tableTime(const ClockTable& table, std::uint64_t clock)
{
    if (clock < table.firstChange) {
        return static_cast<std::int64_t>(clock) + table.offset;
    }
    std::uint32_t index = table.changeCount - 1;
    while (clock < table.changes[index].clock) {
        --index;
    }
    return static_cast<std::int64_t>(clock) + table.changes[index].offset;
}

// The table with `by` more added to every clock.
inline ClockTable shiftedTable(ClockTable table, std::int64_t by)
{
    table.offset += by;
    for (std::uint32_t index = 0; index < table.changeCount; ++index) {
        table.changes[index].offset += by;
    }
    return table;
}

}  // namespace morvatix
