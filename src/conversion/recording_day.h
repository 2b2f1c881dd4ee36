// The day a recording started, told from its capture file's time (when it was
// last written): the latest day on which the clock time of the capture's last
// timed record falls no later than the file's time. A recording over midnight
// thus gets the day it started.
#pragma once

#include "capture/record_walk.h"
#include "conversion/clock_table.h"
#include "platform/platform.h"

#include <optional>
#include <string>

namespace morvatix {

enum class DayFinding {
    found,
    cannotRead,  // the capture, or its file's time
    undatable,   // the file's time gives no day from 1971 to 2999
};

struct RecordingDay {
    DayFinding finding = DayFinding::found;
    ClockTable clock;           // found: where the day's clock times fall
    bool timedRecord = true;    // false: the capture has none; the day is that of the file's time
    std::int64_t fileTime = 0;  // seconds since 1970
    LocalTime day;              // found: the day
    std::uint64_t lastClock = 0;  // the last timed record's clock in whole seconds, as microseconds
};

RecordingDay recordingDay(const std::string& inputPath, RecordWalk& walk);

// The clock (microseconds) of the capture's last timed record, looked for one
// buffer of slots at a time from the end back, past overruns and records of
// unknown kind; none when no record has a time. False when the capture could
// not be read. The walk is left at the first slot.
bool findLastClock(RecordWalk& walk, std::optional<std::uint64_t>& clock);

}  // namespace morvatix
