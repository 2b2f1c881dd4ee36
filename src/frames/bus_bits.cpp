#include "frames/bus_bits.h"

#include <array>

namespace morvatix {

namespace {

// CRC delimiter, ACK slot, ACK delimiter, end of frame, interframe space.
constexpr unsigned kFrameTailBits = 1 + 1 + 1 + 7 + 3;

constexpr std::uint16_t kCrcPolynomial = 0x4599;

// The register after `Width` bits fed into one whose top `Width` bits were `index`.
template <unsigned Width>
constexpr std::array<std::uint16_t, 1u << Width> crcTable()
{
    std::array<std::uint16_t, 1u << Width> table{};
    for (unsigned index = 0; index < (1u << Width); ++index) {
        unsigned crc = index << (15 - Width);
        for (unsigned bit = 0; bit < Width; ++bit) {
            crc = (crc & 0x4000) != 0 ? ((crc << 1) ^ kCrcPolynomial) : (crc << 1);
        }
        table[index] = static_cast<std::uint16_t>(crc & 0x7FFF);
    }
    return table;
}

constexpr auto kCrcTable = crcTable<8>();

// The register after `count` zero bits.
constexpr unsigned crcAfterZeros(unsigned crc, unsigned count)
{
    for (unsigned bit = 0; bit < count; ++bit) {
        crc = ((crc << 1) ^ ((crc & 0x4000) != 0 ? kCrcPolynomial : 0)) & 0x7FFF;
    }
    return crc;
}

// The CRC is linear: after a classic frame's data bytes the register is the one before them moved on by as
// many zero bits, the high and low parts apart, with each byte's own share of it added (its register from
// zero, moved on by the bytes after it). The shares are looked up side by side, not one after another.
struct CrcShares {
    std::array<std::array<std::uint16_t, 256>, 9> movedHigh;  // by the bytes' count, of the register's top 8 bits
    std::array<std::array<std::uint16_t, 128>, 9> movedLow;   // and of its low 7
    std::array<std::array<std::uint16_t, 256>, 8> byteAt;     // by the count of bytes after it
};

constexpr CrcShares crcShares()
{
    CrcShares shares{};
    for (unsigned count = 0; count <= 8; ++count) {
        for (unsigned value = 0; value < 256; ++value) {
            shares.movedHigh[count][value] = static_cast<std::uint16_t>(crcAfterZeros(value << 7, 8 * count));
        }
        for (unsigned value = 0; value < 128; ++value) {
            shares.movedLow[count][value] = static_cast<std::uint16_t>(crcAfterZeros(value, 8 * count));
        }
    }
    for (unsigned after = 0; after < 8; ++after) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            shares.byteAt[after][byte] = static_cast<std::uint16_t>(crcAfterZeros(kCrcTable[byte], 8 * after));
        }
    }
    return shares;
}

constexpr CrcShares kCrcShares = crcShares();
constexpr auto kCrcTable4 = crcTable<4>();  // the length code

// The state between bits: the last bit and how many equal bits end there (0 before the first bit).
constexpr unsigned stuffState(unsigned last, unsigned run)
{
    return last * 5 + run;
}

struct StuffStep {
    std::uint8_t stuffed;
    std::uint8_t state;
};

// `width` bits of `value`, most significant first, from `state`: the stuff bits they take and the state after them.
constexpr StuffStep stuffStep(unsigned state, unsigned value, unsigned width)
{
    unsigned last = state / 5;
    unsigned run = state % 5;
    unsigned stuffed = 0;
    for (int bit = static_cast<int>(width) - 1; bit >= 0; --bit) {
        const unsigned each = (value >> bit) & 1;
        run = run > 0 && each == last ? run + 1 : 1;
        last = each;
        if (run == 5) {
            ++stuffed;
            last ^= 1;
            run = 1;
        }
    }
    return StuffStep{static_cast<std::uint8_t>(stuffed), static_cast<std::uint8_t>(stuffState(last, run))};
}

