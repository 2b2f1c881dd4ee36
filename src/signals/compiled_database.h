// A SignalDatabase compiled for decoding: each signal once turned into an
// extraction step (bytes, shift, mask, sign, scaling), each message found by
// its identifier in constant time. decodeFrame allocates nothing: what it
// gives the visitor points into the database and the frame's bytes.
#pragma once

#include "signals/signal_database.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvatix {

struct DecodeStep {
    const Message* message = nullptr;
    const Signal* signal = nullptr;
    const ValueEncoding* encoding = nullptr;
    std::uint64_t mask = 0;
    double factor = 1;
    double offset = 0;
    std::uint16_t firstByte = 0;
    std::uint8_t byteCount = 0;
    std::uint8_t shift = 0;
    std::uint8_t length = 0;
    std::uint8_t bytesNeeded = 0;
    ByteOrder order = ByteOrder::intel;
    ValueType type = ValueType::integer;
    bool isSigned = false;
    std::int32_t multiplexer = -1;  // the selecting signal's step, or -1
    std::uint32_t firstSelector = 0;
    std::uint32_t selectorCount = 0;
};

struct CompiledMessage {
    const Message* message = nullptr;
    std::uint32_t firstStep = 0;
    std::uint32_t stepCount = 0;
};

// Points into the SignalDatabase it was compiled from, which must outlive it and stay unchanged.
struct CompiledDatabase {
    std::vector<DecodeStep> steps;
    std::vector<SelectorRange> selectors;
    std::vector<CompiledMessage> messages;
    std::array<std::int32_t, 2048> standard{};  // message index + 1 of each 11-bit identifier; 0 for none
    std::array<std::int32_t, 64> lin{};
    std::unordered_map<std::uint32_t, std::int32_t> extended;  // message index
};

CompiledDatabase compileDatabase(const SignalDatabase& database);

// One decoded signal, as given to the visitor.
struct DecodedSignal {
    const Message* message = nullptr;
    const Signal* signal = nullptr;
    ValueType type = ValueType::integer;
    std::uint64_t raw = 0;        // the bits as on the bus (floats: their bit pattern)
    std::int64_t signedRaw = 0;   // sign-extended when the signal is signed, else the raw bits
    std::span<const std::uint8_t> bytes;  // a byte array's bytes
    double physical = 0;          // NaN for byte arrays
    std::string_view unit;
    const char* label = nullptr;  // the value's label, or null
    std::uint32_t step = 0;       // its step in CompiledDatabase::steps
};

// What one frame gave.
struct FrameDecoding {
    bool known = false;      // its identifier is described
    unsigned decoded = 0;    // signals given to the visitor
    unsigned beyondFrame = 0;  // signals (or their multiplexers) past the bytes the frame carries
};

struct DecodeCounts {
    std::uint64_t frames = 0;
    std::uint64_t unknownFrames = 0;
    std::uint64_t signals = 0;
    std::uint64_t signalsBeyondFrame = 0;

    void add(const FrameDecoding& frame)
    {
        ++(frame.known ? frames : unknownFrames);
        signals += frame.decoded;
        signalsBeyondFrame += frame.beyondFrame;
    }
};

inline const CompiledMessage* findMessage(const CompiledDatabase& database, Bus bus, std::uint32_t identifier,
                                          bool extended)
{
    std::int32_t index = 0;
    if (bus == Bus::lin) {
        index = identifier < database.lin.size() ? database.lin[identifier] : 0;
    } else if (!extended) {
        index = identifier < database.standard.size() ? database.standard[identifier] : 0;
    } else {
        const auto found = database.extended.find(identifier);
        index = found == database.extended.end() ? 0 : found->second + 1;
    }
    return index == 0 ? nullptr : &database.messages[static_cast<std::size_t>(index - 1)];
}

// The step's raw bits; the frame must hold step.bytesNeeded bytes.
inline std::uint64_t extractRaw(const DecodeStep& step, const std::uint8_t* data)
{
    const std::uint8_t* bytes = data + step.firstByte;
    const unsigned count = step.byteCount < 8 ? step.byteCount : 8u;
    std::uint64_t value = 0;
    if (step.order == ByteOrder::intel) {
        for (unsigned index = count; index-- > 0;) {
            value = value << 8 | bytes[index];
        }
        value >>= step.shift;
        if (step.byteCount == 9) {  // then the shift is at least 1
            value |= std::uint64_t{bytes[8]} << (64 - step.shift);
        }
    } else {
        for (unsigned index = 0; index < count; ++index) {
            value = value << 8 | bytes[index];
        }
        if (step.byteCount == 9) {
            value = value << (8 - step.shift) | std::uint64_t{bytes[8]} >> step.shift;
        } else {
            value >>= step.shift;
        }
    }
    return value & step.mask;
}

// Whether the signal is present under its multiplexers' values: 1 yes, 0 no,
// -1 when a multiplexer lies past the frame's bytes.
inline int selected(const CompiledDatabase& database, const DecodeStep& step, const std::uint8_t* data,
                    unsigned length)
{
    const DecodeStep* at = &step;
    while (at->multiplexer >= 0) {
        const DecodeStep& selector = database.steps[static_cast<std::size_t>(at->multiplexer)];
        if (selector.bytesNeeded > length) {
            return -1;
        }
        const std::uint64_t value = extractRaw(selector, data);
        bool inRange = false;
        for (std::uint32_t index = 0; index < at->selectorCount && !inRange; ++index) {
            const SelectorRange& range = database.selectors[at->firstSelector + index];
            inRange = value >= range.low && value <= range.high;
        }
        if (!inRange) {
            return 0;
        }
        at = &selector;
    }
    return 1;
}

// The value of one step whose bytes the frame holds.
DecodedSignal decodeStep(const DecodeStep& step, const std::uint8_t* data);

// Decodes one frame: the visitor is called as visitor(const DecodedSignal&)
// for each present signal, in the description's order.
template <typename Visitor>
FrameDecoding decodeFrame(const CompiledDatabase& database, Bus bus, std::uint32_t identifier, bool extended,
                          const std::uint8_t* data, unsigned length, Visitor&& visitor)
{
    FrameDecoding result;
    const CompiledMessage* message = findMessage(database, bus, identifier, extended);
    if (message == nullptr) {
        return result;
    }
    result.known = true;
    for (std::uint32_t index = 0; index < message->stepCount; ++index) {
        const DecodeStep& step = database.steps[message->firstStep + index];
        if (step.bytesNeeded > length) {
            ++result.beyondFrame;
            continue;
        }
        if (step.multiplexer >= 0) {
            const int present = selected(database, step, data, length);
            if (present <= 0) {
                result.beyondFrame += present < 0 ? 1u : 0u;
                continue;
            }
        }
        DecodedSignal decoded = decodeStep(step, data);
        decoded.step = message->firstStep + index;
        visitor(decoded);
        ++result.decoded;
    }
    return result;
}

}  // namespace morvatix
