// The load over time: each port's frames and bus bits per interval of the
// clock, written as CSV beside the statistics (--series).
#pragma once

#include "capture/capture_settings.h"
#include "output/output.h"

#include <cstdint>
#include <string>
#include <vector>

namespace morvatix {

struct SeriesInterval {
    std::uint64_t frames = 0;
    std::uint64_t bits = 0;
};

// One port's intervals from the first that holds frames to the last, by their
// number (clock / interval), 16 bytes each: as many as the series has rows. A
// capture whose clock goes back fills earlier ones again.
struct PortSeries {
    std::uint64_t firstNumber = 0;
    std::vector<SeriesInterval> intervals;
};

struct LoadSeries {
    std::uint64_t interval = 0;  // microseconds, a whole number of the clock's 100 µs ticks; 0: no series
    PortSeries can;
    PortSeries lin;
};

// Counts frames (one, or those of an interval counted elsewhere) and their bits in the interval of `clock`.
void countInSeries(const LoadSeries& series, PortSeries& port, std::uint64_t clock, std::uint64_t bits,
                   std::uint64_t frames = 1);

// Adds the intervals of a port's part (counted apart) to `into`'s; `part` is left empty.
void mergeSeries(PortSeries& into, PortSeries& part);

// Calls visit(startClock, counted) for each of a port's intervals from its first
// with frames to its last, the empty ones between included; start clocks in
// microseconds since midnight.
template <typename Visit>
void eachInterval(const LoadSeries& series, const PortSeries& port, Visit visit)
{
    for (std::size_t index = 0; index < port.intervals.size(); ++index) {
        if (!visit((port.firstNumber + index) * series.interval, port.intervals[index])) {
            return;
        }
    }
}

// An interval's start as the series writes it: the clock to the millisecond,
// and its tenth of a millisecond too when the interval is not a whole number
// of milliseconds (starts would repeat otherwise).
void appendIntervalStart(std::string& text, std::uint64_t start, std::uint64_t interval);

// An interval's load: bits × 100 over (rate × interval), in hundredths of a
// percent rounded half up; the rate in tenths of a bit a second, above 0.
std::uint64_t loadHundredths(std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval);

// Header, then each port's rows (CAN first) from its first interval with frames
// to its last, the empty ones between included. Rates as the statistics take
// them: in tenths of a bit a second, 0 when not set.
bool writeLoadSeries(const LoadSeries& series, std::uint64_t canTenths, std::uint64_t linTenths, Output& output);

}  // namespace morvatix
