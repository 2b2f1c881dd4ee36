/*
 * Formats the columns every record line shares: the T mark and time stamp that open it, the data
 * bytes with their marks, and the four input values with the state bits that close it. Each column
 * is written by a callback given to appendPiece, with a character count as its template argument.
 */
#include "output/digit_writers.h"
#include "report/record_lines.h"

namespace morvatix {

void formatTimeStamp(std::uint32_t timeStamp, LineBuffer& line)
{
    // Units are 100 µs, so an hour is 36,000,000 of them and hours wrap at 24; e.g. 36,012,345
    // gives "01:00:01.234".
    appendPiece<12>(line, [timeStamp](char* out) {
        writeTwoDigits(out, timeStamp / 36'000'000u % 24);
        out[2] = ':';
        writeTwoDigits(out + 3, timeStamp / 600'000u % 60);
        out[5] = ':';
        writeTwoDigits(out + 6, timeStamp / 10'000u % 60);
        out[8] = '.';
        writeThreeDigits(out + 9, timeStamp / 10u % 1000);
        return std::size_t{12};
    });
}

namespace {

std::size_t writeDataBytes(char* out, const std::uint8_t* bytes, unsigned count, std::uint32_t marks)
{
    for (unsigned index = 0; index < count; ++index, marks >>= 1) {
        writeHexByte(out + 3 * index, bytes[index]);
        // Bit 0 of marks belongs to the first byte; marks is shifted once per byte.
        out[3 * index + 2] = (marks & 1) != 0 ? '\'' : ' ';
    }
    return 3 * std::size_t{count};
}

}  // namespace

std::size_t formatDataBytes(const std::uint8_t* bytes, unsigned count, std::uint32_t marks, LineBuffer& line)
{
    constexpr unsigned kBytesAtOnce = 8;
    std::size_t written = 0;
    while (count > 0) {
        // Bytes are written in pieces of at most eight; e.g. ten bytes become 24 then 6
        // characters, 30 in all, and marks moves on by the bytes done.
        const unsigned now = count < kBytesAtOnce ? count : kBytesAtOnce;
        written += appendPiece<3 * kBytesAtOnce>(
            line, [bytes, now, marks](char* out) { return writeDataBytes(out, bytes, now, marks); });
        bytes += now;
        count -= now;
        // Shifting a 32-bit value by 32 or more is undefined, so marks goes to zero instead.
        marks = now < 32 ? marks >> now : 0;
    }
    return written;
}

unsigned shownInputValue(MonitorRecord record, unsigned index)
{
    const std::int16_t raw = inputValue(record, index);
    // Negative readings show as 0.00.
    return static_cast<unsigned>(raw < 0 ? 0 : raw);
}

void formatInputColumns(MonitorRecord record, LineBuffer& line)
{
    // IN1 to IN4 ("  %u.%02u" each, at most 9 characters), two spaces and T1234.
    appendPiece<4 * 9 + 7>(line, [record](char* out) {
        std::size_t length = 0;
        for (unsigned index = 0; index < 4; ++index) {
            const unsigned value = shownInputValue(record, index);
            out[length] = ' ';
            out[length + 1] = ' ';
            // E.g. 1234 gives "  12.34"; the largest 16-bit value, 32767, gives "  327.67", eight
            // characters, within the nine allowed.
            length += 2 + writeSmallUnsigned(out + length + 2, value / 100);
            out[length] = '.';
            length += 1 + writeTwoDigits(out + length + 1, value % 100);
        }
        const std::uint32_t flags = recordFlags(record);
        out[length] = ' ';
        out[length + 1] = ' ';
        // Under "T1234": the state bit four above the first, then the first four.
        out[length + 2] = static_cast<char>('0' + ((flags >> (record_flags::stateBitsShift + 4)) & 1));
        for (unsigned bit = 0; bit < 4; ++bit) {
            out[length + 3 + bit] = static_cast<char>('0' + ((flags >> (record_flags::stateBitsShift + bit)) & 1));
        }
        return length + 7;
    });
}

void formatLineStart(MonitorRecord record, LineBuffer& line)
{
    // Resetting the length makes every line start empty, whatever the buffer held before.
    line.length = 0;
    if ((recordFlags(record) & record_flags::tMark) != 0) {
        appendLiteral(line, "T ");
    } else {
        appendLiteral(line, "  ");
    }
    formatTimeStamp(timeStamp(record), line);
}

void formatDataColumn(const std::uint8_t* bytes, unsigned count, std::uint32_t marks, LineBuffer& line)
{
    constexpr std::size_t kDataColumnWidth = 24;
    // Only the first kHeadSlotDataBytes bytes are shown. A column shorter than 24 characters is
    // padded; a longer one is not.
    const std::size_t written = formatDataBytes(bytes, count < kHeadSlotDataBytes ? count : kHeadSlotDataBytes, marks, line);
    if (written < kDataColumnWidth) {
        appendSpaces(line, kDataColumnWidth - written);
    }
}

}  // namespace morvatix
