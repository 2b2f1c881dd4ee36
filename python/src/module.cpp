// The extension module: runs a conversion of the library into memory with the
// GIL released and hands the columns to numpy without copying them. The
// Python side (morvatix/) makes DataFrames, exceptions and warnings of it.
#include "can_messages.h"
#include "record_columns.h"

#include "cli/export_options.h"
#include "cli/messages.h"
#include "conversion/formats.h"
#include "conversion/record_loop.h"
#include "sinks/csv_sink.h"
#include "signals/signal_set.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace py = pybind11;

namespace morvatix::python {

namespace {

// Formats whose sinks write into the object passed as the request's sinkTarget. runConversion
// picks one by Reading, so the target must then be a RecordColumns or a CanMessages respectively,
// as CanMessagesSink's constructor casts it.
constexpr OutputFormat kRecordsFormat =
    formatOf<RecordColumnsSink>("records", "", "the records CSV's columns in memory", "Read");
constexpr OutputFormat kMessagesFormat =
    formatOf<CanMessagesSink>("messages", "", "CAN frames and overruns as the candump log has them", "Read");

// Selects the format runConversion sets on the request; statistics also adds --stats to the
// command line.
enum class Reading { records, messages, statistics, signals };

// What a conversion came to: what went wrong (nothing when `outcome` is "converted") in the exporter's words.
struct Ran {
    // Holds one of outcomeName's names, or "usage" or "description" from runConversion's early
    // returns; callers compare it with "converted" before adding data.
    std::string outcome = "converted";
    std::string message;
    std::string reason;
    std::vector<std::string> notes;
};

// The dict the Python side reads; callers add their data keys to it only when the outcome is
// "converted".
py::dict toDict(const Ran& ran)
{
    py::dict result;
    result["outcome"] = ran.outcome;
    result["message"] = ran.message;
    result["reason"] = ran.reason;
    result["notes"] = ran.notes;
    return result;
}

// Maps each outcome to a snake_case name. cannotCreate, cannotWrite and readerGone, and any value
// not listed, all come out as "cannot_write".
const char* outcomeName(ConversionOutcome outcome)
{
    switch (outcome) {
    case ConversionOutcome::converted:
        return "converted";
    case ConversionOutcome::cannotOpen:
        return "cannot_open";
    case ConversionOutcome::cannotRead:
        return "cannot_read";
    case ConversionOutcome::malformed:
        return "malformed";
    case ConversionOutcome::undated:
        return "undated";
    case ConversionOutcome::noMemory:
        return "no_memory";
    case ConversionOutcome::cannotCreate:
    case ConversionOutcome::cannotWrite:
    case ConversionOutcome::readerGone:
        break;
    }
    return "cannot_write";
}

// Runs the exporter's conversion of `path` with the exporter's options, into `target` or `memory`.
// `rangeEnded`: the sink stopped the walk on purpose (a record range's end), which is no failure.
Ran runConversion(Reading reading, const std::string& path, const std::vector<std::string>& options, void* target,
                  std::string* memory, const bool* rangeEnded = nullptr)
{
    // The options are read by the exporter's own reader, so that they mean, and are refused, as its are.
    std::vector<std::string> words{"morvatix-export"};
    // The reader sees a whole command line: the program name, the caller's options, --stats for
    // statistics, then "--", the capture path and an output name.
    words.insert(words.end(), options.begin(), options.end());
    if (reading == Reading::statistics) {
        words.push_back("--stats");
    }
    words.push_back("--");
    words.push_back(path);
    words.push_back("memory.csv");
    // These pointers point into the strings of `words`, which stays alive until the function
    // returns.
    std::vector<const char*> arguments;
    for (const std::string& word : words) {
        arguments.push_back(word.c_str());
    }
    ExporterOptions read = readExporterOptions(static_cast<int>(arguments.size()), arguments.data());
    Ran ran;
    // A refused option returns before any description is loaded, with the reader's own problem
    // text.
    if (read.action == ExporterAction::usageError) {
        ran.outcome = "usage";
        ran.message = read.problem;
        return ran;
    }
    SignalSet signals;
    if (!read.descriptions.empty()) {
        std::string problem;
        // The GIL stays released until this block ends, including on the early return; only C++
        // strings are touched while it is released.
        py::gil_scoped_release unlocked;
        if (!loadSignalSet(read.descriptions, read.messageNames, read.signalNames, signals, problem)) {
            ran.outcome = "description";
            ran.message = problem;
            return ran;
        }
        // `signals` is local to this function, and the conversion that reads it through the
        // request runs before the function returns.
        read.request.signals = &signals;
    }
    ConversionRequest& request = read.request;
    switch (reading) {
    case Reading::records:
        request.format = &kRecordsFormat;
        break;
    case Reading::messages:
        request.format = &kMessagesFormat;
        break;
    case Reading::statistics:
        request.format = &statisticsFormat(true);
        break;
    case Reading::signals:
        request.format = &signalsFormat();
        break;
    }
    // Record and message reads pass a null memory and a sink target; table reads pass a string and
    // a null target.
    request.memory = memory;
    request.sinkTarget = target;
    ConversionResult result;
    {
        // No Python object may be touched during the conversion: the sinks shown here write only
        // to C++ vectors and blocks.
        py::gil_scoped_release unlocked;
        result = convertCapture(path, "", request);
    }
    // RecordColumnsSink returns false once endRow is reached, and a stopped walk surfaces as
    // cannotWrite. With rangeEnded set, that counts as a full conversion.
    if (rangeEnded != nullptr && *rangeEnded && result.outcome == ConversionOutcome::cannotWrite) {
        result.outcome = ConversionOutcome::converted;
    }
    // The texts come from the outcome after the range rewrite above, so a stopped range reads as a
    // success.
    const ResultText text = resultText(result, path, "", request, Voice::exporter);
    ran.outcome = outcomeName(result.outcome);
    ran.message = text.message;
    ran.reason = text.reason;
    ran.notes = text.notes;
    return ran;
}

// A numpy array over the vector's own memory, which the array then owns.
template <typename Value>
py::array owned(std::vector<Value>&& values)
{
    // The vector is moved to the heap and the array points at its data without copying. The
    // capsule deletes the vector when numpy frees the array.
    auto* kept = new std::vector<Value>(std::move(values));
    py::capsule release(kept, [](void* pointer) { delete static_cast<std::vector<Value>*>(pointer); });
    return py::array_t<Value>(static_cast<py::ssize_t>(kept->size()), kept->data(), release);
}

// A numpy array over a column's rows in `block`, which the array keeps alive.
template <typename Value>
py::array owned(const FixedColumn<Value>& column, const std::shared_ptr<Block>& block)
{
    // Each array holds its own heap copy of the shared_ptr, so the Block lives until the last
    // array over it, and RecordColumns itself, are gone.
    auto* kept = new std::shared_ptr<Block>(block);
    py::capsule release(kept, [](void* pointer) { delete static_cast<std::shared_ptr<Block>*>(pointer); });
    return py::array_t<Value>(static_cast<py::ssize_t>(column.rows), column.values, release);
}

// Tags a column that has no missing-value mask.
template <typename Value>
py::tuple plain(const FixedColumn<Value>& column, const std::shared_ptr<Block>& block)
{
    return py::make_tuple("plain", owned(column, block));
}

// A value array and a missing array, both over the same block.
template <typename Value>
py::tuple owned(const NullableColumn<Value>& column, const std::shared_ptr<Block>& block)
{
    return py::make_tuple("nullable", owned(column.values, block), owned(column.missing, block));
}

// The int8 codes, with -1 for an empty field, and the names in first-seen order, converted to a
// Python list.
py::tuple owned(const CategoryColumn& column, const std::shared_ptr<Block>& block)
{
    return py::make_tuple("category", owned(column.codes, block), column.names);
}

// The hex digits as one str per row (NaN for an empty field, as pandas reads the CSV); pandas
// has no text column without an object per row unless pyarrow is there.
py::tuple owned(HexColumn& column, const std::shared_ptr<Block>&)
{
    // Row i's digits run from the previous row's end to ends[i]; the first row starts at 0.
    const std::size_t rows = column.ends.rows;
    py::array texts(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(rows)});
    PyObject** out = static_cast<PyObject**>(texts.mutable_data());
    // One NaN float is shared by every empty row, each row taking its own reference.
    PyObject* missing = PyFloat_FromDouble(Py_NAN);
    std::uint64_t start = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::uint64_t end = column.ends.values[row];
        PyObject* text = nullptr;
        if (end == start) {
            Py_INCREF(missing);
            text = missing;
        } else {
            // Max char 127 makes a one-byte-per-character string, so the ASCII digits can be
            // copied straight into it.
            text = PyUnicode_New(static_cast<Py_ssize_t>(end - start), 127);
            if (text == nullptr) {
                Py_DECREF(missing);
                throw py::error_already_set();
            }
            std::memcpy(PyUnicode_DATA(text), column.digits.values + start, end - start);
        }
        // Whatever the new array held at this row is released before the row is replaced.
        Py_XDECREF(out[row]);
        out[row] = text;
        start = end;
    }
    Py_DECREF(missing);
    // The digits now live in the Python strings, so their block is freed at once; `ends` stays in
    // the shared block.
    column.digitBlock.reset();
    return py::make_tuple("object", texts);
}

