// A LIN frame as decoded from its record, with what the analyzer and the
// settings say about it. The report shows the findings as its status letter,
// the pcapng export as the link type's error bits: both read them from here.
#pragma once

#include "capture/capture_settings.h"
#include "capture/monitor_record.h"

#include <cstdint>
#include <cstring>

namespace morvatix {

enum class LinChecksumType : std::uint8_t { unknown, classic, enhanced };

struct LinFindings {
    bool syncPresent = false;
    bool idPresent = false;
    bool checksumPresent = false;
    bool badSync = false;       // a sync byte is present and it is not 0x55
    bool noResponse = false;    // a whole header, then neither data nor checksum
    bool hasExpectedLength = false;  // the settings' length table applies (a whole header and the check on)
    std::int8_t expectedLength = 0;
    bool lengthMismatch = false;  // against the expected length, or no checksum after the data
    bool parityError = false;     // marked by the analyzer
    bool checksumError = false;   // marked by the analyzer
    bool errorFlag = false;       // the record's own error flag
};

struct LinFrame {
    MonitorRecord record;  // for the columns every record line shares
    std::uint32_t flags = 0;  // the record's flag word: the marks of the bytes among them
    std::uint8_t sync = 0;
    std::uint8_t protectedId = 0;  // as recorded; 0 when the record has no identifier
    std::uint8_t identifier = 0;   // bits 0-5 of the recorded byte; means something only with an identifier present
    std::uint8_t checksum = 0;
    std::uint8_t dataLength = 0;   // as recorded, up to 127
    std::uint8_t data[8] = {};     // the head slot's eight data bytes; the first dataBytesHeld() are the frame's
    LinFindings findings;
};

inline unsigned dataBytesHeld(const LinFrame& frame)
{
    return frame.dataLength < 8 ? frame.dataLength : 8u;
}

// `table`: the expected lengths, when the settings ask for the length check.
inline LinFrame decodeLinFrame(MonitorRecord record, LinLengthTable table)
{
    using namespace record_flags;
    LinFrame frame;
    frame.record = record;
    frame.flags = recordFlags(record);
    LinFindings& found = frame.findings;
    found.syncPresent = (frame.flags & syncPresent) != 0;
    found.idPresent = (frame.flags & idPresent) != 0;
    found.checksumPresent = (frame.flags & checksumPresent) != 0;
    frame.sync = linSyncByte(record);
    frame.protectedId = found.idPresent ? linProtectedId(record) : 0;
    frame.identifier = static_cast<std::uint8_t>(linFrameIdentifier(record));
    frame.checksum = found.checksumPresent ? linChecksum(record) : 0;
    frame.dataLength = static_cast<std::uint8_t>(dataLength(record));
    std::memcpy(frame.data, dataBytes(record).data(), sizeof frame.data);

    const bool headerComplete = found.syncPresent && found.idPresent;
    found.badSync = found.syncPresent && frame.sync != kLinSyncByte;
    found.noResponse = headerComplete && frame.dataLength == 0 && !found.checksumPresent;
    found.hasExpectedLength = headerComplete && table.settings != nullptr;
    if (found.hasExpectedLength) {
        found.expectedLength = linExpectedLength(*table.settings, frame.identifier);
        found.lengthMismatch = frame.dataLength != found.expectedLength || !found.checksumPresent;
    }
    found.parityError = (frame.flags & statusP) != 0;
    found.checksumError = (frame.flags & statusC) != 0;
    found.errorFlag = (frame.flags & errorFlag) != 0;
    return frame;
}

// Which LIN checksum the byte is: classic (data only) or enhanced (with the
// protected identifier); unknown when it is neither or both.
LinChecksumType linChecksumType(std::uint8_t protectedId, const std::uint8_t* data, unsigned length,
                                std::uint8_t checksum);

// The frame's checksum type, when its header and checksum are present; unknown otherwise.
inline LinChecksumType checksumTypeOf(const LinFrame& frame)
{
    if (!frame.findings.checksumPresent || !frame.findings.idPresent) {
        return LinChecksumType::unknown;
    }
    return linChecksumType(frame.protectedId, frame.data, dataBytesHeld(frame), frame.checksum);
}

}  // namespace morvatix
