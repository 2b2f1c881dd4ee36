#include "sinks/load_series.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <new>
#include <string>
#include <vector>

namespace morvatix {

namespace {

// Intervals are kept in memory: more than a vector can hold is a memory error, also in a 32-bit build.
std::size_t intervalCount(std::uint64_t count)
{
    if (count > std::vector<SeriesInterval>().max_size()) {
        throw std::bad_alloc();
    }
    return static_cast<std::size_t>(count);
}

// 128-bit unsigned arithmetic from 64-bit halves: 32-bit builds have no 128-bit type.
struct Wide {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

Wide product(std::uint64_t first, std::uint64_t second)
{
    const std::uint64_t lowLow = (first & 0xFFFFFFFF) * (second & 0xFFFFFFFF);
    const std::uint64_t highLow = (first >> 32) * (second & 0xFFFFFFFF);
    const std::uint64_t lowHigh = (first & 0xFFFFFFFF) * (second >> 32);
    const std::uint64_t highHigh = (first >> 32) * (second >> 32);
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xFFFFFFFF) + (lowHigh & 0xFFFFFFFF);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xFFFFFFFF)};
}

Wide sum(Wide first, Wide second)
{
    const std::uint64_t low = first.low + second.low;
    return {first.high + second.high + (low < first.low ? 1 : 0), low};
}

bool atLeast(Wide first, Wide second)
{
    return first.high != second.high ? first.high > second.high : first.low >= second.low;
}

// The quotient, rounded down, bit by bit; at most 2^64 - 1. The divisor is above 0 and under 2^127.
std::uint64_t quotient(Wide dividend, Wide divisor)
{
    Wide remainder;
    std::uint64_t result = 0;
    bool tooLarge = false;
    for (int bit = 127; bit >= 0; --bit) {
        const std::uint64_t next = (bit >= 64 ? dividend.high >> (bit - 64) : dividend.low >> bit) & 1;
        remainder = {remainder.high << 1 | remainder.low >> 63, remainder.low << 1 | next};
        if (atLeast(remainder, divisor)) {
            remainder = {remainder.high - divisor.high - (remainder.low < divisor.low ? 1 : 0),
                         remainder.low - divisor.low};
            if (bit >= 64) {
                tooLarge = true;
            } else {
                result |= std::uint64_t{1} << bit;
            }
        }
    }
    return tooLarge ? UINT64_MAX : result;
}

}  // namespace

void countInSeries(const LoadSeries& series, PortSeries& port, std::uint64_t clock, std::uint64_t bits,
                   std::uint64_t frames)
{
    const std::uint64_t number = clock / series.interval;
    if (port.intervals.empty()) {
        port.firstNumber = number;
    } else if (number < port.firstNumber) {
        port.intervals.insert(port.intervals.begin(), intervalCount(port.firstNumber - number), SeriesInterval{});
        port.firstNumber = number;
    }
    const std::size_t index = intervalCount(number - port.firstNumber);
    if (index >= port.intervals.size()) {
        port.intervals.resize(intervalCount(std::uint64_t{index} + 1));
    }
    SeriesInterval& counted = port.intervals[index];
    counted.frames += frames;
    counted.bits += bits;
}

void mergeSeries(PortSeries& into, PortSeries& part)
{
    if (part.intervals.empty()) {
        return;
    }
    // The sum is the same either way round: the one that starts first takes the other, so that nothing
    // moves to make room in front (a fine series may take most of the memory there is).
    if (into.intervals.empty() || part.firstNumber < into.firstNumber) {
        std::swap(into, part);
        if (part.intervals.empty()) {
            return;
        }
    }
    const std::size_t offset = intervalCount(part.firstNumber - into.firstNumber);
    if (offset + part.intervals.size() > into.intervals.size()) {
        into.intervals.resize(offset + part.intervals.size());
    }
    for (std::size_t index = 0; index < part.intervals.size(); ++index) {
        into.intervals[offset + index].frames += part.intervals[index].frames;
        into.intervals[offset + index].bits += part.intervals[index].bits;
    }
    std::vector<SeriesInterval>().swap(part.intervals);
}

std::uint64_t loadHundredths(std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval)
{
    // Tenths of a bit a second times microseconds: 10^7 of them a bit; in 128 bits so that no product
    // overflows. Hundredths of a percent: bits × 10^11 over (tenths × interval), rounded half up.
    const Wide whole = product(tenths, interval);
    const Wide half{whole.high >> 1, whole.low >> 1 | whole.high << 63};
    return quotient(sum(product(bits, 100'000'000'000), half), whole);
}

void appendIntervalStart(std::string& text, std::uint64_t start, std::uint64_t interval)
{
    char clock[16];
    LineBuffer line{clock, 0};
    formatTimeStamp(static_cast<std::uint32_t>(start / 100), line);
    text.append(clock, line.length);
    if (interval % 1000 != 0) {
        text.push_back(static_cast<char>('0' + start / 100 % 10));
    }
}

namespace {

void appendNumber(std::string& line, std::uint64_t value)
{
    char digits[24];
    line.append(digits, writeUnsigned(digits, value));
}

// Nothing without a rate.
void appendLoad(std::string& line, std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval)
{
    if (tenths == 0) {
        return;
    }
    const std::uint64_t hundredths = loadHundredths(bits, tenths, interval);
    appendNumber(line, hundredths / 100);
    line.push_back('.');
    char digits[2];
    writeTwoDigits(digits, static_cast<unsigned>(hundredths % 100));
    line.append(digits, 2);
}

bool portRows(const char* name, const LoadSeries& series, const PortSeries& port, std::uint64_t tenths,
              Output& output, std::string& line)
{
    bool written = true;
    eachInterval(series, port, [&](std::uint64_t start, const SeriesInterval& counted) {
        line.assign(name);
        line.push_back(',');
        appendIntervalStart(line, start, series.interval);
        line.push_back(',');
        appendNumber(line, counted.frames);
        line.push_back(',');
        appendNumber(line, counted.bits);
        line.push_back(',');
        appendLoad(line, counted.bits, tenths, series.interval);
        line.append("\r\n");
        written = output.writeBytes(line.data(), line.size());
        return written;
    });
    return written;
}

}  // namespace

bool writeLoadSeries(const LoadSeries& series, std::uint64_t canTenths, std::uint64_t linTenths, Output& output)
{
    std::string line = "port,start,frames,bits,load_percent\r\n";
    return output.writeBytes(line.data(), line.size()) &&
           portRows("can", series, series.can, canTenths, output, line) &&
           portRows("lin", series, series.lin, linTenths, output, line);
}

}  // namespace morvatix
