/*
 * Writes frames as lines of a fixed-column text log: a header carrying the origin date, one line
 * per CAN or CAN FD frame, one per overrun, and a closing line. begin must come first, then frame
 * and overrun lines in record order, and finish closes the trigger block. Each frame line is built
 * in the buffer that Output::beginBytes hands out for kLongestLine characters, then committed with
 * endBytes and its length; a null buffer stops the sink. The helpers write into a char buffer and
 * return how many characters they wrote, so a line is composed by advancing one running length.
 */
#include "sinks/vector_asc_sink.h"

#include "output/digit_writers.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace morvatix {

namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// For the day of the week of a Gregorian date (0 is Sunday).
constexpr int kMonthOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};

// "Fri Dec 11 03:04:05.123 pm 2026", as the format's date lines have it.
std::string ascDate(const LocalTime& date, unsigned milliseconds)
{
    // A month outside 1 to 12 is taken as January, so month - 1 always indexes within both tables.
    const unsigned month = date.month >= 1 && date.month <= 12 ? date.month : 1u;
    // January and February count with the year before, so a leap day falls at the end of the
    // counted year. For Dec 11 2026: 2026 + 506 - 20 + 5 + 4 + 11 = 2532, and 2532 % 7 = 5, a
    // Friday.
    const int year = date.year - (month < 3 ? 1 : 0);
    const int sum = year + year / 4 - year / 100 + year / 400 + kMonthOffsets[month - 1] + date.day;
    const int weekday = (sum % 7 + 7) % 7;  // also for a clock that gives year 0
    // Hours 0 and 12 both show as 12, with am for 0 and pm for 12.
    const unsigned hour12 = date.hour % 12 == 0 ? 12u : date.hour % 12u;
    char text[64];
    std::snprintf(text, sizeof text, "%s %s %02u %02u:%02u:%02u.%03u %s %04u", kDays[weekday], kMonths[month - 1],
                  unsigned{date.day}, hour12, unsigned{date.minute}, unsigned{date.second}, milliseconds % 1000,
                  date.hour < 12 ? "am" : "pm", unsigned{date.year});
    return text;
}

// The time column: seconds with six decimals, right-aligned in ten characters.
std::size_t writeAscTime(char* out, std::uint64_t microseconds)
{
    char seconds[20];
    const std::size_t digits = writeUnsigned(seconds, microseconds / 1'000'000);
    std::size_t length = 0;
    // Seconds are padded to three digits so that, with the point and six decimals, the column is
    // ten wide up to 999 seconds; 12,300 microseconds gives "  0.012300". Longer captures widen
    // the column.
    for (std::size_t pad = digits; pad < 3; ++pad) {
        out[length++] = ' ';
    }
    std::memcpy(out + length, seconds, digits);
    length += digits;
    out[length++] = '.';
    return length + writeZeroPadded(out + length, microseconds % 1'000'000, 6);
}

std::size_t writeAscIdentifier(char* out, const CanFrame& frame)
{
    // Standard identifiers take three hex digits and extended ones eight, followed by 'x'.
    std::size_t length = writeHexDigits(out, frameIdentifier(frame), isExtended(frame) ? 8 : 3);
    if (isExtended(frame)) {
        out[length++] = 'x';
    }
    return length;
}

std::size_t writeAscData(char* out, const std::uint8_t* payload, unsigned bytes)
{
    std::size_t length = 0;
    for (unsigned index = 0; index < bytes; ++index) {
        out[length++] = ' ';
        length += writeHexByte(out + length, payload[index]);
    }
    return length;
}

// The data length code of an FD payload, which is always one of the CAN FD lengths.
char fdLengthCode(unsigned length)
{
    unsigned code = 0;
    // A length found at no code below 15 stops the search at 15.
    while (code < 15 && kFdLengthOfCode[code] != length) {
        ++code;
    }
    return kHexDigits[code];
}

// The longest line, an FD frame of 64 bytes, has 342 characters.
constexpr std::size_t kLongestLine = 512;

bool writeText(Output& output, const std::string& text)
{
    return output.writeBytes(text.data(), text.size());
}

}  // namespace

