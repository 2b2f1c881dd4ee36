// What one row of the records table is made from, and the rules every writer
// of that table shares (the CSV sink, and the Python package's columns): which
// rows have a time and inputs, and the names of kinds and checksums.
#pragma once

#include "capture/monitor_record.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>

namespace morvatix {

enum class RowKind { can, lin, input, overrun, unknown, cutShort };

// Every call site fills one kind, so that the columns' tests of it fold away.
struct RecordRow {
    RowKind kind;
    MonitorRecord record{};  // the record, or the head of the one cut short
    std::uint64_t time = 0;  // on the output's timeline
    const CanFrame* can = nullptr;
    const LinFrame* lin = nullptr;
    const std::uint8_t* payload = nullptr;  // CAN: the payload, copied once
    unsigned payloadLength = 0;
};

inline bool isTimedRow(const RecordRow& item)
{
    return item.kind == RowKind::can || item.kind == RowKind::lin || item.kind == RowKind::input ||
           (item.kind == RowKind::cutShort && isTimedKind(recordKind(item.record)));
}

// The inputs and state bits are those of whole timed records; an overrun's row shows none, as the report does.
inline bool hasInputs(const RecordRow& item)
{
    return item.kind == RowKind::can || item.kind == RowKind::lin || item.kind == RowKind::input;
}

inline const char* kindName(unsigned kind)
{
    return kind == kCanFrame ? "can" : kind == kLinFrame ? "lin" : kind == kInputRecord ? "input"
           : kind == kOverrunMark                         ? "overrun"
                                                          : "unknown";
}

inline const char* checksumTypeName(LinChecksumType type)
{
    switch (type) {
    case LinChecksumType::classic:
        return "classic";
    case LinChecksumType::enhanced:
        return "enhanced";
    case LinChecksumType::unknown:
        break;
    }
    return "unknown";
}

}  // namespace morvatix