// `Width` bits from each state.
template <unsigned Width>
constexpr std::array<std::array<StuffStep, 1u << Width>, 10> stuffTable()
{
    std::array<std::array<StuffStep, 1u << Width>, 10> table{};
    for (unsigned state = 0; state < 10; ++state) {
        for (unsigned value = 0; value < (1u << Width); ++value) {
            table[state][value] = stuffStep(state, value, Width);
        }
    }
    return table;
}

constexpr auto kStuffTable = stuffTable<8>();

// kStuffTable flat, by state * 256 + byte, with the state after a byte kept so scaled: the data bytes' states
// form a chain, and a step of it is then one load and one add.
struct ByteStuffing {
    std::array<std::uint16_t, 10 * 256> next;
    std::array<std::uint8_t, 10 * 256> stuffed;
};

constexpr ByteStuffing byteStuffing()
{
    ByteStuffing table{};
    for (unsigned state = 0; state < 10; ++state) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            table.next[state * 256 + byte] = static_cast<std::uint16_t>(kStuffTable[state][byte].state * 256);
            table.stuffed[state * 256 + byte] = kStuffTable[state][byte].stuffed;
        }
    }
    return table;
}

constexpr ByteStuffing kByteStuffing = byteStuffing();

// Up to seven bits from a fresh start, by a marker bit above them and them: the bits a frame's start takes
// ahead of its last whole bytes.
constexpr std::array<StuffStep, 256> leadingStuff()
{
    std::array<StuffStep, 256> table{};
    for (unsigned width = 0; width < 8; ++width) {
        for (unsigned value = 0; value < (1u << width); ++value) {
            table[(1u << width) | value] = stuffStep(stuffState(0, 0), value, width);
        }
    }
    return table;
}

constexpr auto kLeadingStuff = leadingStuff();

constexpr auto kStuffTable7 = stuffTable<7>();  // the CRC-15's last seven bits
constexpr auto kStuffTable4 = stuffTable<4>();  // the length code

// The bits from start of frame up to a point: their CRC-15 and stuffing so far.
struct BitRun {
    unsigned crc = 0;
    unsigned state = stuffState(0, 0);
    unsigned stuffed = 0;
    unsigned bits = 0;
};

// `width` bits of `value`, most significant first, one at a time. `lastIsEnd`:
// the last of them ends the stuffed bits and is then not followed by a stuff bit.
void feedBits(BitRun& run, std::uint32_t value, unsigned width, bool lastIsEnd = false)
{
    unsigned last = run.state / 5;
    unsigned length = run.state % 5;
    for (int bit = static_cast<int>(width) - 1; bit >= 0; --bit) {
        const unsigned each = (value >> bit) & 1;
        const bool feedback = ((each ^ (run.crc >> 14)) & 1) != 0;
        run.crc = ((run.crc << 1) & 0x7FFF) ^ (feedback ? kCrcPolynomial : 0);
        length = length > 0 && each == last ? length + 1 : 1;
        last = each;
        if (length == 5 && !(lastIsEnd && bit == 0)) {
            ++run.stuffed;
            last ^= 1;
            length = 1;
        }
    }
    run.state = stuffState(last, length);
    run.bits += width;
}

// The length code's four bits by the tables.
void feedLengthCode(BitRun& run, unsigned code)
{
    run.crc = ((run.crc << 4) ^ kCrcTable4[((run.crc >> 11) ^ code) & 0xF]) & 0x7FFF;
    const StuffStep step = kStuffTable4[run.state][code];
    run.stuffed += step.stuffed;
    run.state = step.state;
    run.bits += 4;
}

// What makes a frame's bits up to its length code: identifier and format.
std::uint64_t headerKey(const CanFrame& frame)
{
    return std::uint64_t{frameIdentifier(frame)} | std::uint64_t{isExtended(frame)} << 29 |
           std::uint64_t{isFd(frame)} << 30 | std::uint64_t{isRemote(frame)} << 31;
}

