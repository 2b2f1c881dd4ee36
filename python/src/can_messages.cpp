#include "can_messages.h"

namespace morvatix::python {

bool CanMessagesSink::canFrame(const CanFrame& frame, std::uint64_t time)
{
    CanMessages& messages = messages_;
    messages.time.push_back(static_cast<double>(time) / 1e6);
    messages.identifier.push_back(frameIdentifier(frame));
    const bool remote = isRemote(frame);
    messages.flags.push_back(static_cast<std::uint8_t>((isExtended(frame) ? message_flags::extended : 0) |
                                                       (remote ? message_flags::remote : 0) |
                                                       (isFd(frame) ? message_flags::fd : 0)));
    if (remote) {
        // The log carries no data for a remote frame, only the length it asks for.
        messages.dlc.push_back(requestedLength(frame));
    } else {
        // The bytes on the bus: a CAN FD payload padded to its length, a classic one at most eight.
        std::uint8_t payload[kMaxRecordDataBytes];  // copyPayload clears the bytes past the payload
        copyPayload(frame, payload);
        const unsigned bytes = busPayloadLength(frame);
        messages.data.insert(messages.data.end(), payload, payload + bytes);
        messages.dlc.push_back(static_cast<std::uint8_t>(bytes));
    }
    messages.ends.push_back(messages.data.size());
    return true;
}

bool CanMessagesSink::overrun(std::uint64_t time)
{
    CanMessages& messages = messages_;
    messages.time.push_back(static_cast<double>(time) / 1e6);
    messages.identifier.push_back(0);
    messages.flags.push_back(message_flags::error);
    messages.dlc.push_back(0);
    messages.ends.push_back(messages.data.size());
    return true;
}

}  // namespace morvatix::python
