// candump log of can-utils: "(seconds.microseconds) can0 ID#DATA".
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"

namespace morvatix {

class CandumpLogSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it

    CandumpLogSink(Output& output, const SinkContext&) : output_(output) {}

    bool begin() { return true; }
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    Output& output_;
};

}  // namespace morvatix
