// CSV (RFC 4180, CR LF line ends): a header row, then one row per record of
// every kind in capture order, every value the report shows in a column of
// its own. The columns are one table in csv_sink.cpp.
#pragma once

#include "sinks/csv_row.h"
#include "sinks/sink_contract.h"
#include "output/output.h"
#include "frames/can_frame.h"
#include "frames/lin_frame.h"

#include <span>

namespace morvatix {

// The records CSV's columns, in order.
std::span<const ColumnDoc> recordColumns();

class CsvSink {
public:
    static constexpr Carried kCarried = kEveryKind;
    static constexpr TimeRule kTimeRule = TimeRule::sinceEpoch;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it

    CsvSink(Output& output, const SinkContext&) : output_(output) {}

    bool begin();
    bool canFrame(const CanFrame& frame, std::uint64_t time);
    bool linFrame(const LinFrame& frame, std::uint64_t time);
    bool inputRecord(MonitorRecord record, std::uint64_t time);
    bool overrun(std::uint64_t time);
    bool unknownRecord(MonitorRecord record);
    bool cutShortRecord(MonitorRecord head, std::uint64_t time);
    bool finish(const RecordCounts&) { return true; }

private:
    Output& output_;
};

}  // namespace morvatix
