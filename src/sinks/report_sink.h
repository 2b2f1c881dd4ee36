// The report that morvatix writes: the header block, the column title line and
// one line per record, CR LF line ends.
#pragma once

#include "sinks/sink_contract.h"
#include "output/output.h"
#include "report/header_block.h"
#include "report/record_lines.h"

namespace morvatix {

inline constexpr char kColumnTitleLine[] =
    "---Time stamp---------ID--Type---DLC-St------------Data----------CS----IN1---IN2---IN3---IN4--T1234";

class ReportSink {
public:
    // Every whole record has its line; a record cut short has none.
    static constexpr Carried kCarried{.canFrames = true,
                                      .linFrames = true,
                                      .inputRecords = true,
                                      .overruns = true,
                                      .unknownRecords = true};
    static constexpr TimeRule kTimeRule = TimeRule::recorded;
    static constexpr bool kInRanges = true;  // a record's line depends on no record before it

    ReportSink(Output& output, const SinkContext& context) : output_(output), context_(context) {}

    bool begin()
    {
        return writeHeaderBlock(context_.settings, context_.now, output_) &&
               output_.writeBytes(kColumnTitleLine, sizeof kColumnTitleLine - 1) && output_.writeBytes("\r\n", 2);
    }

    bool canFrame(const CanFrame& frame, std::uint64_t)
    {
        return writeLine([&](LineBuffer& line) { formatCanFrameLine(frame, line); });
    }

    bool linFrame(const LinFrame& frame, std::uint64_t)
    {
        return writeLine([&](LineBuffer& line) { formatLinFrameLine(frame, line); });
    }

    bool inputRecord(MonitorRecord record, std::uint64_t)
    {
        return writeLine([&](LineBuffer& line) { formatInputRecordLine(record, line); });
    }

    bool overrun(std::uint64_t)
    {
        return writeLine([](LineBuffer& line) { formatOverrunLine(line); });
    }

    bool unknownRecord(MonitorRecord record)
    {
        return writeLine([&](LineBuffer& line) { formatUnknownRecordLine(recordKind(record), line); });
    }

    bool finish(const RecordCounts&) { return true; }

private:
    // Builds the line straight in the output's buffer.
    template <typename Format>
    bool writeLine(Format format)
    {
        LineBuffer line = openLine(output_);
        if (line.text == nullptr) {
            return false;
        }
        format(line);
        return closeLine(output_, line);
    }

    Output& output_;
    const SinkContext& context_;
};

}  // namespace morvatix
