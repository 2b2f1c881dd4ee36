/*
 * Builds the lines of input records, overrun marks and unknown record kinds.
 */
#include "report/record_lines.h"

namespace morvatix {

void formatInputRecordLine(MonitorRecord record, LineBuffer& line)
{
    formatLineStart(record, line);
    // 54 spaces span the identifier, type, length, data and checksum columns: 10 + 8 + 8 + 24 + 4.
    appendSpaces(line, 54);
    formatInputColumns(record, line);
}

void formatOverrunLine(LineBuffer& line)
{
    setLine(line, "               == Overrun ==", 28);
}

void formatUnknownRecordLine(unsigned kind, LineBuffer& line)
{
    char text[] = "               == Unknown record kind N ==";
    text[sizeof text - 5] = static_cast<char>('0' + kind % 10);
    setLine(line, text, sizeof text - 1);
}

}  // namespace morvatix
