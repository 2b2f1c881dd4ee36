// The signals table: one CSV row per decoded signal value, in capture order
// and, within a frame, in the description's order. Frames the descriptions
// do not know, LIN frames with findings and remote frames are counted, not decoded.
#pragma once

#include "frames/can_frame.h"
#include "frames/lin_frame.h"
#include "output/output.h"
#include "sinks/csv_row.h"
#include "sinks/sink_contract.h"

#include <span>

namespace morvatix {

class SignalsSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .linFrames = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;

    SignalsSink(Output& output, const SinkContext& context) : output_(output), context_(context) {}

    bool begin();
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool linFrame(const LinFrame& frame, std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    Output& output_;
    const SinkContext& context_;
};

// The signals table's columns, in order.
std::span<const ColumnDoc> signalColumns();

}  // namespace morvatix