// The Python side receives the columns in this list's order: the fixed columns, then the four
// inputs, t_mark, and the five state flags. The clock column is int64 nanoseconds with INT64_MIN
// for missing, which numpy reads as NaT.
py::list recordColumnArrays(RecordColumns& columns)
{
    const std::shared_ptr<Block>& block = columns.block;
    py::list arrays;
    arrays.append(plain(columns.time, block));
    arrays.append(py::make_tuple("duration", owned(columns.clock, block)));
    arrays.append(plain(columns.recordKind, block));
    arrays.append(owned(columns.kind, block));
    arrays.append(owned(columns.port, block));
    arrays.append(owned(columns.type, block));
    arrays.append(owned(columns.identifier, block));
    arrays.append(owned(columns.extended, block));
    arrays.append(owned(columns.remote, block));
    arrays.append(owned(columns.fd, block));
    arrays.append(owned(columns.dlc, block));
    arrays.append(owned(columns.length, block));
    arrays.append(owned(columns.data, block));
    arrays.append(owned(columns.marks, block));
    arrays.append(owned(columns.protectedId, block));
    arrays.append(owned(columns.idMark, block));
    arrays.append(owned(columns.sync, block));
    arrays.append(owned(columns.syncMark, block));
    arrays.append(owned(columns.checksum, block));
    arrays.append(owned(columns.checksumMark, block));
    arrays.append(owned(columns.checksumType, block));
    arrays.append(owned(columns.status, block));
    arrays.append(owned(columns.errorText, block));
    arrays.append(owned(columns.noResponse, block));
    arrays.append(owned(columns.parityError, block));
    arrays.append(owned(columns.checksumError, block));
    arrays.append(owned(columns.lengthMismatch, block));
    arrays.append(owned(columns.syncError, block));
    arrays.append(owned(columns.errorFlag, block));
    for (const FixedColumn<double>& input : columns.inputs) {
        arrays.append(plain(input, block));
    }
    arrays.append(owned(columns.tMark, block));
    for (const NullableColumn<std::int8_t>& state : columns.state) {
        arrays.append(owned(state, block));
    }
    arrays.append(plain(columns.cutShort, block));
    return arrays;
}

