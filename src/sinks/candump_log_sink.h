// candump log of can-utils: "(seconds.microseconds) can0 ID#DATA".
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"

#include <cstddef>
#include <cstdint>

namespace morvatix {

// The seconds of the last line and their digits, written again while they stay the same.
struct CandumpSeconds {
    std::uint64_t seconds = 0;
    std::size_t length = 0;  // 0: none yet
    char text[20] = {};
};

class CandumpLogSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it (`seconds_` only saves work)

    CandumpLogSink(Output& output, const SinkContext&) : output_(output) {}

    bool begin() { return true; }
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    Output& output_;
    CandumpSeconds seconds_;
};

}  // namespace morvatix
