// One writer per export format; each writes whole lines or blocks.
#pragma once

#include "export/exported_frames.h"
#include "platform/platform.h"
#include "output/output.h"

namespace morvatix {

// candump log of can-utils: "(seconds.microseconds) can0 ID#DATA".
bool writeCandumpFrame(const ExportedCanFrame& frame, Output& output);

// Vector ASC, hexadecimal, time stamps from the header's moment, CAN on channel 1.
bool writeAscHeader(const LocalTime& start, unsigned milliseconds, Output& output);
bool writeAscFrame(const ExportedCanFrame& frame, Output& output);
bool writeAscFooter(Output& output);

// pcapng with two interfaces: 0 the CAN port (SocketCAN), 1 the LIN port.
bool writePcapngHeader(Output& output);
bool writePcapngCanFrame(const ExportedCanFrame& frame, Output& output);
bool writePcapngLinFrame(const ExportedLinFrame& frame, Output& output);

}  // namespace morvatix
