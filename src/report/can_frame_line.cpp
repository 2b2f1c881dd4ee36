/*
 * Builds the report line of one CAN frame: the common line start, a ten-character identifier
 * column, the eight-character type column, a length column with the fixed status G, the frame's
 * data bytes without marks and the input columns. Each column has a fixed width, so the columns
 * line up under the title line.
 */
#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <cstring>

namespace morvatix {

// The type column, " %-7s" of the frame type.
const char* canTypeColumn(const CanFrame& frame)
{
    using namespace record_flags;
    // Classic frames show only remote or data; the two FD flags are read only for FD frames.
    if (!isFd(frame)) {
        return isRemote(frame) ? " Remote " : " Data   ";
    }
    const bool asterisk = (frame.flags & fdAsterisk) != 0;
    const bool exclamation = (frame.flags & fdExclamation) != 0;
    if (asterisk) {
        return exclamation ? " FData*!" : " FData* ";
    }
    return exclamation ? " FData !" : " FData  ";
}

void formatCanFrameLine(const CanFrame& frame, LineBuffer& line)
{
    formatLineStart(frame.record, line);

    const std::uint32_t identifier = frameIdentifier(frame);
    if (isExtended(frame)) {
        appendPiece<10>(line, [identifier](char* out) {
            out[0] = ' ';
            out[1] = ' ';
            return 2 + writeHexDigits(out + 2, identifier, 8);
        });
    } else {
        appendPiece<10>(line, [identifier](char* out) {
            std::memset(out, ' ', 7);
            return 7 + writeHexDigits(out + 7, identifier, 3);
        });
    }
    appendChars(line, canTypeColumn(frame), 8);

    // E.g. length 12 gives " 12  G  " and length 8 gives "  8  G  ".
    const unsigned length = shownLength(frame);
    appendPiece<8>(line, [length](char* out) {
        out[0] = ' ';
        out[1] = length < 10 ? ' ' : static_cast<char>('0' + length / 10);
        out[2] = static_cast<char>('0' + length % 10);
        std::memcpy(out + 3, "  G  ", 5);
        return std::size_t{8};
    });
    formatDataColumn(dataBytes(frame.record).data(), dataLength(frame.record), 0, line);
    appendLiteral(line, "    ");
    formatInputColumns(frame.record, line);
}

}  // namespace morvatix
