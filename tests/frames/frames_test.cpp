// Frames as decoded from their records: the payload across continuation
// slots, and the LIN checksum's type.
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include "capture_writer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morvatix::testing {
namespace {



TEST(CanFrame, PayloadComesFromTheContinuationSlots)
{
    const Bytes record = fdRecord(10, 0x7E8, false, 15, 64);
    const CanFrame frame = decodeCanFrame(MonitorRecord{record});
    std::uint8_t payload[kMaxRecordDataBytes];
    ASSERT_EQ(copyPayload(frame, payload), 64u);
    ASSERT_EQ(busPayloadLength(frame), 64u);
    for (unsigned index = 0; index < 64; ++index) {
        EXPECT_EQ(payload[index], index) << index;
    }

    // 10 bytes: not a CAN FD length, padded with zeros to 12.
    const Bytes shortRecord = fdRecord(0, 0x100, false, 9, 10);
    const CanFrame padded = decodeCanFrame(MonitorRecord{shortRecord});
    std::uint8_t paddedPayload[kMaxRecordDataBytes];
    std::memset(paddedPayload, 0xEE, sizeof paddedPayload);
    EXPECT_EQ(copyPayload(padded, paddedPayload), 10u);
    EXPECT_EQ(busPayloadLength(padded), 12u);
    EXPECT_EQ(paddedPayload[9], 9);
    EXPECT_EQ(paddedPayload[10], 0);
    EXPECT_EQ(paddedPayload[11], 0);
}

TEST(LinFrame, ChecksumType)
{
    struct Case {
        const char* label;
        std::uint8_t protectedId;
        Bytes data;
        std::uint8_t checksum;
        LinChecksumType type;
    };
    const Case cases[] = {
        {"classic", 0x50, {0x12, 0x34}, 0xB9, LinChecksumType::classic},
        {"enhanced", 0x50, {0x12, 0x34}, 0x69, LinChecksumType::enhanced},
        {"neither", 0x50, {0x12, 0x34}, 0x5A, LinChecksumType::unknown},
        // The carry goes round: 0xF0 + 0x20 = 0x110 -> 0x11.
        {"classic with carry", 0x80, {0xF0, 0x20}, 0xEE, LinChecksumType::classic},
        {"enhanced with carry", 0x80, {0xF0, 0x20}, 0x6E, LinChecksumType::enhanced},
        // Adding 0xFF with carry changes nothing, so both sums agree.
        {"both match", 0xFF, {0x01}, 0xFE, LinChecksumType::unknown},
        {"no data", 0x50, {}, 0xAF, LinChecksumType::enhanced},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        EXPECT_EQ(linChecksumType(each.protectedId, each.data.data(), static_cast<unsigned>(each.data.size()),
                                  each.checksum),
                  each.type);
    }
}

}  // namespace
}  // namespace morvatix::testing
