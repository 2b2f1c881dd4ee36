/*
 * Reads DBC and LDF descriptions into one database, rejects any text too long for a row, and
 * rejects any name the options ask for that no description has. It then compiles the database and
 * prepares per-step data for the export. The steps run in a fixed order: every file is read before
 * any check, and the checks run before compiling. The per-step vectors are filled from the
 * compiled steps, so index i in `kept`, `messageFields` and `signalFields` speaks of step i. Any
 * failure stops at once and leaves a one-line `problem`.
 */
#include "signals/signal_set.h"

#include "signals/description_readers.h"

#include <algorithm>

namespace morvatix {

namespace {

// A text longer than this (a name, a unit, a label) is no description a tool wrote; a row must fit the output's buffer.
constexpr std::size_t kLongestText = 4096;

bool named(const std::vector<std::string>& names, const std::string& name)
{
    // An empty list keeps everything, so with no --messages every message passes.
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

// The first of `names` that no message (or signal) of the database has; empty when each is found.
template <typename Has>
std::string missingName(const std::vector<std::string>& names, Has has)
{
    for (const std::string& name : names) {
        if (!has(name)) {
            return name;
        }
    }
    return "";
}

DescriptionError tooLong(const SignalDatabase& database, const Place& place, const char* what)
{
    DescriptionError error;
    // A place whose file index is past the known files gets an empty file name instead of an
    // indexed one.
    error.file = place.file < database.files.size() ? database.files[place.file] : "";
    error.line = place.line;
    error.column = place.column;
    // The bound in this text is kLongestText written out, so the two must change together.
    error.expected = std::string(what) + " of at most 4096 bytes";
    return error;
}

// Every text a row may carry is bounded; false with `error` at the first that is not.
bool textsFit(const SignalDatabase& database, DescriptionError& error)
{
    for (const Message& message : database.messages) {
        if (message.name.size() > kLongestText) {
            error = tooLong(database, message.place, "a message name");
            return false;
        }
        for (const Signal& signal : message.signals) {
            if (signal.name.size() > kLongestText || signal.unit.size() > kLongestText) {
                error = tooLong(database, signal.place, "a signal name and unit");
                return false;
            }
            // A negative encoding index means the signal has no value encoding, so there are no
            // labels or ranges to check.
            if (signal.encoding < 0) {
                continue;
            }
            const ValueEncoding& encoding = database.encodings[static_cast<std::size_t>(signal.encoding)];
            for (const ValueLabel& label : encoding.labels) {
                if (label.text.size() > kLongestText) {
                    error = tooLong(database, signal.place, "value labels");
                    return false;
                }
            }
            for (const PhysicalRange& range : encoding.ranges) {
                if (range.unit.size() > kLongestText) {
                    error = tooLong(database, signal.place, "units");
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string field = "\"";
    for (const char character : text) {
        // A quote is appended twice, so a"b becomes "a""b" inside the surrounding quotes.
        field.append(character == '"' ? 2 : 1, character);
    }
    return field + "\"";
}

bool loadSignalSet(const std::vector<DescriptionFile>& files, const std::vector<std::string>& messageNames,
                   const std::vector<std::string>& signalNames, SignalSet& set, std::string& problem)
{
    DescriptionError error;
    for (const DescriptionFile& file : files) {
        // CAN files are read as DBC and all others as LDF, each into the same database, in the
        // order given.
        const bool read = file.bus == Bus::can ? readDbc(file.path, set.database, error)
                                               : readLdf(file.path, set.database, error);
        if (!read) {
            problem = describeError(error);
            return false;
        }
    }
    // The length check runs once over everything read, before names are matched or anything is
    // compiled.
    if (!textsFit(set.database, error)) {
        problem = describeError(error);
        return false;
    }
    const std::vector<Message>& messages = set.database.messages;
    const std::string message = missingName(messageNames, [&](const std::string& name) {
        return std::any_of(messages.begin(), messages.end(), [&](const Message& each) { return each.name == name; });
    });
    const std::string signal = missingName(signalNames, [&](const std::string& name) {
        return std::any_of(messages.begin(), messages.end(), [&](const Message& each) {
            return std::any_of(each.signals.begin(), each.signals.end(),
                               [&](const Signal& one) { return one.name == name; });
        });
    });
    // When both lists name something missing, only the message name is reported.
    if (!message.empty() || !signal.empty()) {
        problem = !message.empty() ? "--messages names \"" + message + "\", which no description has"
                                   : "--signals names \"" + signal + "\", which no description has";
        return false;
    }
    // Compiled only after every check has passed.
    set.compiled = compileDatabase(set.database);
    set.kept.resize(set.compiled.steps.size());
    for (std::size_t index = 0; index < set.compiled.steps.size(); ++index) {
        const DecodeStep& step = set.compiled.steps[index];
        // A step is kept when its message is in --messages and its signal is in --signals, an
        // empty list passing all. With --messages Engine and no --signals, every signal of Engine
        // is kept. Signal names are matched on their own, so one name keeps that signal in every
        // kept message that has it.
        set.kept[index] = named(messageNames, step.message->name) && named(signalNames, step.signal->name);
        // Quoting is done once per step here, so rows can copy the finished field.
        set.messageFields.push_back(csvField(step.message->name));
        set.signalFields.push_back(csvField(step.signal->name));
    }
    return true;
}

}  // namespace morvatix
