#include "sinks/csv_sink.h"

#include "output/digit_writers.h"
#include "report/record_lines.h"

#include <cstring>

namespace morvatix {

namespace {

constexpr char kHeader[] =
    "time,clock,record_kind,kind,port,type,identifier,extended,remote,fd,dlc,length,data,marks,"
    "protected_id,id_mark,sync,sync_mark,checksum,checksum_mark,checksum_type,status,error_text,"
    "no_response,parity_error,checksum_error,length_mismatch,sync_error,error_flag,"
    "in1,in2,in3,in4,t_mark,state_t,state_1,state_2,state_3,state_4,cut_short\r\n";

// The longest row: a CAN FD frame of 64 bytes with every column filled.
constexpr std::size_t kLongestRow = 512;

// A row built straight in the output's buffer, field by field.
struct Row {
    char* out;
    std::size_t length = 0;

    void comma() { out[length++] = ','; }
    // The last column, cut_short, and the line end.
    void end(bool cutShort)
    {
        out[length++] = cutShort ? '1' : '0';
        out[length++] = '\r';
        out[length++] = '\n';
    }
    void text(const char* value)
    {
        const std::size_t size = std::strlen(value);
        std::memcpy(out + length, value, size);
        length += size;
    }
    void field(const char* value)
    {
        text(value);
        comma();
    }
    void flag(bool value)
    {
        out[length++] = value ? '1' : '0';
        comma();
    }
    void empty(unsigned count)
    {
        std::memset(out + length, ',', count);
        length += count;
    }
    void number(std::uint64_t value)
    {
        length += writeUnsigned(out + length, value);
        comma();
    }
    void hexValue(std::uint32_t value, int digits)
    {
        text("0x");
        length += writeHexDigits(out + length, value, digits);
        comma();
    }
    void bytes(const std::uint8_t* data, unsigned count)
    {
        for (unsigned index = 0; index < count; ++index) {
            length += writeHexByte(out + length, data[index]);
        }
        comma();
    }
    // Seconds with six decimals, as the time stamps of the other exports.
    void seconds(std::uint64_t microseconds)
    {
        length += writeUnsigned(out + length, microseconds / 1'000'000);
        out[length++] = '.';
        length += writeZeroPadded(out + length, microseconds % 1'000'000, 6);
        comma();
    }
    // A column's text as the report shows it, without the spaces that align it.
    void trimmed(const char* column)
    {
        const char* start = column;
        while (*start == ' ') {
            ++start;
        }
        std::size_t size = std::strlen(start);
        while (size > 0 && start[size - 1] == ' ') {
            --size;
        }
        std::memcpy(out + length, start, size);
        length += size;
        comma();
    }
};

const char* checksumTypeName(LinChecksumType type)
{
    switch (type) {
    case LinChecksumType::classic:
        return "classic";
    case LinChecksumType::enhanced:
        return "enhanced";
    case LinChecksumType::unknown:
        break;
    }
    return "unknown";
}

// time, clock and record_kind.
void startRow(Row& row, MonitorRecord record, std::uint64_t time, bool timed)
{
    if (timed) {
        row.seconds(time);
        LineBuffer clock{row.out + row.length, 0};
        formatTimeStamp(timeStamp(record), clock);
        row.length += clock.length;
        row.comma();
    } else {
        row.empty(2);
    }
    row.number(recordKind(record));
}

// The inputs in volts and the state bits, as the report shows them; then cut_short.
void endRow(Row& row, MonitorRecord record, bool cutShort)
{
    for (unsigned index = 0; index < 4; ++index) {
        const unsigned value = shownInputValue(record, index);
        row.length += writeUnsigned(row.out + row.length, value / 100);
        row.out[row.length++] = '.';
        row.length += writeTwoDigits(row.out + row.length, value % 100);
        row.comma();
    }
    const std::uint32_t flags = recordFlags(record);
    row.flag((flags & record_flags::tMark) != 0);
    row.flag(((flags >> (record_flags::stateBitsShift + 4)) & 1) != 0);
    for (int bit = 0; bit < 4; ++bit) {
        row.flag(((flags >> (record_flags::stateBitsShift + bit)) & 1) != 0);
    }
    row.end(cutShort);
}

constexpr unsigned kFrameColumns = 8;       // type .. data
constexpr unsigned kLinColumns = 16;        // marks .. error_flag
constexpr unsigned kInputColumns = 10;      // in1 .. state_4

}  // namespace

bool CsvSink::begin()
{
    return output_.writeBytes(kHeader, sizeof kHeader - 1);
}

bool CsvSink::canFrame(const CanFrame& frame, std::uint64_t time)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    Row row{room};
    startRow(row, frame.record, time, true);
    row.field("can");
    row.field("can");
    row.trimmed(canTypeColumn(frame));
    row.hexValue(frameIdentifier(frame), isExtended(frame) ? 8 : 3);
    row.flag(isExtended(frame));
    row.flag(isRemote(frame));
    row.flag(isFd(frame));
    row.number(shownLength(frame));
    std::uint8_t payload[kMaxRecordDataBytes];
    const unsigned length = copyPayload(frame, payload);
    row.number(length);
    row.bytes(payload, length);
    row.empty(kLinColumns);
    endRow(row, frame.record, false);
    return output_.endBytes(row.length);
}

