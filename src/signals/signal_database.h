// What DBC and LDF files describe, as plain records: messages with their
// signals, and the value encodings (labels, physical ranges) the signals
// point to by index, so that a signal placed in many frames costs no copies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace morvatix {

enum class Bus : std::uint8_t { can, lin };
enum class ByteOrder : std::uint8_t { intel, motorola };
enum class ValueType : std::uint8_t { integer, float32, float64, byteArray };

// Where something was described: an index into SignalDatabase::files, line and column (from 1).
struct Place {
    unsigned file = 0;
    unsigned line = 0;
    unsigned column = 0;
};

struct ValueLabel {
    std::int64_t value = 0;  // the raw value; an unsigned one above INT64_MAX keeps its bits
    std::string text;
};

// LIN: raw values low..high map to raw * factor + offset, in `unit`.
struct PhysicalRange {
    std::int64_t low = 0;
    std::int64_t high = 0;
    double factor = 1;
    double offset = 0;
    std::string unit;
};

enum class TextEncoding : std::uint8_t { none, bcd, ascii };

struct ValueEncoding {
    std::string name;                   // empty for a DBC signal's own VAL_ list
    std::vector<ValueLabel> labels;     // sorted by value, one per value
    std::vector<PhysicalRange> ranges;  // LIN only; a DBC signal has its own factor and offset
    TextEncoding text = TextEncoding::none;
};

// The selector values under which a multiplexed signal is present.
struct SelectorRange {
    std::uint64_t low = 0;
    std::uint64_t high = 0;
};

struct Signal {
    std::string name;
    // DBC: the least significant bit (Intel) or the most significant bit in the
    // DBC's numbering (Motorola); LIN: the bit offset in the frame (Intel).
    unsigned startBit = 0;
    unsigned length = 0;
    ByteOrder order = ByteOrder::intel;
    bool isSigned = false;
    ValueType type = ValueType::integer;
    double factor = 1;
    double offset = 0;
    std::string unit;
    int encoding = -1;  // index into SignalDatabase::encodings
    bool isMultiplexer = false;
    int multiplexer = -1;  // index in the message of the signal that selects this one
    std::vector<SelectorRange> selectedBy;
    std::uint64_t initialValue = 0;  // LIN
    Place place;
};

struct Message {
    Bus bus = Bus::can;
    std::uint32_t identifier = 0;
    bool extended = false;
    std::string name;
    unsigned length = 0;  // bytes
    std::optional<std::uint32_t> cycleTime;  // milliseconds
    std::vector<Signal> signals;  // in the description's order
    Place place;
};

struct SignalDatabase {
    std::vector<std::string> files;  // as the readers were given them
    std::vector<Message> messages;
    std::vector<ValueEncoding> encodings;
};

// A description the readers refused: where, and what they expected there.
struct DescriptionError {
    std::string file;
    unsigned line = 0;
    unsigned column = 0;
    std::string expected;
};

// "FILE:LINE:COLUMN: expected ...".
std::string describeError(const DescriptionError& error);

// The encoding's label for a raw value (signed raw values as they are, unsigned ones by their bits); null when none.
const std::string* labelOf(const ValueEncoding& encoding, std::int64_t raw);

}  // namespace morvatix