bool VectorAscSink::begin()
{
    const LocalTime& start = context_.originDate;
    const unsigned milliseconds = context_.originMilliseconds;
    Output& output = output_;
    const std::string date = ascDate(start, milliseconds);
    return writeText(output, "date " + date + "\n") && writeText(output, "base hex  timestamps absolute\n") &&
           writeText(output, "internal events logged\n") && writeText(output, "// version 9.0.0\n") &&
           writeText(output, "Begin Triggerblock " + date + "\n") &&
           writeText(output, "   0.000000 Start of measurement\n");
}

bool VectorAscSink::canFrame(const CanFrame& frame, std::uint64_t microseconds)
{
    Output& output = output_;
    // The buffer is reserved for the longest line, so the writes below need no bounds checks.
    char* line = output.beginBytes(kLongestLine);
    if (line == nullptr) {
        return false;
    }
    std::size_t length = writeAscTime(line, microseconds);
    const unsigned bytes = busPayloadLength(frame);
    std::uint8_t payload[kMaxRecordDataBytes];
    copyPayload(frame, payload);
    if (!isFd(frame)) {
        // "   0.012300 1  123             Rx   d 8 11 22 ..."
        std::memcpy(line + length, " 1  ", 4);
        length += 4;
        const std::size_t idStart = length;
        length += writeAscIdentifier(line + length, frame);
        // The identifier field is padded to 15 characters, keeping the direction column aligned
        // for both identifier widths.
        while (length < idStart + 15) {
            line[length++] = ' ';
        }
        std::memcpy(line + length, " Rx   ", 6);
        length += 6;
        line[length++] = isRemote(frame) ? 'r' : 'd';
        line[length++] = ' ';
        // A remote frame shows the length it requests and carries no data bytes.
        line[length++] = kHexDigits[isRemote(frame) ? requestedLength(frame) : bytes];
        length += writeAscData(line + length, payload, isRemote(frame) ? 0 : bytes);
    } else {
        // "   0.012300 CANFD   1 Rx        7E8  <name>  0 0 f 64 00 01 ... 0 0 1000 0 0 0 0 0"
        std::memcpy(line + length, " CANFD   1 Rx   ", 16);
        length += 16;
        char identifier[9];
        const std::size_t idLength = writeAscIdentifier(identifier, frame);
        // The identifier is right-aligned in nine characters: eight hex digits plus the 'x'.
        for (std::size_t pad = idLength; pad < 9; ++pad) {
            line[length++] = ' ';
        }
        std::memcpy(line + length, identifier, idLength);
        length += idLength;
        std::memset(line + length, ' ', 34);  // an empty symbolic name
        length += 34;
        std::memcpy(line + length, " 0 0 ", 5);  // bit rate switch and error state: not recorded
        length += 5;
        line[length++] = fdLengthCode(bytes);
        line[length++] = ' ';
        // The byte count is right-aligned in two characters.
        if (bytes < 10) {
            line[length++] = ' ';
        }
        length += writeUnsigned(line + length, bytes);
        length += writeAscData(line + length, payload, bytes);
        // The trailing fields are written as fixed zeros and 1000, since the record carries none
        // of them.
        const char kTail[] = "        0    0     1000        0        0        0        0        0";
        std::memcpy(line + length, kTail, sizeof kTail - 1);
        length += sizeof kTail - 1;
    }
    line[length++] = '\n';
    return output.endBytes(length);
}

bool VectorAscSink::overrun(std::uint64_t microseconds)
{
    Output& output = output_;
    char* line = output.beginBytes(kLongestLine);
    if (line == nullptr) {
        return false;
    }
    std::size_t length = writeAscTime(line, microseconds);
    // "   0.012300 1  ErrorFrame": the format has no class for the error.
    std::memcpy(line + length, " 1  ErrorFrame\n", 15);
    return output.endBytes(length + 15);
}

bool VectorAscSink::finish(const RecordCounts&)
{
    Output& output = output_;
    return writeText(output, "End TriggerBlock\n");
}

}  // namespace morvatix
