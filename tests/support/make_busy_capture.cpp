// Writes a capture of two minutes of a busy bus for the overview page's browser
// test: CAN identifiers at several periods (one with frames left out, one with
// a late frame), an extended one, LIN frames with parity errors now and then,
// and overruns. make-busy-capture OUTPUT
#include "capture_writer.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <utility>

namespace morvatix::testing {
namespace {

Bytes busyCapture()
{
    constexpr std::uint32_t kStart = 360'000'000;  // 10:00:00, in ticks of 100 µs
    constexpr std::uint32_t kSpan = 1'200'000;     // two minutes
    std::vector<std::pair<std::uint32_t, Bytes>> records;
    const auto can = [&](std::uint32_t identifier, bool extended, std::uint32_t period, std::uint32_t offset,
                         auto leftOut) {
        for (std::uint32_t tick = offset; tick < kSpan; tick += period) {
            if (!leftOut(tick)) {
                const std::uint8_t byte = static_cast<std::uint8_t>(tick / period);
                records.emplace_back(kStart + tick,
                                     recordBytes(withData(canSlot(kStart + tick, identifier, extended, 8),
                                                          {byte, 1, 2, 3, 4, 5, 6, byte})));
            }
        }
    };
    const auto none = [](std::uint32_t) { return false; };
    can(0x100, false, 100, 0, [](std::uint32_t tick) { return tick >= 300'000 && tick < 300'500; });  // 50 ms gone
    can(0x200, false, 200, 37, none);
    can(0x7FF, false, 1'000, 11, none);
    can(0x18FF0001, true, 500, 73, none);
    can(0x300, false, 10'000, 5, [](std::uint32_t tick) { return tick == 600'005; });  // one late by a period
    for (std::uint32_t tick = 20, index = 0; tick < kSpan; tick += 500, ++index) {
        const std::uint32_t parity = index % 100 == 99 ? 1u << 12 : 0u;
        records.emplace_back(kStart + tick, recordBytes(withData(linSlot(kStart + tick, 0x50, 0x55, 0x5A,
                                                                         kLinHeader | kChecksumPresent | parity),
                                                                 {0x12, 0x34})));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& first, const auto& second) { return first.first < second.first; });
    Bytes slots;
    std::uint32_t nextOverrun = kStart + 200'000;
    for (const auto& [clock, record] : records) {
        if (clock >= nextOverrun) {
            const Bytes overrun = slotBytes(overrunSlot());
            slots.insert(slots.end(), overrun.begin(), overrun.end());
            nextOverrun += 200'000;
        }
        slots.insert(slots.end(), record.begin(), record.end());
    }
    return captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
}

}  // namespace
}  // namespace morvatix::testing

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-busy-capture OUTPUT\n", stderr);
        return 1;
    }
    try {
        morvatix::testing::writeFile(argv[1], morvatix::testing::busyCapture());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
