// The records CSV's columns as typed arrays, one value per record, for the
// Python package: the same rows and the same value rules as the CSV sink, with
// numbers kept as numbers and an empty field kept as missing.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace morvatix::python {

// Values with a flag per row of those the CSV leaves empty.
template <typename Value>
struct NullableColumn {
    std::vector<Value> values;
    std::vector<std::uint8_t> missing;

    void reserve(std::size_t rows)
    {
        values.reserve(rows);
        missing.reserve(rows);
    }
    void add(Value value)
    {
        values.push_back(value);
        missing.push_back(0);
    }
    void none()
    {
        values.push_back(Value{});
        missing.push_back(1);
    }
};

// A text column of few distinct values (kind, port, type, ...): a code per row into `names`; -1 for an empty field.
// `names` starts as every value the column documents, so that every capture's column has the same categories.
struct CategoryColumn {
    std::vector<std::int8_t> codes;
    std::vector<std::string> names;

    void add(std::string_view text);
};

// The data bytes as the CSV writes them (hex digits), all rows in one buffer; an empty field is missing.
struct HexColumn {
    std::vector<char> digits;
    std::vector<std::uint64_t> ends;  // where each row's digits end in `digits`

    void add(const std::uint8_t* bytes, unsigned count);
};

// Every column of the records CSV, in its order (the CSV's names are recordColumns()).
struct RecordColumns {
    std::vector<double> time;                 // seconds; NaN where the CSV is empty
    std::vector<std::int64_t> clock;          // nanoseconds since midnight; INT64_MIN where empty
    std::vector<std::uint8_t> recordKind;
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
    std::vector<double> inputs[4];  // volts; NaN where empty
    NullableColumn<std::int8_t> tMark;
    NullableColumn<std::int8_t> state[5];  // state_t, state_1 to state_4
    std::vector<std::int8_t> cutShort;

    // The rows kept: those from `firstRow` (counted from 0 in capture order) up to before `endRow`.
    std::uint64_t firstRow = 0;
    std::uint64_t endRow = UINT64_MAX;
    std::uint64_t rowsSeen = 0;
    bool rangeEnded = false;  // the walk stopped after the last row of the range, on purpose

    // Room for `rows` rows, taken from the address space only: pages are touched as rows come.
    void reserve(std::size_t rows);
    std::size_t rows() const { return recordKind.size(); }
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
