// The records CSV's columns as typed arrays, one value per record, for the
// Python package: the same rows and the same value rules as the CSV sink, with
// numbers kept as numbers and an empty field kept as missing.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvatix::python {

// Memory for the columns in one block of the address space, asked for in
// large pages where the system has them: page faults, not the values, were
// most of a read's time. Freed when the last array over it goes.
class Block {
public:
    explicit Block(std::size_t size);
    ~Block();
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    std::byte* data() const { return data_; }

private:
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
};

// A column of a known number of rows in a block; a row past them is refused.
template <typename Value>
struct FixedColumn {
    Value* values = nullptr;
    std::size_t rows = 0;
    std::size_t room = 0;
    bool overflowed = false;  // more rows came than the counting walk found (the capture changed)

    void add(Value value)
    {
        if (rows < room) {
            values[rows++] = value;
        } else {
            overflowed = true;
        }
    }
};

// Values with a flag per row of those the CSV leaves empty.
template <typename Value>
struct NullableColumn {
    FixedColumn<Value> values;
    FixedColumn<std::uint8_t> missing;

    void add(Value value)
    {
        values.add(value);
        missing.add(0);
    }
    void none()
    {
        values.add(Value{});
        missing.add(1);
    }
};

// A text column of few distinct values (kind, port, type, ...): a code per row into `names`; -1 for an empty field.
// `names` starts as every value the column documents, so that every capture's column has the same categories.
struct CategoryColumn {
    FixedColumn<std::int8_t> codes;
    std::vector<std::string> names;

    void add(std::string_view text);
};

// The data bytes as the CSV writes them (hex digits), all rows in one buffer; an empty field is missing.
struct HexColumn {
    std::shared_ptr<Block> digitBlock;  // room for the longest payloads; only what is written is touched
    FixedColumn<char> digits;
    FixedColumn<std::uint64_t> ends;  // where each row's digits end in `digits`

    void add(const std::uint8_t* bytes, unsigned count);
};

// Every column of the records CSV, in its order (the CSV's names are recordColumns()).
struct RecordColumns {
    FixedColumn<double> time;                // seconds; NaN where the CSV is empty
    FixedColumn<std::int64_t> clock;         // nanoseconds since midnight; INT64_MIN where empty
    FixedColumn<std::uint8_t> recordKind;
    CategoryColumn kind{{}, {"input", "can", "lin", "overrun", "unknown"}};
    CategoryColumn port{{}, {"can", "lin"}};
    CategoryColumn type{{}, {"Data", "Remote", "FData", "FData*", "FData !", "FData*!"}};
    NullableColumn<std::uint32_t> identifier;
    NullableColumn<std::int8_t> extended;
    NullableColumn<std::int8_t> remote;
    NullableColumn<std::int8_t> fd;
    NullableColumn<std::int16_t> dlc;
    NullableColumn<std::int16_t> length;
    HexColumn data;
    NullableColumn<std::uint8_t> marks;
    NullableColumn<std::uint8_t> protectedId;
    NullableColumn<std::int8_t> idMark;
    NullableColumn<std::uint8_t> sync;
    NullableColumn<std::int8_t> syncMark;
    NullableColumn<std::uint8_t> checksum;
    NullableColumn<std::int8_t> checksumMark;
    CategoryColumn checksumType{{}, {"classic", "enhanced", "unknown"}};
    CategoryColumn status{{}, {"G", "L", "S", "P", "R", "C"}};
    CategoryColumn errorText{{}, {"Frame", "Illegal"}};
    NullableColumn<std::int8_t> noResponse;
    NullableColumn<std::int8_t> parityError;
    NullableColumn<std::int8_t> checksumError;
    NullableColumn<std::int8_t> lengthMismatch;
    NullableColumn<std::int8_t> syncError;
    NullableColumn<std::int8_t> errorFlag;
    FixedColumn<double> inputs[4];  // volts; NaN where empty
    NullableColumn<std::int8_t> tMark;
    NullableColumn<std::int8_t> state[5];  // state_t, state_1 to state_4
    FixedColumn<std::int8_t> cutShort;

    // The rows kept: those from `firstRow` (counted from 0 in capture order) up to before `endRow`.
    std::uint64_t firstRow = 0;
    std::uint64_t endRow = UINT64_MAX;
    std::uint64_t rowsSeen = 0;
    bool rangeEnded = false;  // the walk stopped after the last row of the range, on purpose

    std::shared_ptr<Block> block;  // where the columns' values are

    // Lays out every column for `rows` rows in one new block.
    void layOut(std::size_t rows);
    std::size_t rows() const { return recordKind.rows; }
    bool overflowed() const { return recordKind.overflowed; }
};

// The sink that fills a RecordColumns given as the conversion's sink target.
class RecordColumnsSink {
public:
    static constexpr Carried kCarried = kEveryKind;
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;

    RecordColumnsSink(Output&, const SinkContext& context)
        : columns_(*static_cast<RecordColumns*>(context.target))
    {
    }

    bool begin() { return true; }
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool linFrame(const LinFrame& frame, std::uint64_t time);
    bool inputRecord(MonitorRecord record, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool unknownRecord(MonitorRecord record);
    bool cutShortRecord(MonitorRecord head, std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    // Adds the row that `add` makes when it lies in the range; stops the walk past the range.
    template <typename Add>
    bool inRange(Add add);

    RecordColumns& columns_;
};

}  // namespace morvatix::python
