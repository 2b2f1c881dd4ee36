// The days of the calendar, and where a day's clock times fall in the local
// zone: a record's clock is the wall-clock time it shows on its day.
#pragma once

#include "conversion/clock_table.h"
#include "platform/platform.h"

#include <optional>

namespace morvatix {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;
    unsigned day = 1;
};

// Days since 1970-01-01 of a date of the Gregorian calendar, and back.
std::int64_t daysOfDate(std::int64_t year, unsigned month, unsigned day);
CivilDate dateOfDays(std::int64_t days);

// The days a capture's records may be put on, as --date takes them: 1971 to 2999.
bool isDatableDay(std::int64_t days);

// The local zone's table of `day` (its date; the time fields are not read),
// from the clock's microseconds to instants in microseconds since 1970. A clock
// past 24 hours runs on into the next days. A wall time the change to summer
// time skips is read with the offset before the change (the instant the clock
// would show had it not jumped); one the change back repeats, as its first,
// summer, occurrence. None when the system's clock functions cannot say.
std::optional<ClockTable> dayClockTable(const LocalTime& day);

}  // namespace morvatix
