// The bits frames take on their bus: stuffing rules on bit runs worked by
// hand, and whole frames whose bit streams were laid out and stuffed by hand
// or with a separate bit-by-bit model of the frame formats.
#include "frames/bus_bits.h"

#include "capture_writer.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvatix::testing {
namespace {

TEST(BusBits, StuffBitsFollowFiveEqualBits)
{
    struct Case {
        std::vector<std::uint8_t> bits;
        unsigned classic;  // a run of five at the end still stuffed
        unsigned fd;       // not stuffed: the fixed stuff bit takes its place
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, 0},
        {{0, 0, 0, 0, 0}, 1, 0},
        {{0, 0, 0, 0, 0, 0}, 1, 1},
        // The stuff bit (1) starts the next run: four more ones make five.
        {{0, 0, 0, 0, 0, 1, 1, 1, 1}, 2, 1},
        {{0, 0, 0, 0, 0, 1, 1, 1, 1, 0}, 2, 2},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 2, 1},
        {{1, 0, 1, 0, 1, 0, 1, 0}, 0, 0},
        {{1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1}, 0, 0},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(stuffBitCount(each.bits, true), each.classic) << each.bits.size();
        EXPECT_EQ(stuffBitCount(each.bits, false), each.fd) << each.bits.size();
    }
}

TEST(BusBits, CrcOfKnownBits)
{
    // All zeros leave the register at zero; a single one at the end is the polynomial itself.
    EXPECT_EQ(canCrc15(std::vector<std::uint8_t>(19, 0)), 0);
    EXPECT_EQ(canCrc15(std::vector<std::uint8_t>{1}), 0x4599);
    // 1 then 0: the polynomial shifted once, past bit 14, reduced by it again.
    EXPECT_EQ(canCrc15(std::vector<std::uint8_t>{1, 0}), ((0x4599 << 1) & 0x7FFF) ^ 0x4599);
}

Bytes classicRecord(std::uint32_t identifier, bool extended, std::initializer_list<std::uint8_t> data,
                    std::uint32_t flags = 0)
{
    return recordBytes(withData(canSlot(0, identifier, extended, flags | static_cast<std::uint32_t>(data.size())),
                                data));
}

TEST(BusBits, WholeFrames)
{
    struct Case {
        const char* name;
        Bytes record;
        unsigned bits;
    };
    const Case cases[] = {
        // 34 zeros from start of frame to CRC (whose value is 0): a stuff bit after each five, six; 34 + 6 + 13.
        {"0x000, no data", classicRecord(0x000, false, {}), 53},
        {"0x7FF, no data", classicRecord(0x7FF, false, {}), 50},
        {"0x000, eight zeros", classicRecord(0x000, false, {0, 0, 0, 0, 0, 0, 0, 0}), 127},
        {"0x7FF, eight 0xFF", classicRecord(0x7FF, false, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 126},
        {"0x555, eight 0xAA", classicRecord(0x555, false, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}), 112},
        {"0x123, 11 to 88",
         classicRecord(0x123, false, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}), 112},
        {"0x100, 1 to 8", classicRecord(0x100, false, {1, 2, 3, 4, 5, 6, 7, 8}), 122},
        {"0x200, 1 to 4", classicRecord(0x200, false, {1, 2, 3, 4}), 86},
        {"extended 0x100, 9", classicRecord(0x100, true, {9}), 82},
        // A remote frame sends its length code and no data.
        {"remote 0x123, code 8", recordBytes(canSlot(0, 0x123, false, kRemote | 8)), 48},
        // CAN FD, 0x000 without data: 14 zeros, FD format 1, then 7 zeros: three stuff bits;
        // 22 + 3 + stuff count 4 + CRC-17 + 6 fixed stuff bits + 13.
        {"FD 0x000, no data", fdRecord(0, 0x000, false, 0, 0), 65},
        {"FD 0x100, 10 bytes padded to 12", fdRecord(0, 0x100, false, 9, 10), 173},
        {"FD 0x7E8, 64 bytes (CRC-21)", fdRecord(0, 0x7E8, false, 15, 64), 606},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(canBusBits(decodeCanFrame(MonitorRecord{each.record})), each.bits) << each.name;
    }
}

