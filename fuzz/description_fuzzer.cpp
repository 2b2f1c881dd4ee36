// Runs both description readers on arbitrary text, then decodes frames cut
// from the same bytes with whatever was read. The sanitizers catch reads out
// of bounds; the checks below catch refusals that do not say where, and
// databases that grow beyond what the text can describe.
#include "signals/compiled_database.h"
#include "signals/description_readers.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

// Each message and each signal takes some bytes of its file.
void requireBounded(const morvatix::SignalDatabase& database, std::size_t size)
{
    std::size_t signals = 0;
    std::size_t text = 0;
    for (const morvatix::Message& message : database.messages) {
        signals += message.signals.size();
        text += message.name.size();
        for (const morvatix::Signal& signal : message.signals) {
            text += signal.name.size() + signal.unit.size() + signal.selectedBy.size();
        }
    }
    for (const morvatix::ValueEncoding& encoding : database.encodings) {
        text += encoding.labels.size() + encoding.ranges.size();
    }
    require(database.messages.size() <= size / 4 + 1);
    require(signals <= size / 4 + 1);
    require(text <= 3 * size + 1);  // a Windows-1252 byte becomes up to three UTF-8 bytes
}

void decodeFrom(const morvatix::SignalDatabase& database, const std::uint8_t* data, std::size_t size)
{
    const morvatix::CompiledDatabase compiled = morvatix::compileDatabase(database);
    for (const morvatix::Message& message : database.messages) {
        for (unsigned length : {0u, message.length / 2, message.length}) {
            // Frame bytes taken from the input, exactly `length` of them so that the sanitizer sees any overread.
            std::uint8_t* frame = static_cast<std::uint8_t*>(std::malloc(length == 0 ? 1 : length));
            for (unsigned index = 0; index < length; ++index) {
                frame[index] = size == 0 ? 0 : data[(index * 7 + message.identifier) % size];
            }
            unsigned seen = 0;
            const morvatix::FrameDecoding result = morvatix::decodeFrame(
                compiled, message.bus, message.identifier, message.extended, frame, length,
                [&](const morvatix::DecodedSignal& value) {
                    require(value.message == &message);
                    require(value.bytes.empty() || (value.bytes.data() >= frame && value.bytes.data() + value.bytes.size() <= frame + length));
                    ++seen;
                });
            require(result.known && result.decoded == seen);
            require(seen + result.beyondFrame <= message.signals.size());
            std::free(frame);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool ldf : {false, true}) {
        morvatix::SignalDatabase database;
        morvatix::DescriptionError error;
        const bool read = ldf ? morvatix::readLdfText(text, "fuzz", database, error)
                              : morvatix::readDbcText(text, "fuzz", database, error);
        if (!read) {
            require(error.file == "fuzz" && error.line >= 1 && error.column >= 1 && !error.expected.empty());
            require(database.messages.empty() && database.files.empty());
            continue;
        }
        requireBounded(database, size);
        decodeFrom(database, data, size);
    }
    return 0;
}