// Walks the capture twice. The first walk sets firstRow to UINT64_MAX, so no row is ever added,
// but rowsSeen counts up to endRow. Example: 100 rows, first_row 10, end_row 50. The walk stops
// with rowsSeen 50, so rows = 40. The second walk adds rows 10 to 49. A first_row past the end
// gives 0 rows.
py::dict readRecords(const std::string& path, const std::vector<std::string>& options, std::uint64_t firstRow,
                     std::uint64_t endRow)
{
    // A first walk counts the rows, so that the columns take exactly their room (the walk alone is fast).
    RecordColumns counted;
    counted.firstRow = UINT64_MAX;
    counted.endRow = endRow;
    const Ran counting = runConversion(Reading::records, path, options, &counted, nullptr, &counted.rangeEnded);
    if (counting.outcome != "converted") {
        return toDict(counting);
    }
    const std::uint64_t rows = counted.rowsSeen > firstRow ? counted.rowsSeen - firstRow : 0;
    RecordColumns columns;
    columns.firstRow = firstRow;
    columns.endRow = endRow;
    columns.layOut(static_cast<std::size_t>(rows));
    Ran ran = runConversion(Reading::records, path, options, &columns, nullptr, &columns.rangeEnded);
    // Overflowed room or a different count means the second walk did not see the rows the first
    // one counted.
    if (ran.outcome == "converted" && (columns.overflowed() || columns.rows() != rows)) {
        ran = Ran{"cannot_read", "Cannot read file " + quotedName(path, Voice::exporter),
                  "it changed while it was read", {}};
    }
    py::dict result = toDict(ran);
    if (ran.outcome == "converted") {
        result["columns"] = recordColumnArrays(columns);
    }
    return result;
}