bool CsvSink::linFrame(const LinFrame& frame, std::uint64_t time)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    const LinFindings& found = frame.findings;
    Row row{room};
    startRow(row, frame.record, time, true);
    row.field("lin");
    row.field("lin");
    row.comma();  // type: CAN only
    if (found.idPresent) {
        row.hexValue(frame.identifier, 2);
    } else {
        row.comma();
    }
    row.empty(3);  // extended, remote, fd
    if (found.hasExpectedLength) {
        row.length += writeSigned(row.out + row.length, found.expectedLength);
    }
    row.comma();
    row.number(frame.dataLength);
    row.bytes(frame.data, dataBytesHeld(frame));
    // The marks of the bytes the report shows, as it shows them.
    row.hexValue(frame.flags & ((1u << dataBytesHeld(frame)) - 1), 2);
    using namespace record_flags;
    if (found.idPresent) {
        row.hexValue(frame.protectedId, 2);
        row.flag((frame.flags & idMark) != 0);
    } else {
        row.empty(2);
    }
    if (found.syncPresent) {
        row.hexValue(frame.sync, 2);
        row.flag((frame.flags & syncMark) != 0);
    } else {
        row.empty(2);
    }
    if (found.checksumPresent) {
        row.hexValue(frame.checksum, 2);
        row.flag((frame.flags & checksumMark) != 0);
        row.field(checksumTypeName(checksumTypeOf(frame)));
    } else {
        row.empty(3);
    }
    row.trimmed(linStatusColumn(found));
    row.field(linErrorText(found));
    row.flag(found.noResponse);
    row.flag(found.parityError);
    row.flag(found.checksumError);
    row.flag(found.lengthMismatch);
    row.flag(!found.syncPresent || found.badSync);
    row.flag(found.errorFlag);
    endRow(row, frame.record, false);
    return output_.endBytes(row.length);
}

bool CsvSink::inputRecord(MonitorRecord record, std::uint64_t time)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    Row row{room};
    startRow(row, record, time, true);
    row.field("input");
    row.empty(1 + kFrameColumns + kLinColumns);
    endRow(row, record, false);
    return output_.endBytes(row.length);
}

bool CsvSink::overrun(std::uint64_t time)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    // The report shows no clock and no inputs for an overrun; its time is the record's before it.
    Row row{room};
    row.seconds(time);
    row.comma();
    row.number(kOverrunMark);
    row.field("overrun");
    row.field("can");
    row.empty(kFrameColumns + kLinColumns + kInputColumns);
    row.end(false);
    return output_.endBytes(row.length);
}

bool CsvSink::unknownRecord(MonitorRecord record)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    Row row{room};
    startRow(row, record, 0, false);
    row.field("unknown");
    row.empty(1 + kFrameColumns + kLinColumns + kInputColumns);
    row.end(false);
    return output_.endBytes(row.length);
}

bool CsvSink::cutShortRecord(MonitorRecord head, std::uint64_t time)
{
    char* room = output_.beginBytes(kLongestRow);
    if (room == nullptr) {
        return false;
    }
    // Only its head slot is there: its time and kind, and nothing the lost slots would have held.
    const unsigned kind = recordKind(head);
    const bool timed = isTimedKind(kind);
    Row row{room};
    startRow(row, head, time, timed);
    row.field(kind == kCanFrame ? "can" : kind == kLinFrame ? "lin" : kind == kInputRecord ? "input"
              : kind == kOverrunMark ? "overrun" : "unknown");
    row.empty(1 + kFrameColumns + kLinColumns + kInputColumns);
    row.end(true);
    return output_.endBytes(row.length);
}

}  // namespace morvatix
