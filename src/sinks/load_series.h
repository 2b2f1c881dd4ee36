// The load over time: each port's frames and bus bits per interval of the
// clock, written as CSV beside the statistics (--series).
#pragma once

#include "capture/capture_settings.h"
#include "output/output.h"

#include <cstdint>
#include <map>

namespace morvatix {

struct SeriesInterval {
    std::uint64_t frames = 0;
    std::uint64_t bits = 0;
};

// One port's intervals that hold frames, by their number (clock / interval):
// a capture whose clock goes back fills earlier ones again.
struct PortSeries {
    std::map<std::uint64_t, SeriesInterval> intervals;
    std::uint64_t lastNumber = UINT64_MAX;  // the interval the last frame fell in,
    SeriesInterval* last = nullptr;         // looked up once for its run of frames
};

struct LoadSeries {
    std::uint64_t interval = 0;  // microseconds, a whole number of the clock's 100 µs ticks; 0: no series
    PortSeries can;
    PortSeries lin;
};

void countInSeries(const LoadSeries& series, PortSeries& port, std::uint64_t clock, unsigned bits);

// Calls visit(startClock, counted) for each of a port's intervals from its first
// with frames to its last, the empty ones between included; start clocks in
// microseconds since midnight.
template <typename Visit>
void eachInterval(const LoadSeries& series, const PortSeries& port, Visit visit)
{
    if (port.intervals.empty()) {
        return;
    }
    const std::uint64_t first = port.intervals.begin()->first;
    const std::uint64_t last = port.intervals.rbegin()->first;
    auto next = port.intervals.begin();
    for (std::uint64_t number = first; number <= last; ++number) {
        SeriesInterval counted;
        if (next != port.intervals.end() && next->first == number) {
            counted = next->second;
            ++next;
        }
        if (!visit(number * series.interval, counted)) {
            return;
        }
    }
}

// An interval's load: bits × 100 over (rate × interval), in hundredths of a
// percent rounded half up; the rate in tenths of a bit a second, above 0.
std::uint64_t loadHundredths(std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval);

// Header, then each port's rows (CAN first) from its first interval with frames
// to its last, the empty ones between included. Rates as the statistics take
// them: in tenths of a bit a second, 0 when not set.
bool writeLoadSeries(const LoadSeries& series, std::uint64_t canTenths, std::uint64_t linTenths, Output& output);

}  // namespace morvatix
