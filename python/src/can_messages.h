// The CAN frames and overruns of a capture as the candump log export has them,
// in arrays, for the python-can reader: what python-can's own reader of that
// export gives, without the text in between.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>
#include <vector>

namespace morvatix::python {

namespace message_flags {
constexpr std::uint8_t extended = 1;
constexpr std::uint8_t remote = 2;
constexpr std::uint8_t fd = 4;
constexpr std::uint8_t error = 8;  // an overrun, logged as an error frame
}  // namespace message_flags

struct CanMessages {
    std::vector<double> time;  // seconds, as the log's time stamp reads back
    std::vector<std::uint32_t> identifier;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint8_t> dlc;  // the log's: a remote frame's requested length, else the bytes logged
    std::vector<std::uint8_t> data;
    std::vector<std::uint64_t> ends;  // where each message's bytes end in `data`
};

class CanMessagesSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;

    CanMessagesSink(Output&, const SinkContext& context) : messages_(*static_cast<CanMessages*>(context.target)) {}

    bool begin() { return true; }
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    CanMessages& messages_;
};

}  // namespace morvatix::python
