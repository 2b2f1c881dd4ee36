// Where a signal's bits lie in a message: the bytes it spans and the shift
// that brings its least significant bit down, for both byte orders.
#pragma once

#include "signals/signal_database.h"

#include <bitset>

namespace morvatix {

constexpr unsigned kMaxMessageBytes = 64;

struct SignalSpan {
    unsigned firstByte = 0;
    unsigned byteCount = 0;  // up to 9: a 64-bit signal that does not start on a byte's edge
    unsigned shift = 0;      // Intel: bits below the signal in its first byte; Motorola: bits after it in its last
};

SignalSpan spanOf(const Signal& signal);

// The bytes a message must carry for the signal to be read.
inline unsigned bytesNeeded(const Signal& signal)
{
    const SignalSpan span = spanOf(signal);
    return span.firstByte + span.byteCount;
}

using MessageBits = std::bitset<8 * kMaxMessageBytes>;

// The bit positions (byte * 8 + bit) the signal takes; the signal must fit in 64 bytes.
MessageBits bitsOf(const Signal& signal);

}  // namespace morvatix
