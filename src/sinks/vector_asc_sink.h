// Vector ASC, hexadecimal, time stamps from the header's moment, CAN on channel 1.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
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

    VectorAscSink(Output& output, const SinkContext& context)
        : output_(output), context_(context)
    {
    }

    bool begin() { return writeAscHeader(context_.originDate, context_.originMilliseconds, output_); }
    bool canFrame(const CanFrame& frame, std::uint64_t time) { return writeAscFrame(frame, time, output_); }
    bool overrun(std::uint64_t time) { return writeAscErrorFrame(time, output_); }
    bool finish(const RecordCounts&) { return writeAscFooter(output_); }

private:
    Output& output_;
    const SinkContext& context_;
};

}  // namespace morvatix