py::dict readMessages(const std::string& path, const std::vector<std::string>& options)
{
    CanMessages messages;
    // At most a message per 32-byte slot: room from the address space, touched only as messages come.
    std::error_code unknown;
    // The non-throwing overload sets `unknown` instead. On failure nothing is reserved and the
    // vectors just grow. Example: a 3200-byte file reserves 101 messages and 101 times
    // kMaxRecordDataBytes data bytes.
    const std::uintmax_t size = std::filesystem::file_size(path, unknown);
    const std::size_t most = unknown ? 0 : static_cast<std::size_t>(size / 32 + 1);
    messages.time.reserve(most);
    messages.identifier.reserve(most);
    messages.flags.reserve(most);
    messages.dlc.reserve(most);
    messages.ends.reserve(most);
    messages.data.reserve(most * kMaxRecordDataBytes);
    // No rangeEnded is passed, so a sink that stops the walk stays a failure. CanMessagesSink
    // always returns true.
    const Ran ran = runConversion(Reading::messages, path, options, &messages, nullptr);
    py::dict result = toDict(ran);
    if (ran.outcome == "converted") {
        // Each vector is moved into its array. Message i's bytes are data[ends[i-1]:ends[i]], with
        // 0 as the start of the first.
        result["time"] = owned(std::move(messages.time));
        result["identifier"] = owned(std::move(messages.identifier));
        result["flags"] = owned(std::move(messages.flags));
        result["dlc"] = owned(std::move(messages.dlc));
        result["data"] = owned(std::move(messages.data));
        result["ends"] = owned(std::move(messages.ends));
    }
    return result;
}

