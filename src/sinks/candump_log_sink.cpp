#include "sinks/candump_log_sink.h"

#include "output/digit_writers.h"
#include "sinks/can_error_frame.h"

#include <cstring>

namespace morvatix {

namespace {

constexpr std::size_t kLongestLine = 35 + 8 + 3 + 2 * kMaxRecordDataBytes + 1;
constexpr std::uint64_t kTenDigits = 10'000'000'000;

// "(0000000012.345600) can0 ": the seconds in ten digits at least (more after
// the year 2286), then six of microseconds. The seconds' digits are kept for
// the next line, which is most often in the same second.
std::size_t writeCandumpStart(char* out, std::uint64_t microseconds, CandumpSeconds& shown)
{
    out[0] = '(';
    const std::uint64_t seconds = microseconds / 1'000'000;
    if (seconds != shown.seconds || shown.length == 0) {
        shown.seconds = seconds;
        shown.length = seconds < kTenDigits ? writeZeroPadded(shown.text, seconds, 10) : writeUnsigned(shown.text, seconds);
    }
    std::memcpy(out + 1, shown.text, sizeof shown.text);
    std::size_t length = 1 + shown.length;
    out[length++] = '.';
    length += writeZeroPadded(out + length, microseconds % 1'000'000, 6);
    std::memcpy(out + length, ") can0 ", 7);
    return length + 7;
}

}  // namespace

bool CandumpLogSink::canFrame(const CanFrame& frame, std::uint64_t microseconds)
{
    Output& output = output_;
    char* line = output.beginBytes(kLongestLine);
    if (line == nullptr) {
        return false;
    }
    std::size_t length = writeCandumpStart(line, microseconds, seconds_);
    length += writeHexDigits(line + length, frameIdentifier(frame), isExtended(frame) ? 8 : 3);
    line[length++] = '#';
    if (isRemote(frame)) {
        // As can-utils writes it: the requested length only when there is one.
        line[length++] = 'R';
        if (requestedLength(frame) != 0) {
            line[length++] = static_cast<char>('0' + requestedLength(frame));
        }
    } else {
        if (isFd(frame)) {
            // The flags nibble: the record does not say whether the bit rate was switched.
            line[length++] = '#';
            line[length++] = '0';
        }
        std::uint8_t payload[kMaxRecordDataBytes];
        copyPayload(frame, payload);
        const unsigned bytes = busPayloadLength(frame);
        for (unsigned index = 0; index < bytes; ++index) {
            length += writeHexByte(line + length, payload[index]);
        }
    }
    line[length++] = '\n';
    return output.endBytes(length);
}

bool CandumpLogSink::overrun(std::uint64_t microseconds)
{
    Output& output = output_;
    char* line = output.beginBytes(kLongestLine);
    if (line == nullptr) {
        return false;
    }
    std::size_t length = writeCandumpStart(line, microseconds, seconds_);
    // Error frames show the error flag and their class in eight digits.
    length += writeHexDigits(line + length, kCanErrorFlag | kOverrunErrorClasses, 8);
    line[length++] = '#';
    for (const std::uint8_t byte : kOverrunErrorData) {
        length += writeHexByte(line + length, byte);
    }
    line[length++] = '\n';
    return output.endBytes(length);
}

}  // namespace morvatix
