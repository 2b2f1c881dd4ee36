/*
 * Fills RecordColumns, a table with one preallocated array per field, from the records a
 * conversion walks. Each RecordColumnsSink call goes through inRange, which counts the row and,
 * only for rows in [firstRow, endRow), builds a RecordRow and hands it to addRow, which appends
 * one value to every column. layOut must run before any row is added, because it points every
 * FixedColumn into one Block sized for a given row count. The hex digits get a second Block of
 * their own. Block maps anonymous memory outside Windows and uses operator new on Windows.
 */
#include "record_columns.h"

#include "report/record_lines.h"
#include "sinks/record_row.h"

#include <cmath>
#include <limits>
#include <new>

#if !defined(_WIN32)
#include <sys/mman.h>
#endif

namespace morvatix::python {

namespace {

using namespace record_flags;

using Item = RecordRow;

// NaN marks a missing time or input; INT64_MIN marks a missing clock.
constexpr double kMissingNumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMissingDuration = std::numeric_limits<std::int64_t>::min();

// A report column without the spaces that align it.
std::string_view trimmed(const char* column)
{
    std::string_view text(column);
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

template <typename Value>
void addIf(NullableColumn<Value>& column, bool present, Value value)
{
    if (present) {
        column.add(value);
    } else {
        column.none();
    }
}

void addFlag(NullableColumn<std::int8_t>& column, bool present, bool value)
{
    addIf(column, present, static_cast<std::int8_t>(value ? 1 : 0));
}

// Adds exactly one value, or one missing mark, to every column for every kind of row, so all
// columns keep the same row count. The record's flags are read only for rows that have inputs.
void addRow(RecordColumns& columns, const Item& item)
{
    const bool can = item.kind == RowKind::can;
    const bool lin = item.kind == RowKind::lin;
    const LinFindings* found = lin ? &item.lin->findings : nullptr;
    const bool timed = isTimedRow(item);
    const bool inputs = hasInputs(item);
    const std::uint32_t flags = inputs ? recordFlags(item.record) : 0;  // an overrun has no record to read

    // Whole microseconds over a power of ten both held exactly: the double nearest the CSV's decimal.
    columns.time.add(timed || item.kind == RowKind::overrun ? static_cast<double>(item.time) / 1e6
                                                                  : kMissingNumber);
    // The report's clock wraps at midnight and shows milliseconds.
    columns.clock.add(timed ? std::int64_t{timeStamp(item.record) / 10u % 86'400'000u} * 1'000'000
                                  : kMissingDuration);
    // An overrun has no record, so it gets its own mark in place of a record kind.
    const unsigned kind = item.kind == RowKind::overrun ? kOverrunMark : recordKind(item.record);
    columns.recordKind.add(static_cast<std::uint8_t>(kind));
    columns.kind.add(item.kind == RowKind::overrun ? "overrun" : kindName(kind));
    columns.port.add(can || item.kind == RowKind::overrun ? "can" : lin ? "lin" : "");
    columns.type.add(can ? trimmed(canTypeColumn(*item.can)) : std::string_view{});
    if (can) {
        columns.identifier.add(frameIdentifier(*item.can));
    } else {
        // A LIN identifier is present only when the frame carried its ID; every other row kind
        // gets a missing value.
        addIf(columns.identifier, lin && found->idPresent, std::uint32_t{lin ? item.lin->identifier : 0u});
    }
    addFlag(columns.extended, can, can && isExtended(*item.can));
    addFlag(columns.remote, can, can && isRemote(*item.can));
    addFlag(columns.fd, can, can && isFd(*item.can));
    if (can) {
        columns.dlc.add(static_cast<std::int16_t>(shownLength(*item.can)));
        columns.length.add(static_cast<std::int16_t>(item.payloadLength));
        columns.data.add(item.payload, item.payloadLength);
    } else if (lin) {
        addIf(columns.dlc, found->hasExpectedLength, static_cast<std::int16_t>(found->expectedLength));
        columns.length.add(item.lin->dataLength);
        columns.data.add(item.lin->data, dataBytesHeld(*item.lin));
    } else {
        columns.dlc.none();
        columns.length.none();
        columns.data.add(nullptr, 0);
    }
    const std::uint32_t linFlags = lin ? item.lin->flags : 0;
    // One mark bit per held data byte, taken from the low bits of the LIN flags. Example: 3 held
    // bytes give mask 0b111.
    addIf(columns.marks, lin,
          static_cast<std::uint8_t>(lin ? linFlags & ((1u << dataBytesHeld(*item.lin)) - 1) : 0));
    addIf(columns.protectedId, lin && found->idPresent, lin ? item.lin->protectedId : std::uint8_t{0});
    addFlag(columns.idMark, lin && found->idPresent, (linFlags & idMark) != 0);
    addIf(columns.sync, lin && found->syncPresent, lin ? item.lin->sync : std::uint8_t{0});
    addFlag(columns.syncMark, lin && found->syncPresent, (linFlags & syncMark) != 0);
    const bool checksum = lin && found->checksumPresent;
    addIf(columns.checksum, checksum, lin ? item.lin->checksum : std::uint8_t{0});
    addFlag(columns.checksumMark, checksum, (linFlags & checksumMark) != 0);
    columns.checksumType.add(checksum ? checksumTypeName(checksumTypeOf(*item.lin)) : "");
    columns.status.add(lin ? trimmed(linStatusColumn(*found)) : std::string_view{});
    columns.errorText.add(lin ? linErrorText(*found) : "");
    addFlag(columns.noResponse, lin, lin && found->noResponse);
    addFlag(columns.parityError, lin, lin && found->parityError);
    addFlag(columns.checksumError, lin, lin && found->checksumError);
    addFlag(columns.lengthMismatch, lin, lin && found->lengthMismatch);
    // A LIN row without a sync byte also counts as a sync error.
    addFlag(columns.syncError, lin, lin && (!found->syncPresent || found->badSync));
    addFlag(columns.errorFlag, lin, lin && found->errorFlag);
    for (unsigned index = 0; index < 4; ++index) {
        // Hundredths of a volt over a hundred: the double nearest the CSV's two decimals.
        columns.inputs[index].add(inputs ? shownInputValue(item.record, index) / 100.0 : kMissingNumber);
    }
    addFlag(columns.tMark, inputs, (flags & tMark) != 0);
    // state_t is the state word's fifth bit, state_1 to state_4 its first four.
    constexpr unsigned kStateBits[5] = {4, 0, 1, 2, 3};
    for (unsigned index = 0; index < 5; ++index) {
        addFlag(columns.state[index], inputs, ((flags >> (stateBitsShift + kStateBits[index])) & 1) != 0);
    }
    // Filled for every row, 1 only for a record that was cut short.
    columns.cutShort.add(item.kind == RowKind::cutShort ? 1 : 0);
}

}  // namespace

// Codes index `names` in first-seen order. Example: "can", "lin", "can" gives codes 0, 1, 0 and
// names [can, lin]. Each text is found by a linear search.
void CategoryColumn::add(std::string_view text)
{
    if (text.empty()) {
        codes.add(-1);
        return;
    }
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == text) {
            codes.add(static_cast<std::int8_t>(index));
            return;
        }
    }
    codes.add(static_cast<std::int8_t>(names.size()));
    names.emplace_back(text);
}