// Start of frame (dominant, the leading 0) up to the length code.
BitRun headerRun(const CanFrame& frame)
{
    const std::uint64_t identifier = frameIdentifier(frame);
    std::uint64_t value = 0;
    unsigned width = 0;
    if (isExtended(frame)) {
        // Base identifier, substitute remote request and identifier extension (both recessive), extension.
        value = (identifier >> 18) << 20 | 3u << 18 | (identifier & 0x3FFFF);
        width = 1 + 11 + 2 + 18;
    } else {
        value = identifier & 0x7FF;
        width = 1 + 11;
    }
    if (!isFd(frame)) {
        // Remote request, then identifier extension and r0 (standard) or r1 and r0 (extended): all dominant.
        value = value << 3 | (isRemote(frame) ? 4u : 0u);
        width += 3;
    } else if (isExtended(frame)) {
        // Remote request substitution, FD format, reserved, bit rate switch, error state indicator.
        value = value << 5 | 0b01000;
        width += 5;
    } else {
        // The same with the identifier extension before them.
        value = value << 6 | 0b001000;
        width += 6;
    }
    // The bits ahead of the last whole bytes first, from a fresh start; then the bytes. The CRC starts at 0,
    // which zero bits leave as it is: the leading bits count as a byte of zeros and them.
    const unsigned lead = width % 8;
    const unsigned whole = width / 8;
    const unsigned leading = static_cast<unsigned>(value >> (8 * whole));
    const StuffStep first = kLeadingStuff[(1u << lead) | leading];
    unsigned at = first.state * 256u;
    unsigned stuffed = first.stuffed;
    unsigned crc = kCrcShares.byteAt[whole][leading];
    for (unsigned index = whole; index-- > 0;) {
        const unsigned byte = static_cast<unsigned>(value >> (8 * index)) & 0xFF;
        crc ^= kCrcShares.byteAt[index][byte];
        stuffed += kByteStuffing.stuffed[at + byte];
        at = kByteStuffing.next[at + byte];
    }
    return BitRun{crc, at / 256, stuffed, width};
}

// The stuff bits of `count` bytes from the state at offset `at` (of kByteStuffing), added to `stuffed`;
// returns the state after them. A long run goes as two chains side by side, the second from the state its
// first byte's predecessor leaves from a fresh start (which most bytes leave whatever came before); when the
// first chain ends elsewhere, the second half is counted again from there until it meets the guessed
// chain's states.
unsigned stuffBytes(const std::uint8_t* bytes, unsigned count, unsigned at, unsigned& stuffed)
{
    if (count < 16) {
        for (unsigned index = 0; index < count; ++index) {
            stuffed += kByteStuffing.stuffed[at + bytes[index]];
            at = kByteStuffing.next[at + bytes[index]];
        }
        return at;
    }
    const unsigned half = count / 2;
    const unsigned rest = count - half;
    const std::uint8_t* const second = bytes + half;
    const unsigned guess = kByteStuffing.next[bytes[half - 1]];
    std::uint16_t states[kMaxRecordDataBytes];  // the guessed chain's, after each of its bytes
    std::uint8_t counts[kMaxRecordDataBytes];   // and its stuff bits so far
    unsigned first = at;
    unsigned firstStuffed = 0;
    unsigned guessed = guess;
    unsigned guessedStuffed = 0;
    for (unsigned index = 0; index < half; ++index) {
        firstStuffed += kByteStuffing.stuffed[first + bytes[index]];
        first = kByteStuffing.next[first + bytes[index]];
        guessedStuffed += kByteStuffing.stuffed[guessed + second[index]];
        guessed = kByteStuffing.next[guessed + second[index]];
        states[index] = static_cast<std::uint16_t>(guessed);
        counts[index] = static_cast<std::uint8_t>(guessedStuffed);
    }
    if (rest > half) {
        guessedStuffed += kByteStuffing.stuffed[guessed + second[half]];
        guessed = kByteStuffing.next[guessed + second[half]];
        states[half] = static_cast<std::uint16_t>(guessed);
        counts[half] = static_cast<std::uint8_t>(guessedStuffed);
    }
    stuffed += firstStuffed;
    if (first == guess) {
        stuffed += guessedStuffed;
        return guessed;
    }
    for (unsigned index = 0; index < rest; ++index) {
        stuffed += kByteStuffing.stuffed[first + second[index]];
        first = kByteStuffing.next[first + second[index]];
        if (first == states[index]) {
            stuffed += guessedStuffed - counts[index];
            return guessed;
        }
    }
    return first;
}

}  // namespace

