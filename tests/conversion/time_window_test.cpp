// Time bounds as people type them, and the window they make around a capture's
// first record: inclusive at the instant written, and a clock time more than
// twelve hours before the first record meaning the next day.
#include "conversion/selection.h"

#include <gtest/gtest.h>

namespace morvatix::testing {
namespace {

// All bounds and windows here are in microseconds.
constexpr std::uint64_t kSecond = 1'000'000;
constexpr std::uint64_t kHour = 3600 * kSecond;
constexpr std::uint64_t kDay = 24 * kHour;

TEST(TimeWindow, BoundsAsTyped)
{
    struct Case {
        const char* text;
        bool valid;
        bool afterFirstRecord;
        std::uint64_t microseconds;
    };
    // Hours may have one digit but not three; minutes and seconds need two digits and stop at 59,
    // hours at 23. A fraction needs seconds before it and at least one digit, and seven digits are
    // refused after either form. For example, 13:07:05 is 13 h plus 7 × 60 + 5 = 425 s, and ".1"
    // adds 100'000 µs.
    const Case cases[] = {
        {"13:07", true, false, 13 * kHour + 7 * 60 * kSecond},
        {"9:05", true, false, 9 * kHour + 5 * 60 * kSecond},
        {"13:07:05", true, false, 13 * kHour + 425 * kSecond},
        {"13:07:05.1", true, false, 13 * kHour + 425 * kSecond + 100'000},
        {"00:00:00.000001", true, false, 1},
        {"23:59:59.999999", true, false, kDay - 1},
        {"+12.5", true, true, 12'500'000},
        {"+0", true, true, 0},
        {"24:00", false, false, 0},
        {"13:60", false, false, 0},
        {"13:07:60", false, false, 0},
        {"13:7", false, false, 0},
        {"130:07", false, false, 0},
        {"13:07.5", false, false, 0},
        {"13:07:05.1234567", false, false, 0},
        {"13:07:05.", false, false, 0},
        {"13:07:05x", false, false, 0},
        {"+", false, false, 0},
        {"+1.2345678", false, false, 0},
        {"", false, false, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text);
        const std::optional<TimeBound> bound = parseTimeBound(each.text);
        // Presence is asserted before the fields are read, so an unexpected failure ends this case
        // rather than reading an empty optional.
        ASSERT_EQ(bound.has_value(), each.valid);
        if (bound) {
            EXPECT_EQ(bound->afterFirstRecord, each.afterFirstRecord);
            EXPECT_EQ(bound->microseconds, each.microseconds);
        }
    }
}

TEST(TimeWindow, WindowAroundTheFirstRecord)
{
    struct Case {
        const char* label;
        const char* from;   // null: none
        const char* until;  // null: none
        std::uint64_t firstClock;
        std::uint64_t windowFrom;
        std::uint64_t windowUntil;
    };
    // Most cases put the first record at 13:00.
    const std::uint64_t at13 = 13 * kHour;
    // A missing from gives 0 and a missing until gives UINT64_MAX. With the first record at 13:00,
    // "01:00" is exactly twelve hours earlier and stays on that day, while "00:59:59" is one
    // second more and moves to the next: kDay + kHour - kSecond. Relative bounds add to the first
    // clock: 13:00 plus 7 µs, then +1'500'000.
    const Case cases[] = {
        {"until is the instant written", nullptr, "13:03:26", at13, 0, at13 + 206 * kSecond},
        {"until with a fraction", nullptr, "00:00:00.03", 0, 0, 30'000},
        {"from and until the same instant", "13:00:01", "13:00:01", at13, at13 + kSecond, at13 + kSecond},
        {"seconds after the first record", "+1.5", "+2", at13 + 7, at13 + 7 + 1'500'000, at13 + 7 + 2 * kSecond},
        {"a time after midnight in a recording that started before it", nullptr, "00:10", 23 * kHour, 0,
         kDay + 10 * 60 * kSecond},
        {"exactly twelve hours before is still the same day", "01:00", nullptr, at13, kHour, UINT64_MAX},
        {"just over twelve hours before is the next day", "00:59:59", nullptr, at13, kDay + kHour - kSecond,
         UINT64_MAX},
        {"a clock already past midnight counts from its own day", "00:10", nullptr, kDay + 5 * kSecond,
         kDay + 10 * 60 * kSecond, UINT64_MAX},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        Selection selection;
        if (each.from != nullptr) {
            selection.from = parseTimeBound(each.from);
            ASSERT_TRUE(selection.from);
        }
        if (each.until != nullptr) {
            selection.until = parseTimeBound(each.until);
            ASSERT_TRUE(selection.until);
        }
        // The same window that the keep-test compares clocks against.
        const ClockWindow window = clockWindow(selection, each.firstClock);
        EXPECT_EQ(window.from, each.windowFrom);
        EXPECT_EQ(window.until, each.windowUntil);
    }
}

}  // namespace
}  // namespace morvatix::testing
