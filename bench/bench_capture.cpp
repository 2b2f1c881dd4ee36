/*
 * Builds synthetic capture images for the benchmarks from a fixed-seed generator, so the same
 * arguments give the same bytes on each run. benchCaptureSlots draws a weighted mix of record
 * kinds at slowly rising times and concatenates their formatted slots, and benchCaptureBytes puts
 * those slots after a settings chunk. cyclicCaptureBytes instead fixes 266 periodic messages and
 * pops their due times from a min-heap, so frames come out in time order. Each generator owns its
 * Random, so the number and order of draws decide every byte that follows and must be kept when
 * code changes.
 */
#include "bench_capture.h"

#include "capture/monitor_record.h"

#include <queue>
#include <random>
#include <vector>

namespace morvatix::testing {

namespace {

// Draws 32-bit numbers from a fixed seed, so every run writes the same capture.
struct Random {
    // Changing the seed, or adding, removing or reordering any draw, changes every record
    // generated after that point.
    std::mt19937 engine{20261211};
    std::uint32_t operator()() { return static_cast<std::uint32_t>(engine()); }
};

// Draws one classic CAN frame: one in four has a 29-bit identifier, the rest 11-bit, its length
// code is 0 to 8, and one in sixteen also sets bit 5 of the flags.
SlotFields randomCanFrame(Random& random, std::uint32_t time)
{
    const bool extended = random() % 4 == 0;
    // Only the chosen branch of the conditional draws, so exactly one draw is spent on the
    // identifier either way.
    const std::uint32_t identifier = extended ? random() & 0x1FFFFFFF : random() & 0x7FF;
    const std::uint32_t code = random() % 9;
    SlotFields slot = canSlot(time, identifier, extended, code | (random() % 16 == 0 ? 1u << 5 : 0u));
    // The data length equals the classic code, yet every data byte is drawn, so the draws per
    // frame never depend on the length.
    slot.dataLength = static_cast<std::uint8_t>(code);
    for (auto& byte : slot.dataBytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    return slot;
}

// A CAN FD frame of random data; `flags` holds the length code in its low four bits.
Bytes randomFdFrame(Random& random, std::uint32_t time, std::uint32_t identifier, std::uint32_t flags)
{
    SlotFields fd = canSlot(time, identifier, false, kFd | flags);
    fd.dataLength = kFdLengthOfCode[flags & 0xF];
    for (auto& byte : fd.dataBytes) {
        byte = static_cast<std::uint8_t>(random());
    }
    // Bytes past the first eight go to continuation slots; a code below 9 would make this count
    // wrap, so callers pass codes 9 to 15 only.
    Bytes later(fd.dataLength - 8u);
    for (auto& byte : later) {
        byte = static_cast<std::uint8_t>(random());
    }
    return recordBytes(fd, later);
}

}  // namespace

Bytes benchCaptureSlots(std::size_t records)
{
    Random random;
    Bytes slots;
    // About 40 bytes per record is reserved up front: records are whole 32-byte slots and CAN FD
    // ones take more than one.
    slots.reserve(records * 40);
    std::uint32_t time = 360'000'000;  // 10:00:00
    for (std::size_t index = 0; index < records; ++index) {
        // Times rise by 1 to 20 ticks per record, so records stay in time order.
        time += 1 + random() % 20;
        // Out of 1000: 0 to 779 classic CAN (78%), 780 to 829 CAN FD (5%), 830 to 949 LIN (12%),
        // 950 to 998 input records (4.9%) and 999 an overrun (0.1%).
        const unsigned pick = random() % 1000;
        Bytes record;
        if (pick < 780) {
            record = recordBytes(randomCanFrame(random, time));
        } else if (pick < 830) {
            // Codes 9 to 15; flags is computed before the call so the identifier is the only draw
            // inside the argument list, and the draw order cannot follow the compiler's argument
            // order.
            const std::uint32_t code = 9 + random() % 7;
            const std::uint32_t flags = code | (random() % 2 == 0 ? 1u << 6 : 0u);  // drawn first, as ever
            record = randomFdFrame(random, time, random() & 0x7FF, flags);
        } else if (pick < 950) {
            SlotFields lin = linSlot(time, static_cast<std::uint8_t>(random()), 0x55, static_cast<std::uint8_t>(random()),
                                     kLinHeader | kChecksumPresent | (random() % 50 == 0 ? 1u << 11 : 0u));
            // LIN data lengths of 1 to 8 bytes, while all data bytes are still drawn.
            lin.dataLength = static_cast<std::uint8_t>(1 + random() % 8);
            for (auto& byte : lin.dataBytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            record = recordBytes(lin);
        } else if (pick < 999) {
            SlotFields input = inputSlot(time);
            for (auto& value : input.inputValues) {
                // Each input value lies in 0 to 1199.
                value = static_cast<std::int16_t>(random() % 1200);
            }
            // Five random bits placed at bits 24 to 28 of the record flags.
            input.recordFlags = (random() & 0x1Fu) << 24;
            record = recordBytes(input);
        } else {
            record = recordBytes(overrunSlot());
        }
        slots.insert(slots.end(), record.begin(), record.end());
    }
    return slots;
}

Bytes benchCaptureBytes(std::size_t records)
{
    SettingsValues settings = sampleSettings();
    // Turns on the LIN length check and gives identifiers 0 to 63 expected lengths cycling 1 to 8;
    // identifier 10, for example, expects 1 + 10 % 8 = 3 bytes.
    setLinLengthCheck(settings, 1);
    for (unsigned identifier = 0; identifier < 64; ++identifier) {
        setLinExpectedLength(settings, identifier, static_cast<std::int8_t>(1 + identifier % 8));
    }
    // The settings chunk comes first, then a single monitor chunk holding every slot.
    return captureBytes({settingsChunk(settings), monitorChunk(benchCaptureSlots(records))});
}

namespace {

// One periodic message of the cyclic bus; these fields stay fixed for the run, while its next due
// time lives only in the heap.
struct CyclicMessage {
    std::uint32_t identifier;
    bool extended;
    bool fd;
    bool lin;
    std::uint32_t code;    // length code (CAN) or data length (LIN)
    std::uint32_t period;  // ticks
};

}  // namespace

Bytes cyclicCaptureBytes(std::size_t records)
{
    Random random;
    std::vector<CyclicMessage> messages;
    // 1000 is listed twice, so it is drawn twice as often as each other period; values are ticks
    // from 200 to 10,000.
    const std::uint32_t periods[] = {200, 500, 1000, 1000, 2000, 5000, 10000};
    for (std::uint32_t index = 0; index < 266; ++index) {
        CyclicMessage message{};
        // Indices 250 to 265 are LIN with identifiers 0 to 15; of the rest every fifth is extended
        // and those ending in 1 are CAN FD, which never overlap since the latter are not multiples
        // of five.
        message.lin = index >= 250;
        message.extended = !message.lin && index % 5 == 0;
        message.fd = !message.lin && !message.extended && index % 10 == 1;
        message.identifier = message.lin ? index - 250 : message.extended ? 0x18DA0000u + index * 7 : index * 5;
        // Index 11, for example, is CAN FD with identifier 11 × 5 = 55 and code 9 + 11 % 7 = 13.
        message.code = message.lin ? 1 + index % 8 : message.fd ? 9 + index % 7 : index % 9;
        message.period = periods[random() % std::size(periods)];
        messages.push_back(message);
    }
    // The next frame of each message, earliest first.
    using Next = std::pair<std::uint32_t, std::size_t>;
    // std::greater makes a min-heap on (time, index), so equal times come out lowest index first.
    std::priority_queue<Next, std::vector<Next>, std::greater<>> due;
    const std::uint32_t start = 360'000'000;  // 10:00:00
    for (std::size_t index = 0; index < messages.size(); ++index) {
        // Each message starts at a random phase within its first period, so the cycles do not all
        // line up.
        due.emplace(start + random() % messages[index].period, index);
    }
    Bytes slots;
    slots.reserve(records * 40);
    std::size_t written = 0;
    while (written < records) {
        const auto [time, index] = due.top();
        due.pop();
        const CyclicMessage& message = messages[index];
        // Rescheduled before the loss draw, so a lost frame keeps its cycle; with period 500 at
        // time t the next is due between t + 495 and t + 505.
        due.emplace(time + message.period - 5 + random() % 11, index);
        // About one frame in a thousand is dropped and not counted in written, so exactly records
        // frames are written.
        if (random() % 1000 == 0) {
            continue;  // lost
        }
        Bytes record;
        if (message.lin) {
            SlotFields lin = linSlot(time, static_cast<std::uint8_t>(message.identifier), 0x55, 0,
                                     kLinHeader | kChecksumPresent);
            lin.dataLength = static_cast<std::uint8_t>(message.code);
            for (auto& byte : lin.dataBytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            record = recordBytes(lin);
        } else if (message.fd) {
            record = randomFdFrame(random, time, message.identifier, message.code);
        } else {
            SlotFields slot = canSlot(time, message.identifier, message.extended, message.code);
            slot.dataLength = static_cast<std::uint8_t>(message.code);
            for (auto& byte : slot.dataBytes) {
                byte = static_cast<std::uint8_t>(random());
            }
            record = recordBytes(slot);
        }
        slots.insert(slots.end(), record.begin(), record.end());
        ++written;
    }
    SettingsValues settings = sampleSettings();
    // The only change from the sample settings: a CAN baud rate of 1,000,000.
    setCanBaudRate(settings, 1'000'000);
    return captureBytes({settingsChunk(settings), monitorChunk(slots)});
}

}  // namespace morvatix::testing
