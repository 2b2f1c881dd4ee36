#include "sinks/load_series.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <string>

namespace morvatix {

void countInSeries(const LoadSeries& series, PortSeries& port, std::uint64_t clock, unsigned bits)
{
    const std::uint64_t number = clock / series.interval;
    if (number != port.lastNumber) {
        port.last = &port.intervals[number];  // map entries stay where they are
        port.lastNumber = number;
    }
    ++port.last->frames;
    port.last->bits += bits;
}

namespace {

void appendNumber(std::string& line, std::uint64_t value)
{
    char digits[24];
    line.append(digits, writeUnsigned(digits, value));
}

// bits × 100 over (rate × interval), in hundredths rounded half up; nothing without a rate.
void appendLoad(std::string& line, std::uint64_t bits, std::uint64_t tenths, std::uint64_t interval)
{
    if (tenths == 0) {
        return;
    }
    // Tenths of a bit a second times microseconds: 10^7 of them a bit; in 128 bits so that no product overflows.
    const unsigned __int128 whole = static_cast<unsigned __int128>(tenths) * interval;
    const unsigned __int128 scaled = static_cast<unsigned __int128>(bits) * 100 * 10'000'000;
    const std::uint64_t hundredths = static_cast<std::uint64_t>((scaled * 100 + whole / 2) / whole);
    appendNumber(line, hundredths / 100);
    line.push_back('.');
    char digits[2];
    writeTwoDigits(digits, static_cast<unsigned>(hundredths % 100));
    line.append(digits, 2);
}

bool portRows(const char* name, const PortSeries& port, std::uint64_t tenths, std::uint64_t interval,
              Output& output, std::string& line)
{
    if (port.intervals.empty()) {
        return true;
    }
    const std::uint64_t first = port.intervals.begin()->first;
    const std::uint64_t last = port.intervals.rbegin()->first;
    auto next = port.intervals.begin();
    bool written = true;
    for (std::uint64_t number = first; number <= last && written; ++number) {
        SeriesInterval counted;
        if (next != port.intervals.end() && next->first == number) {
            counted = next->second;
            ++next;
        }
        line.assign(name);
        line.push_back(',');
        char clock[16];
        LineBuffer text{clock, 0};
        formatTimeStamp(static_cast<std::uint32_t>(number * interval / 100), text);
        line.append(clock, text.length);
        line.push_back(',');
        appendNumber(line, counted.frames);
        line.push_back(',');
        appendNumber(line, counted.bits);
        line.push_back(',');
        appendLoad(line, counted.bits, tenths, interval);
        line.append("\r\n");
        written = output.writeBytes(line.data(), line.size());
    }
    return written;
}

}  // namespace

bool writeLoadSeries(const LoadSeries& series, std::uint64_t canTenths, std::uint64_t linTenths, Output& output)
{
    std::string line = "port,start,frames,bits,load_percent\r\n";
    return output.writeBytes(line.data(), line.size()) &&
           portRows("can", series.can, canTenths, series.interval, output, line) &&
           portRows("lin", series.lin, linTenths, series.interval, output, line);
}

}  // namespace morvatix