// Two uppercase digits per byte. `ends` holds the running digit count. Example: bytes 0x1F 0xA0
// add "1FA0" and an end 4 higher than the last.
void HexColumn::add(const std::uint8_t* bytes, unsigned count)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned index = 0; index < count; ++index) {
        digits.add(kDigits[bytes[index] >> 4]);
        digits.add(kDigits[bytes[index] & 0xF]);
    }
    ends.add(digits.rows);
}

#if defined(_WIN32)
Block::Block(std::size_t size) : data_(static_cast<std::byte*>(::operator new(size))), size_(size) {}

Block::~Block()
{
    ::operator delete(data_);
}
#else
// A size of zero maps one byte, since mmap refuses a zero length; the destructor unmaps the same
// size_.
Block::Block(std::size_t size) : size_(size == 0 ? 1 : size)
{
    void* memory = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
#if defined(MADV_HUGEPAGE)
    madvise(memory, size_, MADV_HUGEPAGE);  // a hint: without large pages the block works all the same
#endif
    data_ = static_cast<std::byte*>(memory);
}

Block::~Block()
{
    munmap(data_, size_);
}
#endif

namespace {

// Calls visit(column) for every FixedColumn of the table.
template <typename Visit>
void forEachColumn(RecordColumns& columns, Visit visit)
{
    const auto nullable = [&](auto& column) {
        visit(column.values);
        visit(column.missing);
    };
    visit(columns.time);
    visit(columns.clock);
    visit(columns.recordKind);
    for (CategoryColumn* column : {&columns.kind, &columns.port, &columns.type, &columns.checksumType,
                                   &columns.status, &columns.errorText}) {
        visit(column->codes);
    }
    nullable(columns.identifier);
    for (NullableColumn<std::int8_t>* column :
         {&columns.extended, &columns.remote, &columns.fd, &columns.idMark, &columns.syncMark, &columns.checksumMark,
          &columns.noResponse, &columns.parityError, &columns.checksumError, &columns.lengthMismatch,
          &columns.syncError, &columns.errorFlag, &columns.tMark, &columns.state[0], &columns.state[1],
          &columns.state[2], &columns.state[3], &columns.state[4]}) {
        nullable(*column);
    }
    nullable(columns.dlc);
    nullable(columns.length);
    for (NullableColumn<std::uint8_t>* column :
         {&columns.marks, &columns.protectedId, &columns.sync, &columns.checksum}) {
        nullable(*column);
    }
    visit(columns.data.ends);
    for (FixedColumn<double>& column : columns.inputs) {
        visit(column);
    }
    visit(columns.cutShort);
}

}  // namespace

