/*
 * Decodes each CAN and LIN frame's payload into its signals and writes one CSV row per kept
 * signal. The frame's columns (time, clock, port, identifier) are formatted once into a small
 * prefix. For each decoded signal, that prefix is copied into room reserved from the output, and
 * the signal's columns follow it. `begin` marks the shared tally as decoding and writes the header
 * row from the same column descriptions the rows use. Remote CAN frames and LIN frames with any
 * finding are only counted; the tally also counts written signals, known and unknown frames, and
 * signal bits beyond the frame.
 */
#include "sinks/signals_sink.h"

#include "report/record_lines.h"
#include "signals/signal_set.h"

#include <cmath>
#include <cstring>

namespace morvatix {

namespace {

// What a row is made from: one decoded signal of one frame.
struct SignalItem {
    const SignalSet* set = nullptr;
    MonitorRecord record;
    std::uint64_t time = 0;
    Bus bus = Bus::can;
    std::uint32_t identifier = 0;
    bool extended = false;
    // Null while the frame columns are written; `decodeInto` points it at each decoded signal just
    // before that signal's columns are written.
    const DecodedSignal* value = nullptr;
};

// The largest row: the fixed columns, a 64-byte array as hex, and every text quoted with each character doubled.
std::size_t roomFor(const DecodedSignal& value)
{
    // Each text can double in length when quoted and each array byte becomes two hex digits. For
    // example, message "Engine", signal "Rpm", unit "rpm", no label and no bytes give 12 text
    // characters, so 256 + 0 + 24 = 280 bytes.
    const std::size_t texts = value.message->name.size() + value.signal->name.size() + value.unit.size() +
                              (value.label != nullptr ? std::char_traits<char>::length(value.label) : 0);
    return 256 + 2 * value.bytes.size() + 2 * texts;
}

// The columns of the frame, written once for all its signals' rows.
constexpr auto kFrameColumns = std::make_tuple(
    Column{"time", "seconds since 1970 (UTC) with six decimals, as in the records CSV", "never",
           [](Row& row, const SignalItem& item) { row.seconds(item.time); }},
    Column{"clock", "the analyzer's clock as the report shows it, `13:07:05.123`", "never",
           [](Row& row, const SignalItem& item) {
               // The clock is formatted straight into the row's free space, and the row then grows
               // by exactly what `formatTimeStamp` wrote.
               LineBuffer clock{row.out + row.length, 0};
               formatTimeStamp(timeStamp(item.record), clock);
               row.length += clock.length;
           }},
    Column{"port", "`can` or `lin`", "never",
           [](Row& row, const SignalItem& item) { row.text(item.bus == Bus::can ? "can" : "lin"); }},
    Column{"identifier", "the frame's identifier as in the records CSV (`0x123`, `0x18DAF110`, `0x10`)", "never",
           [](Row& row, const SignalItem& item) {
               // Digit widths: 2 for LIN, 8 for an extended CAN identifier, 3 for a standard one,
               // so 0x123 fills its three digits.
               row.hexValue(item.identifier, item.bus == Bus::lin ? 2 : item.extended ? 8 : 3);
           }});

// The columns of each signal.
constexpr auto kSignalColumns = std::make_tuple(
    Column{"message", "the message's (DBC) or frame's (LDF) name", "never",
           [](Row& row, const SignalItem& item) { row.text(item.set->messageFields[item.value->step]); }},
    Column{"signal", "the signal's name", "never",
           [](Row& row, const SignalItem& item) { row.text(item.set->signalFields[item.value->step]); }},
    Column{"raw",
           "the signal's bits as a whole number (signed for a signed signal); a float's or double's bit pattern as "
           "`0x` and hexadecimal digits; a byte array's bytes as hexadecimal digits",
           "never",
           [](Row& row, const SignalItem& item) {
               const DecodedSignal& value = *item.value;
               switch (value.type) {
               case ValueType::integer:
                   // A signed signal's bits are written from `signedRaw`, so negative values keep
                   // their sign; unsigned ones come from `raw`.
                   if (value.signal->isSigned) {
                       row.length += writeSigned(row.out + row.length, value.signedRaw);
                   } else {
                       row.number(value.raw);
                   }
                   break;
               case ValueType::float32:
                   row.hexValue(static_cast<std::uint32_t>(value.raw), 8);
                   break;
               case ValueType::float64:
                   // The double's high word goes through `hexValue` and its low word follows as
                   // eight more digits, so the 64-bit pattern reads as one 16-digit number.
                   row.hexValue(static_cast<std::uint32_t>(value.raw >> 32), 8);
                   row.length += writeHexDigits(row.out + row.length, static_cast<std::uint32_t>(value.raw), 8);
                   break;
               case ValueType::byteArray:
                   row.bytes(value.bytes.data(), static_cast<unsigned>(value.bytes.size()));
                   break;
               }
           }},
    Column{"value",
           "the physical value: raw × factor + offset (DBC), or by the encoding's physical range the raw value "
           "falls in (LDF; outside every range, and without one, the raw value), to 15 significant digits; a float "
           "or double sent as it is in the shortest decimal that reads back as the same; a BCD array as its number",
           "byte arrays other than BCD",
           [](Row& row, const SignalItem& item) {
               const DecodedSignal& value = *item.value;
               // A non-finite physical value leaves the field empty rather than printing it.
               if (!std::isfinite(value.physical)) {
                   return;
               }
               // A float or double as sent keeps every digit; a scaled whole number is a decimal.
               const bool asSent = value.type != ValueType::integer && value.signal->factor == 1 && value.signal->offset == 0;
               if (asSent) {
                   row.real(value.physical);
               } else {
                   row.decimal(value.physical);
               }
           }},
    Column{"unit", "the unit the description gives", "signals without unit",
           [](Row& row, const SignalItem& item) { row.quoted(item.value->unit); }},
    Column{"label", "the value table's text for the raw value (DBC `VAL_`, LDF `logical_value`)",
           "values without a label",
           [](Row& row, const SignalItem& item) {
               if (item.value->label != nullptr) {
                   row.quoted(item.value->label);
               }
           }});

// Built at compile time from both tuples, frame columns first, so the header's order matches the
// order in which rows are written.
constexpr auto kColumnDocs = columnDocs(std::tuple_cat(kFrameColumns, kSignalColumns));

// Room for the frame's columns: the time's seconds, the clock, the port and an identifier.
constexpr std::size_t kFramePrefix = 64;

// LIN frames the analyzer found fault with are not decoded: their bytes cannot be trusted.
bool hasFinding(const LinFindings& found)
{
    return !found.idPresent || !found.syncPresent || found.badSync || found.noResponse || found.lengthMismatch ||
           found.parityError || found.checksumError || found.errorFlag;
}

// Decodes a frame's bytes and writes a row per signal kept; false when the output cannot take more.
bool decodeInto(Output& output, const SinkContext& context, SignalItem item, const std::uint8_t* data,
                unsigned length)
{
    const SignalSet& set = *context.signals;
    SignalTally& tally = *context.tally;
    bool written = true;
    char prefix[kFramePrefix];
    Row frameRow{prefix};
    // The prefix ends with the comma that separates the frame's columns from the signal's, so each
    // row only appends its signal columns.
    writeFields(frameRow, kFrameColumns, item);
    frameRow.character(',');
    const FrameDecoding decoding =
        decodeFrame(set.compiled, item.bus, item.identifier, item.extended, data, length, [&](const DecodedSignal& value) {
            // After one failed write, later signals of the frame are skipped; signals that are not
            // kept reserve no room.
            if (!written || !set.kept[value.step]) {
                return;
            }
            // Reserves the worst case for this signal; `endBytes` then commits only the length the
            // row actually used.
            char* room = output.beginBytes(frameRow.length + roomFor(value));
            if (room == nullptr) {
                written = false;
                return;
            }
            // The pointer is valid only during this callback, which is also where the row is
            // finished.
            item.value = &value;
            std::memcpy(room, prefix, frameRow.length);
            Row row{room, frameRow.length};
            writeColumns(row, kSignalColumns, item);
            written = output.endBytes(row.length);
            ++tally.signals;
        });
    // Each frame counts once as known or unknown, whether or not any of its signals were kept or
    // written.
    ++(decoding.known ? tally.frames : tally.unknownFrames);
    tally.beyondFrame += decoding.beyondFrame;
    return written;
}

}  // namespace

std::span<const ColumnDoc> signalColumns()
{
    return kColumnDocs;
}

bool SignalsSink::begin()
{
    // The flag is set before any frame arrives, so the tally's decoding counts are marked from the
    // start.
    context_.tally->decoding = true;
    const std::string header = headerRow(kColumnDocs);
    return output_.writeBytes(header.data(), header.size());
}

bool SignalsSink::canFrame(const CanFrame& frame, std::uint64_t time)
{
    // A remote frame carries no data to decode: it is counted and skipped, and returning true lets
    // the export go on.
    if (isRemote(frame)) {
        ++context_.tally->remoteFrames;
        return true;
    }
    std::uint8_t payload[kMaxRecordDataBytes];
    const unsigned length = copyPayload(frame, payload);
    const SignalItem item{context_.signals, frame.record, time, Bus::can, frameIdentifier(frame), isExtended(frame)};
    return decodeInto(output_, context_, item, payload, length);
}

bool SignalsSink::linFrame(const LinFrame& frame, std::uint64_t time)
{
    // Any finding stops decoding, because such a frame's bytes cannot be relied on; the frame is
    // only counted.
    if (hasFinding(frame.findings)) {
        ++context_.tally->linWithFindings;
        return true;
    }
    const SignalItem item{context_.signals, frame.record, time, Bus::lin, frame.identifier, false};
    return decodeInto(output_, context_, item, frame.data, dataBytesHeld(frame));
}

}  // namespace morvatix
