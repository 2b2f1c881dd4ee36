#include "frames/bus_bits.h"

#include <array>

namespace morvatix {

namespace {

// The bits of a frame's fields, most significant first: at most 1 + 11 + 1 +
// 1 + 18 + 5 + 4 + 512 of a CAN FD frame, and 15 CRC bits of a classic one.
struct BitStream {
    std::array<std::uint8_t, 560> bits{};
    std::size_t count = 0;

    void put(std::uint32_t value, unsigned width)
    {
        for (unsigned bit = width; bit-- > 0;) {
            bits[count++] = static_cast<std::uint8_t>((value >> bit) & 1);
        }
    }

    std::span<const std::uint8_t> view() const { return {bits.data(), count}; }
};

// CRC delimiter, ACK slot, ACK delimiter, end of frame, interframe space.
constexpr unsigned kFrameTailBits = 1 + 1 + 1 + 7 + 3;

}  // namespace

std::uint16_t canCrc15(std::span<const std::uint8_t> bits)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t bit : bits) {
        const bool feedback = (bit ^ (crc >> 14)) & 1;
        crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
        if (feedback) {
            crc ^= 0x4599;
        }
    }
    return crc;
}

unsigned stuffBitCount(std::span<const std::uint8_t> bits, bool stuffAfterLast)
{
    unsigned stuffed = 0;
    unsigned run = 0;
    std::uint8_t last = 2;  // no bit yet
    for (std::size_t index = 0; index < bits.size(); ++index) {
        run = bits[index] == last ? run + 1 : 1;
        last = bits[index];
        if (run == 5 && (stuffAfterLast || index + 1 < bits.size())) {
            ++stuffed;
            last ^= 1;  // the stuff bit is the complement, and the next run starts with it
            run = 1;
        }
    }
    return stuffed;
}

unsigned canBusBits(const CanFrame& frame)
{
    std::uint8_t payload[kMaxRecordDataBytes] = {};
    const unsigned bytes = isRemote(frame) ? 0 : busPayloadLength(frame);
    if (bytes > 0) {
        copyPayload(frame, payload);  // zeros past the recorded bytes: CAN FD's padding
    }
    const std::uint32_t identifier = frameIdentifier(frame);
    BitStream stream;
    stream.put(0, 1);  // start of frame
    if (isExtended(frame)) {
        stream.put(identifier >> 18, 11);
        stream.put(1, 1);  // substitute remote request
        stream.put(1, 1);  // identifier extension
        stream.put(identifier & 0x3FFFF, 18);
    } else {
        stream.put(identifier & 0x7FF, 11);
    }
    if (!isFd(frame)) {
        stream.put(isRemote(frame) ? 1 : 0, 1);
        if (isExtended(frame)) {
            stream.put(0, 2);  // r1, r0
        } else {
            stream.put(0, 2);  // identifier extension, r0
        }
        stream.put(lengthCodeOf(frame), 4);
        for (unsigned index = 0; index < bytes; ++index) {
            stream.put(payload[index], 8);
        }
        stream.put(canCrc15(stream.view()), 15);
        return static_cast<unsigned>(stream.count) + stuffBitCount(stream.view(), true) + kFrameTailBits;
    }
    if (isExtended(frame)) {
        stream.put(0, 1);  // remote request substitution
    } else {
        stream.put(0, 2);  // remote request substitution, identifier extension
    }
    stream.put(1, 1);  // FD format
    stream.put(0, 1);  // reserved
    stream.put(0, 2);  // bit rate switch, error state indicator
    stream.put(lengthCodeOf(frame), 4);
    for (unsigned index = 0; index < bytes; ++index) {
        stream.put(payload[index], 8);
    }
    const bool crc17 = bytes <= 16;
    const unsigned checkBits = 4 + (crc17 ? 17 : 21) + (crc17 ? 6 : 7);  // stuff count, CRC, fixed stuff bits
    return static_cast<unsigned>(stream.count) + stuffBitCount(stream.view(), false) + checkBits + kFrameTailBits;
}

unsigned linBusBits(const LinFrame& frame)
{
    const LinFindings& found = frame.findings;
    const unsigned bytes = 2 + dataBytesHeld(frame) + (found.checksumPresent ? 1 : 0);
    return 13 + 1 + 10 * bytes;
}

}  // namespace morvatix
