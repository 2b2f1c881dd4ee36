/*
 * Works out a CAN or CAN FD record's payload across its head slot and continuation slots: how many
 * bytes it holds, the CAN FD length that payload pads to, and a flat copy of it for copyPayload's
 * long and CAN FD cases.
 */
#include "frames/can_frame.h"

#include <algorithm>
#include <cstring>

namespace morvatix {

unsigned payloadLength(const CanFrame& frame)
{
    // Three slots hold 8 + 2 × 28 = 64 bytes; a record with no slots holds none, whatever its data
    // length says.
    const std::size_t slots = frame.record.slots.size() / kSlotSize;
    const unsigned held = slots == 0 ? 0 : kHeadSlotDataBytes + kContinuationDataBytes * static_cast<unsigned>(slots - 1);
    return std::min({dataLength(frame.record), kMaxRecordDataBytes, held});
}

unsigned paddedFdLength(unsigned length)
{
    // A payload between two CAN FD lengths is padded to the next.
    for (const std::uint8_t fdLength : kFdLengthOfCode) {
        if (fdLength >= length) {
            return fdLength;
        }
    }
    return kMaxRecordDataBytes;
}

unsigned copyLongPayload(const CanFrame& frame, std::uint8_t (&out)[kMaxRecordDataBytes])
{
    const unsigned count = payloadLength(frame);
    // For CAN FD all 64 bytes are zeroed, so the padding up to the next CAN FD length reads as
    // zeros.
    std::memset(out, 0, isFd(frame) ? kMaxRecordDataBytes : kHeadSlotDataBytes);
    std::memcpy(out, dataBytes(frame.record).data(), std::min(count, kHeadSlotDataBytes));
    // Whole pieces of each continuation slot, in order.
    for (unsigned copied = kHeadSlotDataBytes, slot = 1; copied < count; copied += kContinuationDataBytes, ++slot) {
        // Each continuation slot's first four bytes are skipped; the 28 after them are data.
        const auto piece = frame.record.slots.subspan(kSlotSize * slot + 4, kContinuationDataBytes);
        std::memcpy(out + copied, piece.data(), std::min(count - copied, kContinuationDataBytes));
    }
    return count;
}

}  // namespace morvatix
