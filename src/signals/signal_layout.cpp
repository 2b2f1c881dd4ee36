/*
 * Locates a signal's bits in a message, for Intel and Motorola order alike. spanOf gives the first
 * byte, the byte count and the shift; bitsOf marks each bit at byte * 8 + bit.
 */
#include "signals/signal_layout.h"

namespace morvatix {

SignalSpan spanOf(const Signal& signal)
{
    SignalSpan span;
    span.firstByte = signal.startBit / 8;
    const unsigned bit = signal.startBit % 8;
    if (signal.order == ByteOrder::intel) {
        span.shift = bit;
        span.byteCount = (bit + signal.length + 7) / 8;
    } else {
        // Counted from the first byte's top bit, the most significant bit stands at 7 - bit.
        const unsigned lastPosition = 7 - bit + signal.length - 1;
        // Motorola, startBit 4 and length 4: lastPosition = 3 + 3 = 6, so byteCount is 1 and shift
        // is 8 - 1 - 6 = 1. That puts the bits at 4 to 1, with the least significant bit at 1.
        span.byteCount = lastPosition / 8 + 1;
        span.shift = 8 * span.byteCount - 1 - lastPosition;
    }
    return span;
}

MessageBits bitsOf(const Signal& signal)
{
    MessageBits bits;
    if (signal.order == ByteOrder::intel) {
        for (unsigned index = 0; index < signal.length && signal.startBit + index < bits.size(); ++index) {
            bits.set(signal.startBit + index);
        }
        return bits;
    }
    const unsigned first = signal.startBit / 8;
    const unsigned top = 7 - signal.startBit % 8;
    for (unsigned index = 0; index < signal.length; ++index) {
        const unsigned position = top + index;
        const unsigned byte = first + position / 8;
        if (byte >= kMaxMessageBytes) {
            break;
        }
        bits.set(byte * 8 + 7 - position % 8);
    }
    return bits;
}

}  // namespace morvatix