// can.Message objects of messages [first, last), made as Message.__init__ makes them
// but without running it: its argument handling was most of a read's time. The
// caller has checked that the class has exactly these slots.
py::list makeMessages(const py::type& messageClass, const py::array_t<double>& time,
                      const py::array_t<std::uint32_t>& identifier, const py::array_t<std::uint8_t>& flags,
                      const py::array_t<std::uint8_t>& dlc, const py::array_t<std::uint8_t>& data,
                      const py::array_t<std::uint64_t>& ends, std::size_t first, std::size_t last)
{
    // Slot names in the same order as `values` below; each is set with PyObject_SetAttr.
    static const char* const kNames[] = {"timestamp", "arbitration_id", "is_extended_id", "is_remote_frame",
                                         "is_error_frame", "channel", "dlc", "data",
                                         "is_fd", "is_rx", "bitrate_switch", "error_state_indicator"};
    std::vector<py::str> names;
    for (const char* name : kNames) {
        names.emplace_back(name);
    }
    // unchecked accessors do no bounds checks, so the caller must pass first <= last <= the
    // arrays' length and arrays of one consistent capture.
    const auto times = time.unchecked<1>();
    const auto identifiers = identifier.unchecked<1>();
    const auto flagBits = flags.unchecked<1>();
    const auto lengths = dlc.unchecked<1>();
    const auto bytes = data.unchecked<1>();
    const auto byteEnds = ends.unchecked<1>();
    const py::str channel("can0");
    const auto type = reinterpret_cast<PyTypeObject*>(messageClass.ptr());
    // A list of last - first empty slots. PyList_SET_ITEM fills each slot and steals the
    // reference, which is why the message is released into it.
    py::list messages(last - first);
    for (std::size_t index = first; index < last; ++index) {
        const auto row = static_cast<py::ssize_t>(index);
        // tp_alloc makes the object without running __init__; its new reference is stolen into
        // `message`.
        py::object message = py::reinterpret_steal<py::object>(type->tp_alloc(type, 0));
        if (!message) {
            throw py::error_already_set();
        }
        const std::uint8_t bits = flagBits(row);
        const bool error = (bits & message_flags::error) != 0;
        // The start uses the absolute index, so a batch beginning at first > 0 still finds its
        // bytes from the previous row's end.
        const std::uint64_t start = index == 0 ? 0 : byteEnds(row - 1);
        const char* payload = reinterpret_cast<const char*>(bytes.data(0)) + start;
        // An error frame is Message(timestamp=..., is_error_frame=True): the defaults elsewhere.
        const py::object values[] = {
            py::float_(times(row)),
            py::int_(error ? 0u : identifiers(row)),
            py::bool_(error || (bits & message_flags::extended) != 0),
            py::bool_((bits & message_flags::remote) != 0),
            py::bool_(error),
            error ? py::object(py::none()) : py::object(channel),
            py::int_(lengths(row)),
            py::reinterpret_steal<py::object>(
                PyByteArray_FromStringAndSize(payload, static_cast<Py_ssize_t>(byteEnds(row) - start))),
            py::bool_((bits & message_flags::fd) != 0),
            py::bool_(true),
            py::bool_(false),
            py::bool_(false),
        };
        for (std::size_t slot = 0; slot < names.size(); ++slot) {
            // A null value or a failing setattr leaves a Python error set, which is thrown as
            // error_already_set.
            if (!values[slot] || PyObject_SetAttr(message.ptr(), names[slot].ptr(), values[slot].ptr()) != 0) {
                throw py::error_already_set();
            }
        }
        PyList_SET_ITEM(messages.ptr(), static_cast<py::ssize_t>(index - first), message.release().ptr());
    }
    return messages;
}

// The statistics or the signals table as their CSV, in memory.
py::dict readTable(Reading reading, const std::string& path, const std::vector<std::string>& options)
{
    std::string text;
    const Ran ran = runConversion(reading, path, options, nullptr, &text);
    py::dict result = toDict(ran);
    if (ran.outcome == "converted") {
        result["csv"] = py::bytes(text);
    }
    return result;
}

}  // namespace

}  // namespace morvatix::python

// Exposes the readers to the Python package. read_records defaults to the whole capture.
// make_messages takes positional arguments only.
PYBIND11_MODULE(_morvatix, module)
{
    using namespace morvatix::python;
    module.doc() = "The capture reader of morvatix; see the morvatix package.";
    // The column names come from the report's column documentation.
    module.def("record_column_names", [] {
        std::vector<std::string> names;
        for (const morvatix::ColumnDoc& column : morvatix::recordColumns()) {
            names.emplace_back(column.name);
        }
        return names;
    });
    // Zero-length arrays with the right dtypes; outside Windows, Block maps one byte for a size of
    // zero.
    module.def("empty_record_columns", [] {
        RecordColumns columns;
        columns.layOut(0);
        return recordColumnArrays(columns);
    });
    module.def("read_records", &readRecords, py::arg("path"), py::arg("options"), py::arg("first_row") = 0,
               py::arg("end_row") = UINT64_MAX);
    module.def("read_messages", &readMessages, py::arg("path"), py::arg("options"));
    module.def("make_messages", &makeMessages);
    module.def(
        "read_statistics",
        [](const std::string& path, const std::vector<std::string>& options) {
            return readTable(Reading::statistics, path, options);
        },
        py::arg("path"), py::arg("options"));
    module.def(
        "read_signals",
        [](const std::string& path, const std::vector<std::string>& options) {
            return readTable(Reading::signals, path, options);
        },
        py::arg("path"), py::arg("options"));
}
