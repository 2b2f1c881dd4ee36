#include "conversion/day_clock.h"

#include <algorithm>

namespace morvatix {

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// The longest a clock counts: 2^32 units of 100 µs, a little under five days.
constexpr std::int64_t kClockSpanSeconds = (std::int64_t{1} << 32) / 10'000 + 1;
// Every zone lies within this of UTC (the local mean times of old too), so the
// instants of a day's clock times lie within it of their wall times.
constexpr std::int64_t kZoneReach = 16 * 3600;
// The zone's offset is looked at this often; no zone changes it twice within.
constexpr std::int64_t kScanStep = 3600;

// The local zone's offset from UTC at an instant, in seconds.
std::optional<std::int64_t> zoneOffsetAt(std::int64_t instant)
{
    const LocalTime local = localTimeAt(instant);
    if (local.month < 1 || local.month > 12 || local.day < 1) {
        return std::nullopt;  // the clock functions could not say
    }
    const std::int64_t wall = daysOfDate(local.year, local.month, local.day) * kSecondsPerDay +
                              std::int64_t{local.hour} * 3600 + std::int64_t{local.minute} * 60 + local.second;
    return wall - instant;
}

}  // namespace

std::int64_t daysOfDate(std::int64_t year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468;
}

CivilDate dateOfDays(std::int64_t days)
{
    days += 719'468;
    const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const std::int64_t dayOfEra = days - era * 146'097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    CivilDate date;
    date.day = static_cast<unsigned>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
    date.month = static_cast<unsigned>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
    date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
    return date;
}

bool isDatableDay(std::int64_t days)
{
    return days >= daysOfDate(1971, 1, 1) && days <= daysOfDate(2999, 12, 31);
}

std::optional<ClockTable> dayClockTable(const LocalTime& day)
{
    // The day's midnight as though the zone were UTC: a wall time less the offset in force is its instant.
    const std::int64_t midnight = daysOfDate(day.year, day.month, day.day) * kSecondsPerDay;
    std::int64_t at = midnight - kZoneReach;
    const std::int64_t end = midnight + kClockSpanSeconds + kZoneReach;
    std::optional<std::int64_t> current = zoneOffsetAt(at);
    if (!current) {
        return std::nullopt;
    }
    std::int64_t offsetAtMidnight = *current;
    ClockTable table;
    while (at < end) {
        const std::int64_t next = std::min(at + kScanStep, end);
        const std::optional<std::int64_t> later = zoneOffsetAt(next);
        if (!later) {
            return std::nullopt;
        }
        if (*later == *current) {
            at = next;
            continue;
        }
        // The first second of the new offset.
        std::int64_t low = at;
        std::int64_t high = next;
        while (high - low > 1) {
            const std::int64_t middle = low + (high - low) / 2;
            const std::optional<std::int64_t> offset = zoneOffsetAt(middle);
            if (!offset) {
                return std::nullopt;
            }
            (*offset == *current ? low : high) = middle;
        }
        const std::optional<std::int64_t> after = high == next ? later : zoneOffsetAt(high);
        if (!after) {
            return std::nullopt;
        }
        // Wall times before the later of the change's two readings keep the old offset: the skipped hour
        // as though the clock had not jumped, the repeated one as its first occurrence.
        const std::int64_t changeClock = high + std::max(*current, *after) - midnight;
        if (changeClock <= 0) {
            offsetAtMidnight = *after;
        } else if (changeClock < kClockSpanSeconds) {
            if (table.changeCount == kMaxClockChanges) {
                return std::nullopt;
            }
            table.changes[table.changeCount++] = ClockChange{
                static_cast<std::uint64_t>(changeClock * kMicrosecondsPerSecond),
                (midnight - *after) * kMicrosecondsPerSecond};
        }
        current = after;
        at = high;
    }
    table.offset = (midnight - offsetAtMidnight) * kMicrosecondsPerSecond;
    if (table.changeCount > 0) {
        table.firstChange = table.changes[0].clock;
    }
    return table;
}

}  // namespace morvatix
