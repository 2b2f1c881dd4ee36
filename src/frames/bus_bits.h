// The bits a frame takes on its bus, stuff bits included: what bus load is
// made of. Classic CAN and CAN FD are counted bit by bit from the frame's own
// fields; LIN by its byte fields.
#pragma once

#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>
#include <span>

namespace morvatix {

// The CAN CRC-15 (x^15 + x^14 + x^10 + x^8 + x^7 + x^4 + x^3 + 1, starting at 0) of bits given one a byte.
std::uint16_t canCrc15(std::span<const std::uint8_t> bits);

// The stuff bits a transmitter inserts into `bits`: one after every five equal
// bits in a row, the stuff bit itself starting the next run. `stuffAfterLast`:
// whether a run of five that ends the bits still gets its stuff bit (classic
// CAN, whose stuffing ends after the CRC) or not (CAN FD, where the fixed stuff
// bit before the stuff count takes its place).
unsigned stuffBitCount(std::span<const std::uint8_t> bits, bool stuffAfterLast);

// Classic CAN: start of frame to CRC with their stuff bits, then CRC delimiter,
// ACK slot, ACK delimiter, 7 bits end of frame and 3 bits interframe space.
// CAN FD: start of frame to the data field with their stuff bits (bit rate
// switch and error state indicator taken as dominant: the records do not say
// them), the stuff count and CRC-17 (up to 16 bytes) or CRC-21 with their
// 6 or 7 fixed stuff bits, then the same 13 bits as classic CAN.
unsigned canBusBits(const CanFrame& frame);

// A frame's bits up to its length code, kept by a caller that counts many frames
// of one identifier: length code, data bytes and CRC are then all that is left.
struct CanHeaderBits {
    std::uint64_t key = UINT64_MAX;  // of the frame they were counted for; no frame has this one
    std::uint16_t crc = 0;
    std::uint8_t state = 0;
    std::uint8_t stuffed = 0;
    std::uint8_t bits = 0;
};

// As canBusBits, with `header` reused when the frame's identifier and format are
// those it was counted for, and recounted when not.
unsigned canBusBits(const CanFrame& frame, CanHeaderBits& header);

// LIN: break (13 bits), break delimiter (1), sync, protected identifier, each
// data byte held and the checksum when recorded, 10 bits a byte (start, 8, stop).
unsigned linBusBits(const LinFrame& frame);

}  // namespace morvatix
