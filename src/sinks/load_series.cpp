#include "sinks/load_series.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <string>

namespace morvatix {

void countInSeries(const LoadSeries& series, PortSeries& port, std::uint64_t clock, unsigned bits)
{
    const std::uint64_t number = clock / series.interval;
    if (port.intervals.empty()) {
        port.firstNumber = number;
    } else if (number < port.firstNumber) {
        port.intervals.insert(port.intervals.begin(), port.firstNumber - number, SeriesInterval{});
        port.firstNumber = number;
    }
    const std::uint64_t index = number - port.firstNumber;
    if (index >= port.intervals.size()) {
        port.intervals.resize(index + 1);
    }
    SeriesInterval& counted = port.intervals[index];
    ++counted.frames;
    counted.bits += bits;
}

std::uint64_t loadHundredths(std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval)
{
    // Tenths of a bit a second times microseconds: 10^7 of them a bit; in 128 bits so that no product overflows.
    const unsigned __int128 whole = static_cast<unsigned __int128>(tenths) * interval;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bits) * 100 * 10'000'000;
    return static_cast<std::uint64_t>((scaled * 100 + whole / 2) / whole);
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
