// The formats the exports write, and the one meaning of time they share.
#pragma once

#include "capture/capture_settings.h"
#include "capture/capture_source.h"
#include "capture/monitor_slots.h"
#include "output/output.h"
#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvatix {

enum class ExportFormat {
    candumpLog,  // .log
    vectorAsc,   // .asc
    pcapng,      // .pcapng
};

// By the output's suffix, any case.
std::optional<ExportFormat> exportFormatOfPath(const std::string& outputPath);

// By the format's name: "log", "asc" or "pcapng".
std::optional<ExportFormat> exportFormatNamed(const std::string& name);

// ".log", ".asc" or ".pcapng".
const char* exportSuffix(ExportFormat format);

// A record's time stamp is the analyzer's clock since the capture day's local
// midnight. Absolute times put every frame at that clock time on that day;
// relative times put the first exported record at 0 s. An ASC file's header
// stands at its first record (to the whole second for absolute times).
enum class TimeBase { absolute, relative };

struct ExportClock {
    std::int64_t dayStartSeconds = 0;  // the capture day's local midnight, seconds since 1970
    TimeBase base = TimeBase::absolute;
};

struct ExportCounts {
    std::uint64_t canFrames = 0;
    std::uint64_t linFrames = 0;
    std::uint64_t overruns = 0;
    std::uint64_t skipped = 0;  // records the format has no place for, and a record cut short
};

// Writes every record of the capture the format can hold, reading the records
// from `source`; stops at the first write or read that fails.
WriteOutcome writeExport(ExportFormat format, CaptureSource& source, const MonitorSlotArray& slotArray,
                         const CaptureSettings& settings, ExportClock clock, Output& output,
                         ExportCounts& counts);

}  // namespace morvatix