std::uint16_t canCrc15(std::span<const std::uint8_t> bits)
{
    std::uint16_t crc = 0;
    for (const std::uint8_t bit : bits) {
        const bool feedback = (bit ^ (crc >> 14)) & 1;
        crc = static_cast<std::uint16_t>((crc << 1) & 0x7FFF);
        if (feedback) {
            crc ^= 0x4599;
        }
    }
    return crc;
}

unsigned stuffBitCount(std::span<const std::uint8_t> bits, bool stuffAfterLast)
{
    unsigned stuffed = 0;
    unsigned run = 0;
    std::uint8_t last = 2;  // no bit yet
    for (std::size_t index = 0; index < bits.size(); ++index) {
        run = bits[index] == last ? run + 1 : 1;
        last = bits[index];
        if (run == 5 && (stuffAfterLast || index + 1 < bits.size())) {
            ++stuffed;
            last ^= 1;  // the stuff bit is the complement, and the next run starts with it
            run = 1;
        }
    }
    return stuffed;
}

unsigned canBusBits(const CanFrame& frame, CanHeaderBits& header)
{
    std::uint8_t payload[kMaxRecordDataBytes];  // copyPayload writes all that is read of it
    const unsigned bytes = isRemote(frame) ? 0 : busPayloadLength(frame);
    if (bytes > 0) {
        copyPayload(frame, payload);  // zeros past the recorded bytes: CAN FD's padding
    }
    const std::uint64_t key = headerKey(frame);
    if (header.key != key) {
        const BitRun run = headerRun(frame);
        header = CanHeaderBits{key, static_cast<std::uint16_t>(run.crc), static_cast<std::uint8_t>(run.state),
                               static_cast<std::uint8_t>(run.stuffed), static_cast<std::uint8_t>(run.bits)};
    }
    BitRun run{header.crc, header.state, header.stuffed, header.bits};
    if (isFd(frame) && bytes == 0) {
        feedBits(run, lengthCodeOf(frame), 4, true);  // without data the length code ends the stuffed bits
    } else {
        feedLengthCode(run, lengthCodeOf(frame));
    }
    // The data bytes: the state as an offset into kByteStuffing.
    unsigned at = run.state * 256;
    unsigned stuffed = run.stuffed;
    if (!isFd(frame)) {
        unsigned crc = kCrcShares.movedHigh[bytes][run.crc >> 7] ^ kCrcShares.movedLow[bytes][run.crc & 0x7F];
        for (unsigned index = 0; index < bytes; ++index) {
            const unsigned byte = payload[index];
            crc ^= kCrcShares.byteAt[bytes - 1 - index][byte];
            stuffed += kByteStuffing.stuffed[at + byte];
            at = kByteStuffing.next[at + byte];
        }
        // The CRC's own bits are stuffed too, up to its last.
        const StuffStep high = kStuffTable[at / 256][crc >> 7];
        const StuffStep low = kStuffTable7[high.state][crc & 0x7F];
        return run.bits + 8 * bytes + 15 + stuffed + high.stuffed + low.stuffed + kFrameTailBits;
    }
    // CAN FD: the CRC is not needed (its stuff bits are fixed), and the stuffed bits end with the data
    // field: its last bit takes no stuff bit, so the last byte's first seven are all that can.
    if (bytes > 0) {
        at = stuffBytes(payload, bytes - 1, at, stuffed);
        stuffed += kStuffTable7[at / 256][payload[bytes - 1] >> 1].stuffed;
    }
    const bool crc17 = bytes <= 16;
    const unsigned checkBits = 4 + (crc17 ? 17 : 21) + (crc17 ? 6 : 7);  // stuff count, CRC, fixed stuff bits
    return run.bits + 8 * bytes + stuffed + checkBits + kFrameTailBits;
}

unsigned canBusBits(const CanFrame& frame)
{
    CanHeaderBits header;
    return canBusBits(frame, header);
}

unsigned linBusBits(const LinFrame& frame)
{
    const LinFindings& found = frame.findings;
    const unsigned bytes = 2 + dataBytesHeld(frame) + (found.checksumPresent ? 1 : 0);
    return 13 + 1 + 10 * bytes;
}

}  // namespace morvatix
