/*
 * Writes the report body: the header block, the column title line, then one line per record taken
 * from the record walk, each formatted by formatRecord into the buffer openLine gives. A failed
 * write returns at once. A failed read only ends the walk, and it is reported after the lines
 * already written.
 */
#include "report/report_body.h"

#include "capture/record_walk.h"
#include "report/header_block.h"
#include "report/record_lines.h"

namespace morvatix {

void formatRecord(MonitorRecord record, LinLengthTable table, LineBuffer& line)
{
    switch (recordKind(record)) {
    case kInputRecord:
        formatInputRecordLine(record, line);
        break;
    case kCanFrame:
        formatCanFrameLine(record, line);
        break;
    case kLinFrame:
        formatLinFrameLine(record, table, line);
        break;
    case kOverrunMark:
        setLine(line, "               == Overrun ==", 28);
        break;
    default: {
        // Kinds 3 to 6 carry nothing this report can show; say so rather than repeat a line.
        char text[] = "               == Unknown record kind N ==";
        // The digit replaces the N, which sits five characters before the end of the array,
        // counting its terminator.
        text[sizeof text - 5] = static_cast<char>('0' + recordKind(record));
        setLine(line, text, sizeof text - 1);
        break;
    }
    }
}

WriteOutcome writeReportBody(Output& report, const CaptureSettings& settings, CaptureSource& source,
                             const MonitorSlotArray& slotArray, const LocalTime& now)
{
    if (!writeHeaderBlock(settings, now, report) ||
        !report.writeBytes(kColumnTitleLine, sizeof kColumnTitleLine - 1) || !report.writeBytes("\r\n", 2)) {
        return WriteOutcome::writeFailed;
    }

    const LinLengthTable table = linLengthTable(settings);
    RecordWalk walk = startRecordWalk(source, slotArray);
    MonitorRecord record{};
    while (nextRecord(walk, record)) {
        LineBuffer line = openLine(report);
        if (line.text == nullptr) {
            return WriteOutcome::writeFailed;
        }
        formatRecord(record, table, line);
        if (!closeLine(report, line)) {
            return WriteOutcome::writeFailed;
        }
    }
    // The walk's readFailed flag decides whether the records simply ended or could not be read.
    return walk.readFailed ? WriteOutcome::readFailed : WriteOutcome::written;
}

}  // namespace morvatix
