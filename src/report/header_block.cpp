/*
 * Writes the report's boxed header, one formatted line per call, and builds the bit-rate estimate
 * texts shown in it. Every line goes through writeFormatted, which formats directly into the
 * buffer openLine hands out and then passes it to closeLine. writeHeaderBlock chains the calls
 * with && so nothing after a failed line is written.
 */
#include "report/header_block.h"

#include "report/bit_rate_estimates.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

namespace morvatix {

namespace {

// printf straight into the report's next line, held to the line's capacity.
bool writeFormatted(Output& report, const char* format, ...)
{
    LineBuffer line = openLine(report);
    if (line.text == nullptr) {
        return false;
    }
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(line.text, kLineCapacity, format, arguments);
    va_end(arguments);
    // A negative vsnprintf result leaves the line empty; a truncated one keeps the capacity minus
    // the terminator.
    line.length = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), kLineCapacity - 1);
    return closeLine(report, line);
}

std::string formatText(const char* format, ...)
{
    char text[64];
    va_list arguments;
    va_start(arguments, format);
    // Texts longer than 63 characters are cut to fit the buffer.
    const int length = std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return std::string(text, length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof text - 1));
}

bool writeText(Output& report, const char* text)
{
    return writeFormatted(report, "%s", text);
}

}  // namespace

std::string formatDeviation(std::int32_t deviation)
{
    if (deviation == 0) {
        return "0.000 %";
    }
    // Widened to 64 bits so negating the lowest 32-bit value cannot overflow. E.g. -1010 gives
    // magnitude 1010 and "-1.010 %".
    const std::int64_t magnitude = deviation < 0 ? -std::int64_t{deviation} : std::int64_t{deviation};
    return formatText("%c%" PRId64 ".%03" PRId64 " %%", deviation < 0 ? '-' : '+', magnitude / 1000,
                      magnitude % 1000);
}

std::string canEstimateText(std::int32_t canBaudRate)
{
    const CanBitTiming timing = estimateCanBitTiming(canBaudRate);
    // The achieved rate is printed as tenths with one decimal: 5000000 shows as "500000.0".
    return formatText("(%" PRIu32 ".%01" PRIu32 " bps  %s)", timing.achievedRate / 10, timing.achievedRate % 10,
                      formatDeviation(timing.deviation).c_str());
}

std::string linEstimateText(std::int32_t linBaudRate)
{
    const LinBitRate rate = estimateLinBitRate(linBaudRate);
    // When the estimate has no defined deviation, the text shows n/a instead.
    const std::string deviation = rate.deviationDefined ? formatDeviation(rate.deviation) : "n/a";
    return formatText("(%" PRId64 ".%03" PRId64 " bps  %s)", rate.achievedRate / 1000, rate.achievedRate % 1000,
                      deviation.c_str());
}

bool writeHeaderBlock(const CaptureSettings& settings, const LocalTime& now, Output& report)
{
    // The %36s lines right-align each estimate in the box's 36-character field; the CAN rate is
    // shown divided by 1000 and the LIN rate divided by 10, while the estimates get the undivided
    // values.
    return writeFormatted(report, "*===============[%04u-%02u-%02u %02u:%02u:%02u]=*", unsigned{now.year},
                          unsigned{now.month}, unsigned{now.day}, unsigned{now.hour}, unsigned{now.minute},
                          unsigned{now.second}) &&
           writeText(report, "*  CAN port                           *") &&
           writeFormatted(report, "*    Baudrate:%4" PRId32 "k bps               *", canBaudRate(settings) / 1000) &&
           writeFormatted(report, "*%36s *", canEstimateText(canBaudRate(settings)).c_str()) &&
           writeText(report, "*  LIN port                           *") &&
           writeFormatted(report, "*    Baudrate:%5" PRId32 " bps               *", linBaudRate(settings) / 10) &&
           writeFormatted(report, "*%36s *", linEstimateText(linBaudRate(settings)).c_str()) &&
           writeText(report, "*=====================================*") && writeText(report, "");
}

}  // namespace morvatix
