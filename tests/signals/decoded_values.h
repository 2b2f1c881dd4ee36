// Decoding in tests: a description read from text, frames decoded into plain
// records that tables of cases can compare.
#pragma once

#include "signals/compiled_database.h"
#include "signals/description_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvatix::testing {

// Owning copies of a DecodedSignal's fields, taken inside the decode callback, so cases can
// compare them after decodeFrame returns.
struct Decoded {
    std::string signal;
    std::uint64_t raw = 0;
    std::int64_t signedRaw = 0;
    double physical = 0;
    std::string unit;
    std::string label;  // "" when none
    // The signal's own bytes, filled for byte-array signals such as the LDF bcd_value and
    // ascii_value encodings checked in ldf_reader_test.cpp.
    std::vector<std::uint8_t> bytes;
};

inline SignalDatabase dbcDatabase(const std::string& text)
{
    SignalDatabase database;
    DescriptionError error;
    // EXPECT_TRUE rather than ASSERT, so a failed read is reported with describeError's text and
    // the test still goes on with whatever the database holds.
    EXPECT_TRUE(readDbcText(text, "test.dbc", database, error)) << describeError(error);
    return database;
}

inline SignalDatabase ldfDatabase(const std::string& text)
{
    SignalDatabase database;
    DescriptionError error;
    EXPECT_TRUE(readLdfText(text, "test.ldf", database, error)) << describeError(error);
    return database;
}

// Collects every signal that decodeFrame reports, in callback order; when decoding is given, it
// also receives the frame's totals, such as beyondFrame.
inline std::vector<Decoded> decodeAll(const CompiledDatabase& compiled, Bus bus, std::uint32_t identifier,
                                      bool extended, const std::vector<std::uint8_t>& data,
                                      FrameDecoding* decoding = nullptr)
{
    std::vector<Decoded> out;
    const FrameDecoding result =
        decodeFrame(compiled, bus, identifier, extended, data.data(), static_cast<unsigned>(data.size()),
                    [&](const DecodedSignal& value) {
                        out.push_back(Decoded{value.signal->name, value.raw, value.signedRaw, value.physical,
                                              std::string(value.unit), value.label ? value.label : "",
                                              std::vector<std::uint8_t>(value.bytes.begin(), value.bytes.end())});
                    });
    if (decoding != nullptr) {
        *decoding = result;
    }
    return out;
}

// The names of the decoded signals, comma-separated.
inline std::string namesOf(const std::vector<Decoded>& values)
{
    std::string names;
    for (const Decoded& value : values) {
        // Puts a comma before every name but the first: {A, B} gives "A,B", and an empty list
        // gives "".
        names += (names.empty() ? "" : ",") + value.signal;
    }
    return names;
}

}  // namespace morvatix::testing
