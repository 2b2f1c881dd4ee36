/*
 * Runs one capture's whole conversion: reads the capture, creates the output, has the report or
 * export written into it and says the outcome. An export also needs the local midnight of the
 * capture's day, which anchors its clock.
 */
#include "app/conversions.h"

#include "app/capture_reading.h"
#include "app/output_file.h"
#include "report/report_body.h"

namespace morvatix {

namespace {

// The local midnight that starts the capture's day.
std::optional<std::int64_t> captureDayStart(const std::string& inputPath, const std::optional<LocalTime>& day)
{
    // The requested day or, by default, the file's last-write time in local time, with the time of
    // day set to 0:00:00 before converting back to epoch seconds.
    LocalTime midnight;
    if (day) {
        midnight = *day;
    } else {
        const std::optional<std::int64_t> written = fileModificationTime(inputPath);
        if (!written) {
            // With no last-write time there is no day to anchor to; the caller reports the file as
            // unreadable.
            return std::nullopt;
        }
        midnight = localTimeAt(*written);
    }
    midnight.hour = 0;
    midnight.minute = 0;
    midnight.second = 0;
    return epochSecondsOf(midnight);
}

}  // namespace

bool formCapturePath(std::string& path)
{
    // The length is checked before the quotes are removed and the extension added; addExtension
    // refuses a path that would grow too long.
    if (path.size() > kMaxPathLength) {
        return false;
    }
    removeEnclosingQuotes(path);
    return addExtension(path, ".DT");
}

bool convertToReport(const std::string& inputPath, const std::string& outputPath, FailedOutput onFailure,
                     Console console)
{
    OpenedCapture capture;
    if (!readCapture(inputPath, console, capture)) {
        return false;
    }
    // The report body is written only once the output is created; a failed write leaves the file
    // removed or kept, by `onFailure`.
    const bool written = writeOutputFile(outputPath, inputPath, onFailure, console, [&](Output& report) {
        return writeReportBody(report, capture.settings, capture.source, capture.slotArray, readLocalTime());
    });
    if (written) {
        say(console, "Complete\n");
    }
    return written;
}

std::string exportSummary(const ExportCounts& counts)
{
    return "Exported " + std::to_string(counts.canFrames) + " CAN and " + std::to_string(counts.linFrames) +
           " LIN frames, " + std::to_string(counts.overruns) + " overruns; skipped " + std::to_string(counts.skipped) +
           " input records";
}

bool convertToExport(const std::string& inputPath, const std::string& outputPath, const ExportRequest& request,
                     Console console)
{
    OpenedCapture capture;
    if (!readCapture(inputPath, console, capture)) {
        // A failure with no recorded rule, such as an unopenable file, has already said all there
        // is.
        if (capture.error.rule != ContainerRule::none) {
            // Unlike the converter, the exporter says why, so that a cut-short capture shows from a foreign file.
            say(console, "  Reason: " + describeContainerError(capture.error) + "\n");
        }
        return false;
    }
    const std::optional<std::int64_t> dayStart = captureDayStart(inputPath, request.day);
    if (!dayStart) {
        sayNamed(console, "Cannot read file ", inputPath);
        return false;
    }
    ExportCounts counts;
    // Frame times are placed against the capture's local midnight and the requested time base.
    const ExportClock clock{*dayStart, request.base};
    // An export is always removed on failure, so a half-written export never stays under the name.
    const bool written = writeOutputFile(outputPath, inputPath, FailedOutput::removed, console, [&](Output& output) {
        return writeExport(request.format, capture.source, capture.slotArray, capture.settings, clock, output,
                           counts);
    });
    if (written) {
        say(console, exportSummary(counts) + "\n");
    }
    return written;
}

}  // namespace morvatix
