#include "frames/bus_bits.h"

#include <array>

namespace morvatix {

namespace {

// A frame's bits packed most significant first, eight to a byte: the stuffing
// and the CRC are then worked out a byte at a time (the statistics' hot path).
struct PackedBits {
    std::uint8_t bytes[80] = {};
    std::size_t count = 0;   // bits
    std::uint64_t pending = 0;
    unsigned pendingBits = 0;

    void put(std::uint32_t value, unsigned width)
    {
        pending = (pending << width) | (value & ((std::uint64_t{1} << width) - 1));
        pendingBits += width;
        count += width;
        while (pendingBits >= 8) {
            pendingBits -= 8;
            bytes[(count - pendingBits) / 8 - 1] = static_cast<std::uint8_t>(pending >> pendingBits);
        }
    }

    // The last, partial byte in place, its bits at the top.
    void close()
    {
        if (pendingBits > 0) {
            bytes[count / 8] = static_cast<std::uint8_t>(pending << (8 - pendingBits));
        }
    }

    unsigned bit(std::size_t index) const { return (bytes[index / 8] >> (7 - index % 8)) & 1; }
};

// CRC delimiter, ACK slot, ACK delimiter, end of frame, interframe space.
constexpr unsigned kFrameTailBits = 1 + 1 + 1 + 7 + 3;

constexpr std::uint16_t kCrcPolynomial = 0x4599;

// The register after eight bits fed into one whose top eight bits were `index`.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (unsigned index = 0; index < 256; ++index) {
        unsigned crc = index << 7;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x4000) != 0 ? ((crc << 1) ^ kCrcPolynomial) : (crc << 1);
        }
        table[index] = static_cast<std::uint16_t>(crc & 0x7FFF);
    }
    return table;
}();

// The state between bits: the last bit and how many equal bits end there (0 before the first bit).
constexpr unsigned stuffState(unsigned last, unsigned run)
{
    return last * 5 + run;
}

struct StuffStep {
    std::uint8_t stuffed;
    std::uint8_t state;
};

// A byte's eight bits from each state: the stuff bits they take and the state after them.
constexpr std::array<std::array<StuffStep, 256>, 10> kStuffTable = [] {
    std::array<std::array<StuffStep, 256>, 10> table{};
    for (unsigned state = 0; state < 10; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            unsigned last = state / 5;
            unsigned run = state % 5;
            unsigned stuffed = 0;
            for (int bit = 7; bit >= 0; --bit) {
                const unsigned value = (byte >> bit) & 1;
                run = run > 0 && value == last ? run + 1 : 1;
                last = value;
                if (run == 5) {
                    ++stuffed;
                    last ^= 1;
                    run = 1;
                }
            }
            table[state][byte] = StuffStep{static_cast<std::uint8_t>(stuffed),
                                           static_cast<std::uint8_t>(stuffState(last, run))};
        }
    }
    return table;
}();

// The CRC-15 of the first `count` bits.
std::uint16_t packedCrc(const PackedBits& bits, std::size_t count)
{
    unsigned crc = 0;
    std::size_t index = 0;
    for (; index + 8 <= count; index += 8) {
        crc = ((crc << 8) ^ kCrcTable[((crc >> 7) ^ bits.bytes[index / 8]) & 0xFF]) & 0x7FFF;
    }
    for (; index < count; ++index) {
        const bool feedback = ((bits.bit(index) ^ (crc >> 14)) & 1) != 0;
        crc = (crc << 1) & 0x7FFF;
        crc ^= feedback ? kCrcPolynomial : 0;
    }
    return static_cast<std::uint16_t>(crc);
}

// As stuffBitCount, on packed bits.
unsigned packedStuffBits(const PackedBits& bits, bool stuffAfterLast)
{
    // Whole bytes by the table, up to the byte before the last bit; the rest bit by bit.
    const std::size_t tableBytes = bits.count == 0 ? 0 : (bits.count - 1) / 8;
    unsigned stuffed = 0;
    unsigned state = stuffState(0, 0);
    for (std::size_t index = 0; index < tableBytes; ++index) {
        const StuffStep step = kStuffTable[state][bits.bytes[index]];
        stuffed += step.stuffed;
        state = step.state;
    }
    unsigned last = state / 5;
    unsigned run = state % 5;
    for (std::size_t index = 8 * tableBytes; index < bits.count; ++index) {
        const unsigned value = bits.bit(index);
        run = run > 0 && value == last ? run + 1 : 1;
        last = value;
        if (run == 5 && (stuffAfterLast || index + 1 < bits.count)) {
            ++stuffed;
            last ^= 1;
            run = 1;
        }
    }
    return stuffed;
}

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
    PackedBits stream;
    stream.put(0, 1);  // start of frame
    if (isExtended(frame)) {
        stream.put(identifier >> 18, 11);
        stream.put(3, 2);  // substitute remote request, identifier extension
        stream.put(identifier & 0x3FFFF, 18);
    } else {
        stream.put(identifier & 0x7FF, 11);
    }
    if (!isFd(frame)) {
        // Remote request, then identifier extension and r0 (standard) or r1 and r0 (extended): all dominant.
        stream.put(isRemote(frame) ? 4 : 0, 3);
        stream.put(lengthCodeOf(frame), 4);
        for (unsigned index = 0; index < bytes; ++index) {
            stream.put(payload[index], 8);
        }
        stream.close();
        const std::size_t covered = stream.count;
        stream.put(packedCrc(stream, covered), 15);
        stream.close();
        return static_cast<unsigned>(stream.count) + packedStuffBits(stream, true) + kFrameTailBits;
    }
    // Remote request substitution (and, standard, identifier extension), FD format, reserved, bit rate
    // switch, error state indicator.
    if (isExtended(frame)) {
        stream.put(0b01000, 5);
    } else {
        stream.put(0b001000, 6);
    }
    stream.put(lengthCodeOf(frame), 4);
    for (unsigned index = 0; index < bytes; ++index) {
        stream.put(payload[index], 8);
    }
    stream.close();
    const bool crc17 = bytes <= 16;
    const unsigned checkBits = 4 + (crc17 ? 17 : 21) + (crc17 ? 6 : 7);  // stuff count, CRC, fixed stuff bits
    return static_cast<unsigned>(stream.count) + packedStuffBits(stream, false) + checkBits + kFrameTailBits;
}

unsigned linBusBits(const LinFrame& frame)
{
    const LinFindings& found = frame.findings;
    const unsigned bytes = 2 + dataBytesHeld(frame) + (found.checksumPresent ? 1 : 0);
    return 13 + 1 + 10 * bytes;
}

}  // namespace morvatix
