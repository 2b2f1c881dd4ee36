#include "conversion/recording_day.h"

#include "conversion/day_clock.h"
#include "conversion/record_loop.h"

namespace morvatix {

namespace {

// A clock counts less than five days: the day sought lies within these days before the file's.
constexpr int kDaysLookedBack = 7;

}  // namespace

bool findLastClock(RecordWalk& walk, std::optional<std::uint64_t>& clock)
{
    clock.reset();
    const std::uint32_t slots = walk.slotArray.slotCount;
    std::uint32_t end = slots;
    while (end > 0 && !clock) {
        const std::uint32_t start = end > walk.bufferSlots ? end - walk.bufferSlots : 0;
        rewindRecordWalk(walk, start, end);
        const WalkEnd walked = walkRecords(walk, [&](MonitorRecord record) {
            if (isTimedKind(recordKind(record))) {
                clock = clockMicroseconds(record);
            }
            return true;
        });
        if (walked == WalkEnd::readFailed) {
            break;
        }
        // A record that starts here and goes on into the part already looked at comes after all others here
        // (at the capture's end it is cut short, and has no time to go by).
        if (walk.cutShort && end < slots) {
            const MonitorRecord head{std::span<const std::uint8_t>(walk.cutShortHead, kSlotSize)};
            if (isTimedKind(recordKind(head))) {
                clock = clockMicroseconds(head);
            }
        }
        end = start;
    }
    const bool readFailed = walk.readFailed;
    rewindRecordWalk(walk);
    return !readFailed && !walk.readFailed;
}

RecordingDay recordingDay(const std::string& inputPath, RecordWalk& walk)
{
    RecordingDay found;
    const std::optional<std::int64_t> written = fileModificationTime(inputPath);
    std::optional<std::uint64_t> last;
    if (!written || !findLastClock(walk, last)) {
        found.finding = DayFinding::cannotRead;
        return found;
    }
    found.fileTime = *written;
    found.timedRecord = last.has_value();
    // In whole seconds, as the file's time counts them.
    const std::uint64_t clock = last ? *last / kMicrosecondsPerSecond * kMicrosecondsPerSecond : 0;
    const std::int64_t writtenMicroseconds = *written * kMicrosecondsPerSecond;
    const LocalTime writtenLocal = localTimeAt(*written);
    found.finding = DayFinding::undatable;
    if (writtenLocal.month < 1 || writtenLocal.month > 12 || writtenLocal.day < 1) {
        return found;  // the clock functions cannot tell the file's local date
    }
    std::int64_t day = daysOfDate(writtenLocal.year, writtenLocal.month, writtenLocal.day);
    for (int looked = 0; looked < kDaysLookedBack && day >= daysOfDate(1971, 1, 1); ++looked, --day) {
        const CivilDate date = dateOfDays(day);
        LocalTime midnight;
        midnight.year = static_cast<std::uint16_t>(date.year);
        midnight.month = static_cast<std::uint16_t>(date.month);
        midnight.day = static_cast<std::uint16_t>(date.day);
        const std::optional<ClockTable> table = dayClockTable(midnight);
        if (!table) {
            return found;
        }
        if (tableTime(*table, clock) <= writtenMicroseconds) {
            if (isDatableDay(day)) {
                found.finding = DayFinding::found;
                found.clock = *table;
                found.day = midnight;
                found.lastClock = clock;
            }
            return found;
        }
    }
    return found;
}

}  // namespace morvatix
