// The one meaning of time the exports share. The origin is the time of the
// first record a format writes (an overrun takes the time of the timed record
// before it, or of the first one after it); relative times and the ASC header
// start there. It is found before anything is written, so that every record
// is written in capture order.
#pragma once

#include "capture/record_walk.h"
#include "conversion/format.h"

namespace morvatix {

// The time written for a clock; a clock before the origin (a capture whose
// clock went back) is put at the origin, as no reader takes a negative time.
inline std::uint64_t placedTime(const Timeline& timeline, std::uint64_t clock)
{
    const std::int64_t time = tableTime(timeline.placement, clock);
    return time < 0 ? 0 : static_cast<std::uint64_t>(time);
}

// Walks the records up to the origin and back to the start. False when the capture could not be read.
bool makeTimeline(RecordWalk& walk, TimeRule rule, const Carried& carried, const FormatContext& context,
                  Timeline& timeline);

}  // namespace morvatix