// The frame's bits one by one, stuffed and checked by the bit-at-a-time functions above.
unsigned bitByBit(std::uint32_t identifier, bool extended, bool fd, bool remote, unsigned code,
                  const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bits;
    auto put = [&bits](std::uint32_t value, unsigned width) {
        for (unsigned bit = width; bit-- > 0;) {
            bits.push_back(static_cast<std::uint8_t>((value >> bit) & 1));
        }
    };
    put(0, 1);
    if (extended) {
        put(identifier >> 18, 11);
        put(1, 1);
        put(1, 1);
        put(identifier & 0x3FFFF, 18);
    } else {
        put(identifier, 11);
    }
    if (fd) {
        put(0, extended ? 1 : 2);  // RRS (and IDE)
        put(1, 1);                 // FDF
        put(0, 3);                 // res, BRS, ESI
    } else {
        put(remote ? 1 : 0, 1);
        put(0, 2);
    }
    put(code, 4);
    for (const std::uint8_t byte : data) {
        put(byte, 8);
    }
    if (fd) {
        const unsigned check = data.size() <= 16 ? 4 + 17 + 6 : 4 + 21 + 7;
        return static_cast<unsigned>(bits.size()) + stuffBitCount(bits, false) + check + 13;
    }
    put(canCrc15(bits), 15);
    return static_cast<unsigned>(bits.size()) + stuffBitCount(bits, true) + 13;
}

// Frames of every kind with data that makes long runs and short ones: the byte-wise count equals the
// bit-by-bit one, also with the bits up to the data field kept from frame to frame of a few identifiers
// (kept when only the data changes, recounted when the format or length code does).
TEST(BusBits, ByteWiseCountEqualsBitByBit)
{
    CanHeaderBits kept[4];
    std::uint32_t random = 12345;
    auto next = [&random] {
        random = random * 1'103'515'245u + 12'345u;
        return random >> 8;
    };
    const std::uint8_t patterns[] = {0x00, 0xFF, 0xAA, 0xF0, 0x0F, 0x83};
    for (int index = 0; index < 3000; ++index) {
        const bool extended = (next() & 1) != 0;
        const bool fd = (next() & 3) == 0;
        const bool remote = !fd && (next() & 7) == 0;
        const std::uint32_t identifier = (index % 2 == 0 ? next() : index % 4) & (extended ? 0x1FFFFFFFu : 0x7FFu);
        const unsigned code = next() % (fd ? 16 : 9);
        const unsigned length = fd ? kFdLengthOfCode[code] : code;
        // Every third payload ends in one pattern repeated from some byte on (as CAN FD's padding ends in
        // zeros): stuffing then keeps its phase across many bytes.
        const unsigned filledFrom = index % 3 == 0 ? next() % (length + 1) : length;
        const std::uint8_t fill = patterns[next() % 6];
        std::vector<std::uint8_t> data;
        for (unsigned byte = 0; byte < length; ++byte) {
            if (byte >= filledFrom) {
                data.push_back(fill);
            } else {
                data.push_back((next() & 1) != 0 ? patterns[next() % 6] : static_cast<std::uint8_t>(next()));
            }
        }
        Bytes record;
        if (fd) {
            SlotFields slot = canSlot(0, identifier, extended, kFd | code);
            slot.dataLength = static_cast<std::uint8_t>(length);
            std::copy(data.begin(), data.begin() + std::min<std::size_t>(length, 8), slot.dataBytes.begin());
            record = recordBytes(slot, length > 8 ? Bytes(data.begin() + 8, data.end()) : Bytes{});
        } else {
            SlotFields slot = canSlot(0, identifier, extended, (remote ? kRemote : 0u) | code);
            slot.dataLength = static_cast<std::uint8_t>(remote ? 0 : length);
            std::copy(data.begin(), data.end(), slot.dataBytes.begin());
            record = recordBytes(slot);
        }
        const unsigned expected =
            bitByBit(identifier, extended, fd, remote, code, remote ? std::vector<std::uint8_t>{} : data);
        const CanFrame frame = decodeCanFrame(MonitorRecord{record});
        ASSERT_EQ(canBusBits(frame), expected) << index << " " << identifier << " fd " << fd << " code " << code;
        ASSERT_EQ(canBusBits(frame, kept[identifier % 4]), expected)
            << index << " kept, " << identifier << " fd " << fd << " code " << code;
    }
}

TEST(BusBits, LinFrames)
{
    SettingsValues values = sampleSettings();
    const CaptureSettings settings = decodedSettings(values);
    struct Case {
        const char* name;
        Bytes record;
        unsigned bits;
    };
    const Case cases[] = {
        // Break 13, delimiter 1, sync 10, identifier 10, two bytes and a checksum of 10.
        {"two bytes and a checksum",
         recordBytes(withData(linSlot(0, 0x50, 0x55, 0x5A, kLinHeader | kChecksumPresent), {0x12, 0x34})), 64},
        {"header only", recordBytes(linSlot(0, 0x50, 0x55, 0, kLinHeader)), 34},
        {"eight bytes, no checksum",
         recordBytes(withData(linSlot(0, 0x50, 0x55, 0, kLinHeader), {1, 2, 3, 4, 5, 6, 7, 8})), 114},
    };
    for (const Case& each : cases) {
        const LinFrame frame = decodeLinFrame(MonitorRecord{each.record}, LinLengthTable{&settings});
        EXPECT_EQ(linBusBits(frame), each.bits) << each.name;
    }
}

}  // namespace
}  // namespace morvatix::testing
