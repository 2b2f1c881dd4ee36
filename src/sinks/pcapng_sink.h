// pcapng for Wireshark with two interfaces: 0 the CAN port (SocketCAN), 1 the LIN port.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

namespace morvatix {

// The LIN link type's error bits of a frame's findings. The link type has no
// bit for a response of the wrong length; the framing bit carries it.
std::uint8_t linErrorBits(const LinFindings& found);

namespace lin_errors {
constexpr std::uint8_t noResponse = 0x01;
constexpr std::uint8_t framing = 0x02;
constexpr std::uint8_t parity = 0x04;
constexpr std::uint8_t checksum = 0x08;
constexpr std::uint8_t invalidId = 0x10;
}  // namespace lin_errors

class PcapngSink {
public:
    static constexpr Carried kCarried{.canFrames = true, .linFrames = true, .overruns = true};
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it

    PcapngSink(Output& output, const SinkContext&) : output_(output) {}

    bool begin();
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool linFrame(const LinFrame& frame, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    Output& output_;
};

}  // namespace morvatix
