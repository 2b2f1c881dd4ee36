/*
 * Turns a SignalDatabase into flat decoding tables and decodes one signal's value from a frame's
 * bytes. compileDatabase appends each message's signals as consecutive steps, stores their
 * multiplexer ranges in one shared selector list, and indexes each message by bus and identifier.
 * decodeStep then turns the raw bits of one step into its raw, signed and physical values, label
 * and unit. The compiled tables hold pointers into the source database.
 */
#include "signals/compiled_database.h"

#include "signals/signal_layout.h"

#include <cmath>

namespace morvatix {
namespace {

DecodeStep compileSignal(const SignalDatabase& database, const Message& message, const Signal& signal)
{
    DecodeStep step;
    step.message = &message;
    step.signal = &signal;
    // A negative encoding index means the signal has no encoding.
    if (signal.encoding >= 0) {
        step.encoding = &database.encodings[static_cast<std::size_t>(signal.encoding)];
    }
    const SignalSpan span = spanOf(signal);
    step.firstByte = static_cast<std::uint16_t>(span.firstByte);
    step.byteCount = static_cast<std::uint8_t>(span.byteCount);
    step.shift = static_cast<std::uint8_t>(span.shift);
    // The bytes a frame must hold before this step can be read.
    step.bytesNeeded = static_cast<std::uint8_t>(span.firstByte + span.byteCount);
    step.length = static_cast<std::uint8_t>(signal.length);
    // A length of 64 takes all bits, since shifting by 64 would be undefined.
    step.mask = signal.length >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << signal.length) - 1;
    step.order = signal.order;
    step.type = signal.type;
    step.isSigned = signal.isSigned;
    step.factor = signal.factor;
    step.offset = signal.offset;
    return step;
}

// Packed decimal digits, two to a byte, the first byte the most significant.
double bcdValue(std::span<const std::uint8_t> bytes)
{
    double value = 0;
    for (const std::uint8_t byte : bytes) {
        // E.g. bytes 0x12, 0x34 give 1234.
        value = value * 100 + (byte >> 4) * 10 + (byte & 0x0F);
    }
    return value;
}

}  // namespace

CompiledDatabase compileDatabase(const SignalDatabase& database)
{
    CompiledDatabase compiled;
    compiled.messages.reserve(database.messages.size());
    for (const Message& message : database.messages) {
        CompiledMessage entry;
        entry.message = &message;
        entry.firstStep = static_cast<std::uint32_t>(compiled.steps.size());
        entry.stepCount = static_cast<std::uint32_t>(message.signals.size());
        for (const Signal& signal : message.signals) {
            DecodeStep step = compileSignal(database, message, signal);
            if (signal.multiplexer >= 0) {
                // The signal's multiplexer is an index within its message; adding firstStep makes
                // it an index into the shared steps.
                step.multiplexer = static_cast<std::int32_t>(entry.firstStep) + signal.multiplexer;
                step.firstSelector = static_cast<std::uint32_t>(compiled.selectors.size());
                step.selectorCount = static_cast<std::uint32_t>(signal.selectedBy.size());
                compiled.selectors.insert(compiled.selectors.end(), signal.selectedBy.begin(),
                                          signal.selectedBy.end());
            }
            compiled.steps.push_back(step);
        }
        const auto index = static_cast<std::int32_t>(compiled.messages.size());
        if (message.bus == Bus::lin) {
            // The tables store index + 1 so that zero means no message. LIN identifiers keep 6
            // bits and standard ones keep 11, and a later message with the same masked identifier
            // replaces the earlier one.
            compiled.lin[message.identifier & 0x3F] = index + 1;
        } else if (!message.extended) {
            compiled.standard[message.identifier & 0x7FF] = index + 1;
        } else {
            // The map stores the index itself, and emplace keeps the first message of a repeated
            // extended identifier.
            compiled.extended.emplace(message.identifier, index);
        }
        compiled.messages.push_back(entry);
    }
    return compiled;
}

DecodedSignal decodeStep(const DecodeStep& step, const std::uint8_t* data)
{
    DecodedSignal out;
    out.message = step.message;
    out.signal = step.signal;
    out.type = step.type;
    out.unit = step.signal->unit;
    if (step.type == ValueType::byteArray) {
        // A byte array takes length / 8 whole bytes from its first byte and keeps no raw value.
        out.bytes = std::span<const std::uint8_t>(data + step.firstByte, step.length / 8u);
        out.physical = std::numeric_limits<double>::quiet_NaN();
        if (step.encoding != nullptr && step.encoding->text == TextEncoding::bcd) {
            out.physical = bcdValue(out.bytes);
        }
        return out;
    }
    const std::uint64_t raw = extractRaw(step, data);
    out.raw = raw;
    out.signedRaw = static_cast<std::int64_t>(raw);
    // The value is sign-extended when its top bit is set; e.g. a 4-bit raw 0xE becomes -2.
    if (step.isSigned && step.length < 64 && (raw >> (step.length - 1) & 1) != 0) {
        out.signedRaw = static_cast<std::int64_t>(raw | ~step.mask);
    }
    double value = 0;
    switch (step.type) {
    case ValueType::float32:
        // Float types reinterpret the bits; a float32 uses the low 32.
        value = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
        break;
    case ValueType::float64:
        value = std::bit_cast<double>(raw);
        break;
    default:
        value = step.isSigned ? static_cast<double>(out.signedRaw) : static_cast<double>(raw);
        break;
    }
    double factor = step.factor;
    double offset = step.offset;
    // Labels and ranges apply only to integer signals; the key is the sign-extended value for
    // signed ones.
    if (step.encoding != nullptr && step.type == ValueType::integer) {
        const ValueEncoding& encoding = *step.encoding;
        const std::int64_t key = step.isSigned ? out.signedRaw : static_cast<std::int64_t>(raw);
        if (const std::string* label = labelOf(encoding, key)) {
            out.label = label->c_str();
        }
        // LIN: the range the raw value falls in scales it; outside all of them it stays as it is.
        if (!encoding.ranges.empty()) {
            factor = 1;
            offset = 0;
            out.unit = {};
            for (const PhysicalRange& range : encoding.ranges) {
                if (key >= range.low && key <= range.high) {
                    factor = range.factor;
                    offset = range.offset;
                    out.unit = range.unit;
                    break;
                }
            }
        }
    }
    out.physical = value * factor + offset;
    return out;
}

}  // namespace morvatix
