// The whole conversion of one capture, to the report or to an export, with
// its messages; shared by the single runs of both programs and the batch mode.
#pragma once

#include "app/console.h"
#include "export/export_formats.h"
#include "output/output.h"

#include <optional>
#include <string>

namespace morvatix {

// A capture's name as typed or given: enclosing quotes removed, ".DT" added
// when it has no extension. False when it is or would grow too long.
bool formCapturePath(std::string& path);

// Writes the report; says "Complete" when it is whole. After a failed write
// the report is removed or kept as written, by `onFailure`.
bool convertToReport(const std::string& inputPath, const std::string& outputPath, FailedOutput onFailure,
                     Console console);

struct ExportRequest {
    ExportFormat format = ExportFormat::candumpLog;
    TimeBase base = TimeBase::absolute;
    std::optional<LocalTime> day;  // the capture's day; by default the day its file was last written
};

// Writes the export; says the counts when it is whole, and why a capture is
// malformed. A failed export leaves no file and an old one of the name as it was.
bool convertToExport(const std::string& inputPath, const std::string& outputPath, const ExportRequest& request,
                     Console console);

// "Exported 243 CAN and 111 LIN frames, 2 overruns; skipped 46 input records"
std::string exportSummary(const ExportCounts& counts);

}  // namespace morvatix
