/*
 * Builds the report line of one LIN frame from its decoded findings. The columns depend on how
 * much of the header arrived: both sync and identifier bytes, only the sync byte, or neither. Each
 * absent part is filled with spaces so every column keeps its width. Bytes carrying a mark flag
 * get an apostrophe after their two hex digits.
 */
#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <cstring>

namespace morvatix {

namespace {

char markCharacter(std::uint32_t flags, std::uint32_t mark)
{
    return (flags & mark) != 0 ? '\'' : ' ';
}

}  // namespace

// The five-character status text of the findings; none (five spaces) when nothing decides one.
const char* linStatusColumn(const LinFindings& found)
{
    // The checks run in priority order: sync, parity, response, checksum, length. The first that
    // applies decides, and G means none did.
    if (!found.syncPresent) {
        return "     ";
    }
    if (!found.idPresent) {
        return found.badSync ? "  S  " : "     ";
    }
    if (found.badSync) {
        return "  S  ";
    }
    if (found.parityError) {
        return "  P  ";
    }
    if (found.noResponse) {
        return "  R  ";
    }
    if (found.checksumError) {
        return "  C  ";
    }
    return found.lengthMismatch ? "  L  " : "  G  ";
}

const char* linErrorText(const LinFindings& found)
{
    if (!found.errorFlag) {
        return "";
    }
    // An error with an incomplete header is reported as Illegal rather than Frame.
    return found.syncPresent && found.idPresent ? "Frame" : "Illegal";
}

void formatLinFrameLine(const LinFrame& frame, LineBuffer& line)
{
    using namespace record_flags;
    const LinFindings& found = frame.findings;
    const std::uint32_t flags = frame.flags;
    const bool headerComplete = found.syncPresent && found.idPresent;
    formatLineStart(frame.record, line);

    const std::uint8_t sync = frame.sync;
    if (headerComplete) {
        const std::uint8_t protectedId = frame.protectedId;
        const std::uint8_t identifier = frame.identifier;
        // Ten characters: a space, the sync byte and its mark, the protected identifier and its
        // mark, a space, then the identifier; e.g. " 55'C1  01".
        appendPiece<10>(line, [=](char* out) {
            out[0] = ' ';
            writeHexByte(out + 1, sync);
            out[3] = markCharacter(flags, syncMark);
            writeHexByte(out + 4, protectedId);
            out[6] = markCharacter(flags, idMark);
            out[7] = ' ';
            writeHexByte(out + 8, identifier);
            return std::size_t{10};
        });
    } else if (found.syncPresent) {
        appendPiece<10>(line, [=](char* out) {
            out[0] = ' ';
            writeHexByte(out + 1, sync);
            out[3] = markCharacter(flags, syncMark);
            std::memset(out + 4, ' ', 6);
            return std::size_t{10};
        });
    } else {
        appendSpaces(line, 10);
    }

    // " Frame  ", " Illegal" or eight spaces.
    char errorColumn[] = "        ";
    const char* errorText = linErrorText(found);
    // At most seven characters fit after the leading space; Illegal fills them exactly and the
    // terminator stays in place.
    std::memcpy(errorColumn + 1, errorText, std::strlen(errorText));
    appendChars(line, errorColumn, 8);
    if (found.hasExpectedLength) {
        const int expectedLength = found.expectedLength;
        appendPiece<6>(line, [expectedLength](char* out) {
            out[0] = ' ';
            out[1] = ' ';
            return 2 + writeSigned(out + 2, expectedLength);
        });
    } else {
        // Three spaces match a one-digit expected length after its two leading spaces.
        appendSpaces(line, 3);
    }
    appendChars(line, linStatusColumn(found), 5);

    formatDataColumn(frame.data, dataBytesHeld(frame), flags, line);

    if (found.checksumPresent) {
        const std::uint8_t checksum = frame.checksum;
        appendPiece<4>(line, [=](char* out) {
            out[0] = ' ';
            writeHexByte(out + 1, checksum);
            out[3] = markCharacter(flags, checksumMark);
            return std::size_t{4};
        });
    } else {
        appendSpaces(line, 4);
    }
    formatInputColumns(frame.record, line);
}

}  // namespace morvatix
