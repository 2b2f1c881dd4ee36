// The report's content: header block, column title line and one line per record.
#pragma once

#include "capture/monitor_slots.h"
#include "capture/capture_settings.h"
#include "platform/platform.h"
#include "capture/capture_source.h"
#include "output/output.h"

namespace morvatix {

inline constexpr char kColumnTitleLine[] =
    "---Time stamp---------ID--Type---DLC-St------------Data----------CS----IN1---IN2---IN3---IN4--T1234";

// Writes the whole report body, reading the records from `source`; stops at
// the first line that cannot be written or the first slots that cannot be read.
WriteOutcome writeReportBody(Output& report, const CaptureSettings& settings, CaptureSource& source,
                             const MonitorSlotArray& slotArray, const LocalTime& now);

}  // namespace morvatix
