// A CAN or CAN FD frame as its record says it: identifier, flags and the whole
// payload across the record's continuation slots. The report and every export
// read their frame through these functions, so that the rules stand once.
// The frame is a view of its record: what a format does not ask for is never
// worked out (the report's hot path).
#pragma once

#include "capture/monitor_record.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace morvatix {

constexpr unsigned kContinuationDataBytes = 28;
constexpr unsigned kMaxRecordDataBytes = kHeadSlotDataBytes + 2 * kContinuationDataBytes;  // 64

struct CanFrame {
    MonitorRecord record;
    std::uint32_t flags = 0;
};

inline CanFrame decodeCanFrame(MonitorRecord record)
{
    return CanFrame{record, recordFlags(record)};
}

inline std::uint32_t frameIdentifier(const CanFrame& frame)
{
    return canIdentifier(frame.record);
}

inline bool isExtended(const CanFrame& frame)
{
    return (frame.flags & record_flags::extendedId) != 0;
}

inline bool isFd(const CanFrame& frame)
{
    return (frame.flags & record_flags::fdFrame) != 0;
}

// Classic frames only.
inline bool isRemote(const CanFrame& frame)
{
    return !isFd(frame) && (frame.flags & record_flags::remoteFrame) != 0;
}

inline unsigned lengthCodeOf(const CanFrame& frame)
{
    return frame.flags & record_flags::lengthCode;
}

// The length the report shows: the CAN FD length of the code, or the code itself.
inline unsigned shownLength(const CanFrame& frame)
{
    return isFd(frame) ? kFdLengthOfCode[lengthCodeOf(frame)] : lengthCodeOf(frame);
}

// The length a remote frame asks for, 0 to 8.
inline std::uint8_t requestedLength(const CanFrame& frame)
{
    return static_cast<std::uint8_t>(lengthCodeOf(frame) < 8 ? lengthCodeOf(frame) : 8);
}

// The payload's length: the record's data length, at most what its slots hold
// (64, or less for a record without its continuation slots, which only a test can make).
unsigned payloadLength(const CanFrame& frame);

// The CAN FD length a payload of `length` bytes is padded to.
unsigned paddedFdLength(unsigned length);

// The payload bytes a frame carries on a bus: up to 8 for a classic frame; for
// CAN FD the payload padded with zeros to the next CAN FD length.
inline unsigned busPayloadLength(const CanFrame& frame)
{
    // A classic record's head slot always holds the first eight bytes.
    return isFd(frame) ? paddedFdLength(payloadLength(frame)) : std::min(dataLength(frame.record), 8u);
}

// Copies a payload that goes past the head slot, or of a CAN FD frame; see copyPayload.
unsigned copyLongPayload(const CanFrame& frame, std::uint8_t (&out)[kMaxRecordDataBytes]);

// Copies the payload into `out`: eight bytes from the head slot, then 28 from
// each continuation slot after its first word; zeros follow it up to the eighth
// byte, and for CAN FD up to the 64th. Returns the payload's length.
inline unsigned copyPayload(const CanFrame& frame, std::uint8_t (&out)[kMaxRecordDataBytes])
{
    const unsigned length = dataLength(frame.record);
    if (length > kHeadSlotDataBytes || isFd(frame)) {
        return copyLongPayload(frame, out);
    }
    // A copy of a fixed size, the bytes past the length cleared: the exports' hot path.
    std::uint64_t head = 0;
    std::memcpy(&head, dataBytes(frame.record).data(), sizeof head);
    if (length < kHeadSlotDataBytes) {
        if constexpr (std::endian::native == std::endian::little) {
            head &= (std::uint64_t{1} << (8 * length)) - 1;
        } else {
            std::memset(reinterpret_cast<char*>(&head) + length, 0, kHeadSlotDataBytes - length);
        }
    }
    std::memcpy(out, &head, sizeof head);
    return length;
}

}  // namespace morvatix
