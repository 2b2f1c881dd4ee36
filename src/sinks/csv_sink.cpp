/*
 * Writes capture records as CSV rows, one row per record, straight into the output's buffer. A
 * single compile-time column table gives each column its name, its documentation and a writer. The
 * header, the rows and the published column docs all come from that table, so they cannot fall out
 * of order. Each sink method wraps its record in an Item that carries a row kind, the raw record,
 * a time and, for frames, a pointer to the decoded frame. writeRow then reserves room, runs every
 * column's writer and commits the bytes. begin must run before any row for the header to come
 * first.
 */
#include "sinks/csv_sink.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"
#include "sinks/csv_row.h"
#include "sinks/record_row.h"

#include <array>
#include <cstring>
#include <tuple>
#include <utility>

namespace morvatix {

namespace {

// The longest row: a CAN FD frame of 64 bytes with every column filled.
constexpr std::size_t kLongestRow = 512;

using Item = RecordRow;

// Writes an input's value in volts from a count of hundredths, split at the decimal point.
void writeInput(Row& row, const Item& item, unsigned index)
{
    if (hasInputs(item)) {
        // The bound caps the value at 327.67 volts, which keeps the whole part small.
        const unsigned value = shownInputValue(item.record, index);  // at most 32767
        // For a shown value of 1234, this writes 12, and the next steps write .34.
        row.length += writeSmallUnsigned(row.out + row.length, value / 100);
        row.character('.');
        row.length += writeTwoDigits(row.out + row.length, value % 100);
    }
}

// `bit` selects one state bit above stateBitsShift: the columns use 4 for state_t and 0 to 3 for
// state_1 to state_4.
void writeStateBit(Row& row, const Item& item, unsigned bit)
{
    if (hasInputs(item)) {
        row.flag(((recordFlags(item.record) >> (record_flags::stateBitsShift + bit)) & 1) != 0);
    }
}

// A LIN finding's flag, written for LIN frames only.
template <typename Found>
void writeLinFlag(Row& row, const Item& item, Found found)
{
    // Rows of any other kind leave the field empty rather than writing 0.
    if (item.kind == RowKind::lin) {
        row.flag(found(item.lin->findings));
    }
}

// A LIN mark: the flag of one of the record's mark bits, written where `present` holds.
void writeLinMark(Row& row, const Item& item, bool present, std::uint32_t mark)
{
    // Callers fold the presence of the byte into `present`, so a missing sync byte, identifier or
    // checksum leaves the field empty instead of showing 0.
    if (item.kind == RowKind::lin && present) {
        row.flag((item.lin->flags & mark) != 0);
    }
}

using namespace record_flags;

// The columns of the records CSV, in order: the header, the rows and the docs are made from this one table.
constexpr auto kColumns = std::make_tuple(
    Column{"time",
           "seconds since 1970 (UTC) with six decimals, as in `.log`: the record's clock time on the capture's day; "
           "with `--relative`, from the first record (`0.000000`). An overrun has the time of the timed record "
           "before it",
           "records of unknown kind; a record cut short that is an overrun or of unknown kind",
           [](Row& row, const Item& item) {
               // Overruns are not timed rows but still get a time, the one their Item carries.
               if (isTimedRow(item) || item.kind == RowKind::overrun) {
                   row.seconds(item.time);
               }
           }},
    Column{"clock", "the analyzer's clock as the report shows it, `13:07:05.123`",
           "overruns, records of unknown kind (also cut short)",
           [](Row& row, const Item& item) {
               if (isTimedRow(item)) {
                   // The buffer starts at the row's current end with length 0, so formatTimeStamp
                   // writes in place and its length is added afterwards.
                   LineBuffer clock{row.out + row.length, 0};
                   formatTimeStamp(timeStamp(item.record), clock);
                   row.length += clock.length;
               }
           }},
    Column{"record_kind",
           "the record's kind number: 0 input record, 1 CAN frame, 2 LIN frame, 7 overrun, 3 to 6 unknown", "never",
           [](Row& row, const Item& item) {
               // An overrun carries an empty record, so its number comes from kOverrunMark rather
               // than from the record.
               row.number(item.kind == RowKind::overrun ? kOverrunMark : recordKind(item.record));
           }},
    Column{"kind", "`input`, `can`, `lin`, `overrun` or `unknown`", "never",
           [](Row& row, const Item& item) {
               // Overruns are named here for the same reason; every other row takes its name from
               // its record's kind.
               row.text(item.kind == RowKind::overrun ? "overrun" : kindName(recordKind(item.record)));
           }},
    Column{"port", "`can` for CAN frames and overruns, `lin` for LIN frames",
           "input records, records of unknown kind, the record cut short",
           [](Row& row, const Item& item) {
               if (item.kind == RowKind::can || item.kind == RowKind::overrun) {
                   row.text("can");
               } else if (item.kind == RowKind::lin) {
                   row.text("lin");
               }
           }},
    Column{"type", "the report's CAN type: `Data`, `Remote`, `FData`, `FData*`, `FData !` or `FData*!`",
           "all but CAN frames",
           [](Row& row, const Item& item) {
               // The report's type column is padded for alignment, and trimming drops that
               // padding.
               if (item.kind == RowKind::can) {
                   row.trimmed(canTypeColumn(*item.can));
               }
           }},
    Column{"identifier",
           "CAN: `0x123` (standard, three digits) or `0x18DAF110` (extended, eight); LIN: `0x10` (two digits, 0x00 "
           "to 0x3F)",
           "LIN frames whose record holds no identifier; all but frames",
           [](Row& row, const Item& item) {
               // Standard identifiers get three hex digits and extended ones get eight, after the
               // 0x prefix, for example 0x123 or 0x18DAF110.
               if (item.kind == RowKind::can) {
                   row.hexValue(frameIdentifier(*item.can), isExtended(*item.can) ? 8 : 3);
               } else if (item.kind == RowKind::lin && item.lin->findings.idPresent) {
                   row.hexValue(item.lin->identifier, 2);
               }
           }},
    Column{"extended", "CAN: 1 for an extended identifier", "all but CAN frames",
           [](Row& row, const Item& item) {
               if (item.kind == RowKind::can) {
                   row.flag(isExtended(*item.can));
               }
           }},
    Column{"remote", "CAN: 1 for a classic remote frame", "all but CAN frames",
           [](Row& row, const Item& item) {
               if (item.kind == RowKind::can) {
                   row.flag(isRemote(*item.can));
               }
           }},
    Column{"fd", "CAN: 1 for a CAN FD frame", "all but CAN frames",
           [](Row& row, const Item& item) {
               if (item.kind == RowKind::can) {
                   row.flag(isFd(*item.can));
               }
           }},
    Column{"dlc",
           "CAN: the report's DLC (a classic frame's length code as recorded, 0 to 15; a CAN FD frame's payload "
           "length of the code). LIN: the length the settings expect for this identifier",
           "LIN frames when the settings turn the length check off or the record lacks sync byte or identifier; all "
           "but frames",
           [](Row& row, const Item& item) {
               // CAN shows the report's length, while LIN shows the expected length, through a
               // signed writer, and only when one is known.
               if (item.kind == RowKind::can) {
                   row.number(shownLength(*item.can));
               } else if (item.kind == RowKind::lin && item.lin->findings.hasExpectedLength) {
                   row.length += writeSigned(row.out + row.length, item.lin->findings.expectedLength);
               }
           }},
    Column{"length",
           "the data bytes the record holds: CAN the payload's length (up to 64); LIN the data length as recorded (0 "
           "to 127)",
           "all but frames",
           [](Row& row, const Item& item) {
               // The CAN length is the one copyPayload returned in canFrame. The LIN length is the
               // recorded one and may exceed the bytes held.
               if (item.kind == RowKind::can) {
                   row.number(item.payloadLength);
               } else if (item.kind == RowKind::lin) {
                   row.number(item.lin->dataLength);
               }
           }},
    Column{"data",
           "the data bytes, two digits each, no spaces: CAN the whole payload (not padded), LIN the first eight at "
           "most",
           "frames without data; all but frames",
           [](Row& row, const Item& item) {
               // LIN data is cut to the bytes the record holds, so a recorded length of 20 still
               // writes at most those bytes.
               if (item.kind == RowKind::can) {
                   row.bytes(item.payload, item.payloadLength);
               } else if (item.kind == RowKind::lin) {
                   row.bytes(item.lin->data, dataBytesHeld(*item.lin));
               }
           }},
    Column{"marks",
           "LIN: the data bytes the report marks with an apostrophe, as a bit mask: `0x01` the first byte to `0x80` "
           "the eighth",
           "all but LIN frames",
           [](Row& row, const Item& item) {
               // The mask keeps one bit per byte held. With three bytes held it is 0x07, so flags
               // of bytes not held never show.
               if (item.kind == RowKind::lin) {
                   row.hexValue(item.lin->flags & ((1u << dataBytesHeld(*item.lin)) - 1), 2);
               }
           }},
    Column{"protected_id", "LIN: the protected identifier as recorded (`0x50`)",
           "LIN frames without identifier; all but LIN frames",
           [](Row& row, const Item& item) {
               // The protected identifier appears under the same condition as the identifier
               // column.
               if (item.kind == RowKind::lin && item.lin->findings.idPresent) {
                   row.hexValue(item.lin->protectedId, 2);
               }
           }},
    Column{"id_mark", "LIN: 1 when the protected identifier is marked",
           "LIN frames without identifier; all but LIN frames",
           [](Row& row, const Item& item) {
               // The same presence test as protected_id, so the mark and the byte are filled or
               // empty together.
               writeLinMark(row, item, item.kind == RowKind::lin && item.lin->findings.idPresent, idMark);
           }},
    Column{"sync", "LIN: the sync byte (`0x55`)", "LIN frames without sync byte; all but LIN frames",
           [](Row& row, const Item& item) {
               // The sync byte is written only when the findings say it is present.
               if (item.kind == RowKind::lin && item.lin->findings.syncPresent) {
                   row.hexValue(item.lin->sync, 2);
               }
           }},
    Column{"sync_mark", "LIN: 1 when the sync byte is marked", "LIN frames without sync byte; all but LIN frames",
           [](Row& row, const Item& item) {
               writeLinMark(row, item, item.kind == RowKind::lin && item.lin->findings.syncPresent, syncMark);
           }},
    Column{"checksum", "LIN: the checksum byte", "LIN frames without checksum; all but LIN frames",
           [](Row& row, const Item& item) {
               // The checksum byte is written only when it is present.
               if (item.kind == RowKind::lin && item.lin->findings.checksumPresent) {
                   row.hexValue(item.lin->checksum, 2);
               }
           }},
    Column{"checksum_mark", "LIN: 1 when the checksum byte is marked",
           "LIN frames without checksum; all but LIN frames",
           [](Row& row, const Item& item) {
               writeLinMark(row, item, item.kind == RowKind::lin && item.lin->findings.checksumPresent, checksumMark);
           }},
    Column{"checksum_type",
           "LIN: which sum the checksum is: `classic` (of the data), `enhanced` (of the protected identifier and the "
           "data) or `unknown` (neither, both, or no identifier)",
           "LIN frames without checksum; all but LIN frames",
           [](Row& row, const Item& item) {
               // The checksum type is judged only when a checksum exists to judge.
               if (item.kind == RowKind::lin && item.lin->findings.checksumPresent) {
                   row.text(checksumTypeName(checksumTypeOf(*item.lin)));
               }
           }},
    Column{"status", "LIN: the report's status letter, `G`, `L`, `S`, `P`, `R` or `C`",
           "LIN frames that show none; all but LIN frames",
           [](Row& row, const Item& item) {
               // The report's status text loses its alignment spaces. What remains can be empty
               // for LIN frames that show no letter.
               if (item.kind == RowKind::lin) {
                   row.trimmed(linStatusColumn(item.lin->findings));
               }
           }},
    Column{"error_text", "LIN: `Frame` or `Illegal`, as in the report",
           "LIN frames without the error flag; all but LIN frames",
           [](Row& row, const Item& item) {
               // Written for every LIN row, so whether the field is empty depends on what
               // linErrorText returns for the findings.
               if (item.kind == RowKind::lin) {
                   row.text(linErrorText(item.lin->findings));
               }
           }},
    Column{"no_response", "LIN: 1 for a whole header and neither data nor checksum, whatever letter `status` shows",
           "all but LIN frames",
           [](Row& row, const Item& item) { writeLinFlag(row, item, [](const LinFindings& f) { return f.noResponse; }); }},
    Column{"parity_error", "LIN: 1 for a parity error as the analyzer marked it", "all but LIN frames",
           [](Row& row, const Item& item) {
               // The flag as the findings hold it, written for LIN rows only.
               writeLinFlag(row, item, [](const LinFindings& f) { return f.parityError; });
           }},
    Column{"checksum_error", "LIN: 1 for a checksum error as the analyzer marked it", "all but LIN frames",
           [](Row& row, const Item& item) {
               // The same for the checksum error.
               writeLinFlag(row, item, [](const LinFindings& f) { return f.checksumError; });
           }},
    Column{"length_mismatch",
           "LIN: 1 when, with the length check on, the data length is other than the expected one or no checksum "
           "follows the data",
           "all but LIN frames",
           [](Row& row, const Item& item) {
               // The same for the length mismatch the findings recorded.
               writeLinFlag(row, item, [](const LinFindings& f) { return f.lengthMismatch; });
           }},
    Column{"sync_error", "LIN: 1 for no sync byte or one that is not `0x55`", "all but LIN frames",
           [](Row& row, const Item& item) {
               // One column covers two cases: a missing sync byte and a wrong one both give 1.
               writeLinFlag(row, item, [](const LinFindings& f) { return !f.syncPresent || f.badSync; });
           }},
    Column{"error_flag", "LIN: 1 when the record's error flag is set", "all but LIN frames",
           [](Row& row, const Item& item) { writeLinFlag(row, item, [](const LinFindings& f) { return f.errorFlag; }); }},
    Column{"in1", "the first input's value in volts with two decimals, as the report shows it",
           "overruns, records of unknown kind, the record cut short",
           [](Row& row, const Item& item) { writeInput(row, item, 0); }},
    Column{"in2", "the second input's value, the same way", "the same",
           [](Row& row, const Item& item) { writeInput(row, item, 1); }},
    Column{"in3", "the third input's value, the same way", "the same",
           [](Row& row, const Item& item) { writeInput(row, item, 2); }},
    Column{"in4", "the fourth input's value, the same way", "the same",
           [](Row& row, const Item& item) { writeInput(row, item, 3); }},
    Column{"t_mark", "1 when the report's line starts with `T `", "the same",
           [](Row& row, const Item& item) {
               // The same rows as the input columns carry the T mark, gated by the same hasInputs
               // test.
               if (hasInputs(item)) {
                   row.flag((recordFlags(item.record) & tMark) != 0);
               }
           }},
    Column{"state_t", "the first of the five digits under the report's `T1234`", "the same",
           [](Row& row, const Item& item) { writeStateBit(row, item, 4); }},
    Column{"state_1", "the digit under `1`", "the same", [](Row& row, const Item& item) { writeStateBit(row, item, 0); }},
    Column{"state_2", "the digit under `2`", "the same", [](Row& row, const Item& item) { writeStateBit(row, item, 1); }},
    Column{"state_3", "the digit under `3`", "the same", [](Row& row, const Item& item) { writeStateBit(row, item, 2); }},
    Column{"state_4", "the digit under `4`", "the same", [](Row& row, const Item& item) { writeStateBit(row, item, 3); }},
    Column{"cut_short",
           "1 for the record cut short at the end of the capture: only its head is there, so its row holds its time, "
           "clock and kind and nothing else; 0 for every other row",
           "never", [](Row& row, const Item& item) { row.flag(item.kind == RowKind::cutShort); }});

// Built at compile time from the same tuple as the rows, so the header's names stay in row order.
constexpr auto kColumnDocs = columnDocs(kColumns);

// Each row either lands whole in the output or, when no room is given, not at all.
bool writeRow(Output& output, const Item& item)
{
    // kLongestRow bounds the worst case, a 64-byte CAN FD payload with every column filled, so the
    // writers never check space themselves.
    char* room = output.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    // The row starts empty at the reserved room.
    Row row{room};
    // Commas go between all fields, empty ones included, so every row has the header's column
    // count, ending in CR LF.
    writeColumns(row, kColumns, item);
    // Only the bytes actually written are committed, not the full reservation.
    return output.endBytes(row.length);
}

}  // namespace

std::span<const ColumnDoc> recordColumns()
{
    // The span refers to a namespace-scope array, so it stays valid for the whole program.
    return kColumnDocs;
}

bool CsvSink::begin()
{
    // The header is built from the docs each time, and only names go in, ended by CR LF as the
    // rows are.
    const std::string header = headerRow(kColumnDocs);
    return output_.writeBytes(header.data(), header.size());
}

bool CsvSink::canFrame(const CanFrame& frame, std::uint64_t time)
{
    // The payload is copied into this stack buffer, and the item points to it, so the item must
    // not outlive this call.
    std::uint8_t payload[kMaxRecordDataBytes];
    // The frame's address is given so the CAN columns can read its identifier, type and flags.
    Item item{RowKind::can, frame.record, time, &frame};
    item.payload = payload;
    // The returned length bounds both the length column and the data column.
    item.payloadLength = copyPayload(frame, payload);
    return writeRow(output_, item);
}

bool CsvSink::linFrame(const LinFrame& frame, std::uint64_t time)
{
    // LIN columns read everything through `item.lin`, which is set right after.
    Item item{RowKind::lin, frame.record, time};
    item.lin = &frame;
    return writeRow(output_, item);
}

bool CsvSink::inputRecord(MonitorRecord record, std::uint64_t time)
{
    // Input records need only the record and time, and the input and state columns read them from
    // the record.
    return writeRow(output_, Item{RowKind::input, record, time});
}

bool CsvSink::overrun(std::uint64_t time)
{
    // An overrun has no record of its own, so an empty record stands in, and the kind column
    // relies on RowKind alone.
    return writeRow(output_, Item{RowKind::overrun, MonitorRecord{}, time});
}

bool CsvSink::unknownRecord(MonitorRecord record)
{
    // The time is 0 because rows of unknown kind never write the time or clock column.
    return writeRow(output_, Item{RowKind::unknown, record, 0});
}

bool CsvSink::cutShortRecord(MonitorRecord head, std::uint64_t time)
{
    // Only the record's head exists, so only time, clock, kind and cut_short come out filled.
    return writeRow(output_, Item{RowKind::cutShort, head, time});
}

}  // namespace morvatix
