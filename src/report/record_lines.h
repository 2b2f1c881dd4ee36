// The line formatters: each builds one record's whole line in the LineBuffer.
#pragma once

#include "capture/monitor_record.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"
#include "output/line_buffer.h"

#include <cstddef>
#include <cstdint>

namespace morvatix {

// The 12-character "HH:MM:SS.mmm" of a time stamp in 100 µs units.
void formatTimeStamp(std::uint32_t timeStamp, LineBuffer& line);

// `count` bytes as two hexadecimal digits each, followed by an apostrophe where
// bit i of `marks` is set and a space otherwise. Returns the characters written.
std::size_t formatDataBytes(const std::uint8_t* bytes, unsigned count, std::uint32_t marks, LineBuffer& line);

// IN1 to IN4 and the five state characters.
void formatInputColumns(MonitorRecord record, LineBuffer& line);

// "T " or two spaces, then the time stamp: every record line opens so.
void formatLineStart(MonitorRecord record, LineBuffer& line);

// The data column: up to eight of `count` bytes, padded to 24 characters.
void formatDataColumn(const std::uint8_t* bytes, unsigned count, std::uint32_t marks, LineBuffer& line);

// What the columns show, for the other outputs that show the same: the type
// column of a CAN frame (" FData*!", eight characters), the status column of a
// LIN frame ("  L  ", five), the error text of a LIN frame ("Frame",
// "Illegal" or none) and an input value in hundredths of a volt (a negative
// one shows as 0).
const char* canTypeColumn(const CanFrame& frame);
const char* linStatusColumn(const LinFindings& found);
const char* linErrorText(const LinFindings& found);
unsigned shownInputValue(MonitorRecord record, unsigned index);

void formatInputRecordLine(MonitorRecord record, LineBuffer& line);
void formatCanFrameLine(const CanFrame& frame, LineBuffer& line);
void formatLinFrameLine(const LinFrame& frame, LineBuffer& line);
void formatOverrunLine(LineBuffer& line);

// Kinds 3 to 6 carry nothing the report can show; their line says so.
void formatUnknownRecordLine(unsigned kind, LineBuffer& line);

}  // namespace morvatix