void RecordColumns::layOut(std::size_t rows)
{
    // Each column at an offset aligned for its values, back to back: only the block's last page is part-used.
    std::size_t size = 0;
    forEachColumn(*this, [&](auto& column) {
        using Value = std::remove_reference_t<decltype(*column.values)>;
        // Each column's start is rounded up to its value's alignment. Example: with 10 rows, the
        // eight-byte time and clock take bytes 0 to 160 and recordKind takes 160 to 170.
        size = (size + alignof(Value) - 1) / alignof(Value) * alignof(Value) + rows * sizeof(Value);
    });
    block = std::make_shared<Block>(size);
    std::size_t offset = 0;
    forEachColumn(*this, [&](auto& column) {
        using Value = std::remove_reference_t<decltype(*column.values)>;
        offset = (offset + alignof(Value) - 1) / alignof(Value) * alignof(Value);
        column.values = reinterpret_cast<Value*>(block->data() + offset);
        column.rows = 0;
        column.room = rows;
        offset += rows * sizeof(Value);
    });
    // Room for the largest payload at two digits per byte in every row.
    data.digitBlock = std::make_shared<Block>(rows * 2 * kMaxRecordDataBytes);
    data.digits.values = reinterpret_cast<char*>(data.digitBlock->data());
    data.digits.rows = 0;
    data.digits.room = rows * 2 * kMaxRecordDataBytes;
}

// endRow is checked before counting, so the refused row is not counted. Returning false stops the
// walk. Rows before firstRow are still counted but not added.
template <typename Add>
bool RecordColumnsSink::inRange(Add add)
{
    RecordColumns& columns = columns_;
    if (columns.rowsSeen >= columns.endRow) {
        columns.rangeEnded = true;
        return false;
    }
    if (columns.rowsSeen++ >= columns.firstRow) {
        add();
    }
    return true;
}

bool RecordColumnsSink::canFrame(const CanFrame& frame, std::uint64_t time)
{
    return inRange([&] {
        // The payload copy lives on the stack only while addRow copies its bytes into the columns.
        std::uint8_t payload[kMaxRecordDataBytes];
        Item item{RowKind::can, frame.record, time, &frame};
        item.payload = payload;
        item.payloadLength = copyPayload(frame, payload);
        addRow(columns_, item);
    });
}

bool RecordColumnsSink::linFrame(const LinFrame& frame, std::uint64_t time)
{
    return inRange([&] {
        Item item{RowKind::lin, frame.record, time};
        item.lin = &frame;
        addRow(columns_, item);
    });
}

bool RecordColumnsSink::inputRecord(MonitorRecord record, std::uint64_t time)
{
    return inRange([&] { addRow(columns_, Item{RowKind::input, record, time}); });
}

bool RecordColumnsSink::overrun(std::uint64_t time)
{
    // An overrun carries an empty record; addRow reads no field of it.
    return inRange([&] { addRow(columns_, Item{RowKind::overrun, MonitorRecord{}, time}); });
}

bool RecordColumnsSink::unknownRecord(MonitorRecord record)
{
    return inRange([&] { addRow(columns_, Item{RowKind::unknown, record, 0}); });
}

bool RecordColumnsSink::cutShortRecord(MonitorRecord head, std::uint64_t time)
{
    return inRange([&] { addRow(columns_, Item{RowKind::cutShort, head, time}); });
}

}  // namespace morvatix::python
