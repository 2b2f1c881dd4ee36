// The formats the exports write, chosen by the output's suffix.
#pragma once

#include "capture/capture_source.h"
#include "capture/monitor_slots.h"
#include "platform/platform.h"
#include "output/report_file.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvatix {

enum class ExportFormat {
    candumpLog,  // .log
    vectorAsc,   // .asc
    pcapng,      // .pcapng
};

std::optional<ExportFormat> exportFormatOf(const std::string& outputPath);

struct ExportCounts {
    std::uint64_t exported = 0;
    std::uint64_t skipped = 0;  // records the format has no place for, and a record cut short
};

// Writes every record of the capture the format can hold, reading the records
// from `source`; stops at the first write or read that fails.
WriteOutcome writeExport(ExportFormat format, CaptureSource& source, const MonitorSlotArray& slotArray,
                         const LocalTime& now, ReportFile& output, ExportCounts& counts);

}  // namespace morvatix
