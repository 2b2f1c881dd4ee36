// Vector ASC, hexadecimal, time stamps from the header's moment, CAN on channel 1.
#pragma once

#include "conversion/format.h"
#include "frames/can_frame.h"

namespace morvatix {

bool writeAscHeader(const LocalTime& start, unsigned milliseconds, Output& output);
bool writeAscFrame(const CanFrame& frame, std::uint64_t microseconds, Output& output);
bool writeAscErrorFrame(std::uint64_t microseconds, Output& output);
bool writeAscFooter(Output& output);

class VectorAscSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceHeader;

    VectorAscSink(Output& output, const FormatContext&, const Timeline& timeline)
        : output_(output), timeline_(timeline)
    {
    }

    bool begin() { return writeAscHeader(timeline_.headerDate, timeline_.headerMilliseconds, output_); }
    bool canFrame(const CanFrame& frame, std::uint64_t time) { return writeAscFrame(frame, time, output_); }
    bool overrun(std::uint64_t time) { return writeAscErrorFrame(time, output_); }
    bool finish(const RecordCounts&) { return writeAscFooter(output_); }

private:
    Output& output_;
    const Timeline& timeline_;
};

}  // namespace morvatix
