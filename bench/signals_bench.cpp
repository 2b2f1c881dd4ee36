// Frames decoded into signal values per second, with a DBC of the size a
// vehicle bus has: standard, extended and CAN FD messages, both byte orders,
// multiplexed signals and value tables; and a LIN description.
#include "signals/compiled_database.h"
#include "signals/description_readers.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace morvatix {
namespace {

// One frame to decode: its identifier, whether it is extended, and its data bytes.
struct BenchFrame {
    std::uint32_t identifier = 0;
    bool extended = false;
    std::vector<std::uint8_t> data;
};

// Builds DBC text for 200 messages sharing one value table; each has a 4-bit multiplexer selecting
// A on mode 0 or B on mode 1, little-endian (@1) and big-endian signed (@0-) signals, and a
// one-bit flag.
std::string benchDbc()
{
    std::string text = "VAL_TABLE_ States 0 \"Off\" 1 \"On\" 2 \"Error\" 3 \"Init\" ;\n";
    for (unsigned index = 0; index < 200; ++index) {
        // Indices 3, 7, 11 and so on are extended and multiples of ten are CAN FD with 64 bytes;
        // the two never meet, since the first are odd and the second even.
        const bool extended = index % 4 == 3;
        const bool fd = index % 10 == 0;
        // Extended identifiers are written with bit 31 set, as DBC marks them; standard ones run
        // from 0x100 to 0x1C7.
        const unsigned number = extended ? 0x80000000u + 0x18F00000u + index : 0x100 + index;
        text += "BO_ " + std::to_string(number) + " Message" + std::to_string(index) + ": " + (fd ? "64" : "8") +
                " Node\n";
        text += " SG_ Mode" + std::to_string(index) + " M : 0|4@1+ (1,0) [0|0] \"\" Node\n";
        text += " SG_ State : 4|2@1+ (1,0) [0|3] \"\" Node\n";
        text += " SG_ Speed : 8|16@1+ (0.01,0) [0|655.35] \"km/h\" Node\n";
        text += " SG_ Temp : 31|12@0- (0.1,-40) [-40|200] \"degC\" Node\n";
        text += " SG_ A m0 : 40|8@1+ (1,0) [0|0] \"\" Node\n";
        text += " SG_ B m1 : 47|16@0- (0.5,0) [0|0] \"\" Node\n";
        text += " SG_ Flag : 63|1@1+ (1,0) [0|1] \"\" Node\n";
        if (fd) {
            text += " SG_ Wide : 64|64@1+ (1,0) [0|0] \"\" Node\n";
            // SIG_VALTYPE_ 1 declares Float a 32-bit IEEE float.
            text += " SG_ Float : 135|32@0- (1,0) [0|0] \"\" Node\n";
            text += "SIG_VALTYPE_ " + std::to_string(number) + " Float : 1;\n";
        }
        // Attaches the States table to the message's State signal.
        text += "VAL_ " + std::to_string(number) + " State States ;\n";
    }
    return text;
}

void BM_DecodeCanFrames(benchmark::State& state)
{
    SignalDatabase database;
    DescriptionError error;
    // A parse failure skips the benchmark with the reader's message instead of timing nothing.
    if (!readDbcText(benchDbc(), "bench.dbc", database, error)) {
        state.SkipWithError(describeError(error).c_str());
        return;
    }
    const CompiledDatabase compiled = compileDatabase(database);
    // A fixed seed, so every run decodes the same 4096 frames.
    std::mt19937 random(7);
    std::vector<BenchFrame> frames;
    for (unsigned index = 0; index < 4096; ++index) {
        const Message& message = database.messages[random() % database.messages.size()];
        // Data as long as the message declares: 8 or 64 bytes.
        BenchFrame frame{message.identifier, message.extended, std::vector<std::uint8_t>(message.length)};
        for (std::uint8_t& byte : frame.data) {
            byte = static_cast<std::uint8_t>(random());
        }
        // No standard message here uses 0x7F0, since they run from 0x100 to 0x1C7.
        if (index % 16 == 0) {
            frame.identifier = 0x7F0;  // one frame in sixteen is not described
            frame.extended = false;
        }
        frames.push_back(std::move(frame));
    }
    std::size_t index = 0;
    std::uint64_t signals = 0;
    double sum = 0;
    for (auto _ : state) {
        const BenchFrame& frame = frames[index];
        // The callback adds each physical value to sum, so the decoding cannot be optimized away.
        const FrameDecoding result =
            decodeFrame(compiled, Bus::can, frame.identifier, frame.extended, frame.data.data(),
                        static_cast<unsigned>(frame.data.size()), [&](const DecodedSignal& value) {
                            sum += value.physical;
                            benchmark::DoNotOptimize(value.label);
                        });
        signals += result.decoded;
        index = (index + 1) % frames.size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
    // The mean number of signals decoded per frame, undescribed frames included.
    state.counters["signals/frame"] = static_cast<double>(signals) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DecodeCanFrames);

void BM_DecodeLinFrames(benchmark::State& state)
{
    // 60 LIN frames with identifiers 0 to 59, four bytes each: Level at bit 0, Bits at 8 and Wide
    // at 16.
    std::string text = "Signals {\n";
    std::string frames = "Frames {\n";
    for (unsigned index = 0; index < 60; ++index) {
        const std::string n = std::to_string(index);
        text += "  Level" + n + ": 8, 0, N, M;\n  Bits" + n + ": 2, 0, N, M;\n  Wide" + n + ": 16, 0, N, M;\n";
        frames += "  F" + n + ": " + n + ", N, 4 { Level" + n + ", 0; Bits" + n + ", 8; Wide" + n + ", 16; }\n";
    }
    // Encoding E maps raw 0 to off and raw 1 to 254 to half a percent each; it is given to every
    // Level signal.
    text += "}\n" + frames + "}\nSignal_encoding_types {\n  E { logical_value, 0, \"off\"; physical_value, 1, 254, 0.5, 0, \"%\"; }\n}\n";
    text += "Signal_representation {\n  E:";
    for (unsigned index = 0; index < 60; ++index) {
        text += std::string(index == 0 ? " " : ", ") + "Level" + std::to_string(index);
    }
    text += ";\n}\n";
    SignalDatabase database;
    DescriptionError error;
    if (!readLdfText(text, "bench.ldf", database, error)) {
        state.SkipWithError(describeError(error).c_str());
        return;
    }
    const CompiledDatabase compiled = compileDatabase(database);
    std::mt19937 random(11);
    std::vector<std::uint8_t> data(4096 * 4);
    for (std::uint8_t& byte : data) {
        byte = static_cast<std::uint8_t>(random());
    }
    std::size_t index = 0;
    double sum = 0;
    for (auto _ : state) {
        // Identifiers cycle 0 to 63, so 60 to 63, four in every 64, have no frame; index stays
        // below 4096, so each call reads its own four bytes inside the 16,384.
        decodeFrame(compiled, Bus::lin, static_cast<std::uint32_t>(index % 64), false, data.data() + 4 * index, 4,
                    [&](const DecodedSignal& value) { sum += value.physical; });
        index = (index + 1) % 4096;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeLinFrames);

}  // namespace
}  // namespace morvatix

BENCHMARK_MAIN();
