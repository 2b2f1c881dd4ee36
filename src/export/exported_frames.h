// The CAN and LIN frames of a capture as the export formats need them: the
// whole payload from the record's slots, flags by name, and the record's time
// stamp (100 µs units from the capture day's midnight) in microseconds.
#pragma once

#include "capture/capture_settings.h"
#include "capture/monitor_record.h"
#include "capture/record_walk.h"

#include <cstdint>

namespace morvatix {

// The SocketCAN identifier flag of an error frame.
constexpr std::uint32_t kCanErrorFlag = 0x20000000;

struct ExportedCanFrame {
    std::uint64_t microseconds = 0;
    std::uint32_t identifier = 0;  // for an error frame, its SocketCAN error class bits
    bool extended = false;
    bool remote = false;  // classic frames only
    bool fd = false;
    bool error = false;             // an error frame: the analyzer lost records here
    std::uint8_t remoteLength = 0;  // the length a remote frame asks for, 0 to 8
    std::uint8_t length = 0;        // payload bytes: 0 to 8 classic, a CAN FD length up to 64
    std::uint8_t data[kMaxRecordDataBytes] = {};
};

enum class LinChecksumType : std::uint8_t { unknown, classic, enhanced };

struct ExportedLinFrame {
    std::uint64_t microseconds = 0;
    std::uint8_t protectedId = 0;  // 0 when the record has no identifier
    std::uint8_t checksum = 0;
    LinChecksumType checksumType = LinChecksumType::unknown;
    std::uint8_t errors = 0;  // the bits below
    std::uint8_t length = 0;  // 0 to 8
    std::uint8_t data[8] = {};
};

namespace lin_errors {
constexpr std::uint8_t noResponse = 0x01;
constexpr std::uint8_t framing = 0x02;
constexpr std::uint8_t parity = 0x04;
constexpr std::uint8_t checksum = 0x08;
constexpr std::uint8_t invalidId = 0x10;
}  // namespace lin_errors

ExportedCanFrame exportedCanFrame(MonitorRecord record);

// The SocketCAN error frame that stands for an overrun mark: a controller
// problem, receive buffer overflow.
ExportedCanFrame overrunErrorFrame(std::uint64_t microseconds);

// `lengths` gives the expected data length that a frame must match.
ExportedLinFrame exportedLinFrame(MonitorRecord record, LinLengthTable lengths);

// Which LIN checksum the byte is: classic (data only) or enhanced (with the
// protected identifier); unknown when it is neither or both.
LinChecksumType linChecksumType(std::uint8_t protectedId, const std::uint8_t* data, unsigned length,
                                std::uint8_t checksum);

}  // namespace morvatix
