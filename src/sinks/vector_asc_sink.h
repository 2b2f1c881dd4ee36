// Vector ASC, hexadecimal, time stamps from the header's moment, CAN on channel 1.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"

namespace morvatix {

class VectorAscSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceHeader;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it

    VectorAscSink(Output& output, const SinkContext& context)
        : output_(output), context_(context)
    {
    }

    bool begin();
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool finish(const RecordCounts&);

private:
    Output& output_;
    const SinkContext& context_;
};

}  // namespace morvatix
