// Microbenchmarks of the conversion's hot pieces.
#include "bench_capture.h"
#include "capture/capture.h"
#include "capture/settings_decoders.h"
#include "conversion/conversion.h"
#include "conversion/formats.h"
#include "frames/bus_bits.h"
#include "report/record_lines.h"
#include "sinks/period_store.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace morvatix::testing {
namespace {

// Slots of one record kind, formatted one after another.
Bytes slotsOfKind(unsigned kind, std::size_t count)
{
    // Draws 40 times the wanted count of mixed records, so even input records, about 4.9% of them,
    // come to roughly twice the count wanted.
    const Bytes all = benchCaptureSlots(count * 40);
    Bytes out;
    // Steps slot by slot, copying only head slots of the wanted kind, one slot each; it stops at
    // count slots and may return fewer.
    for (std::size_t offset = 0; offset + 32 <= all.size() && out.size() < count * 32; offset += 32) {
        const MonitorRecord record{std::span<const std::uint8_t>(all).subspan(offset, 32)};
        if (isHeadSlot(headSlot(record)) && recordKind(record) == kind) {
            out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(offset),
                       all.begin() + static_cast<std::ptrdiff_t>(offset + 32));
        }
    }
    return out;
}

void formatKind(benchmark::State& state, unsigned kind)
{
    const Bytes slots = slotsOfKind(kind, 1024);
    const std::size_t count = slots.size() / 32;
    SettingsValues values = sampleSettings();
    setLinLengthCheck(values, 1);
    // Settings are decoded with the LIN length check on; the table holds a pointer to them, so
    // settings must outlive it.
    const CaptureSettings settings = decodedSettings(values);
    const LinLengthTable table{&settings};
    OwnedLine owned;
    LineBuffer& line = owned.line;
    std::size_t index = 0;
    for (auto _ : state) {
        // Decoded and formatted, as the report's sink has it.
        const MonitorRecord record{std::span<const std::uint8_t>(slots).subspan(32 * index, 32)};
        if (kind == kCanFrame) {
            formatCanFrameLine(decodeCanFrame(record), line);
        } else if (kind == kLinFrame) {
            formatLinFrameLine(decodeLinFrame(record, table), line);
        } else {
            formatInputRecordLine(record, line);
        }
        benchmark::DoNotOptimize(line.text);
        // Cycles through the collected records, back to the first after the last.
        index = index + 1 == count ? 0 : index + 1;
    }
    // One item is one record decoded and formatted.
    state.SetItemsProcessed(state.iterations());
}

void BM_CanFrameLine(benchmark::State& state) { formatKind(state, kCanFrame); }
void BM_LinFrameLine(benchmark::State& state) { formatKind(state, kLinFrame); }
void BM_InputRecordLine(benchmark::State& state) { formatKind(state, kInputRecord); }
BENCHMARK(BM_CanFrameLine);
BENCHMARK(BM_LinFrameLine);
BENCHMARK(BM_InputRecordLine);

void BM_TimeStamp(benchmark::State& state)
{
    OwnedLine owned;
    LineBuffer& line = owned.line;
    // The time rises by one tick per pass so the formatted digits keep changing.
    std::uint32_t time = 472'251'230;
    for (auto _ : state) {
        // Reset each pass so every call starts from the same two leading characters rather than a
        // growing line.
        line.length = 2;
        formatTimeStamp(time++, line);
        benchmark::DoNotOptimize(line.text);
    }
}
BENCHMARK(BM_TimeStamp);

void BM_InputColumns(benchmark::State& state)
{
    // Input records only, up to 256 of them.
    const Bytes slots = slotsOfKind(kInputRecord, 256);
    const std::size_t count = slots.size() / 32;
    OwnedLine owned;
    LineBuffer& line = owned.line;
    std::size_t index = 0;
    for (auto _ : state) {
        // Reset to 68 each pass, so every call starts at the same length.
        line.length = 68;
        formatInputColumns(MonitorRecord{std::span<const std::uint8_t>(slots).subspan(32 * index, 32)}, line);
        benchmark::DoNotOptimize(line.text);
        index = index + 1 == count ? 0 : index + 1;
    }
}
BENCHMARK(BM_InputColumns);

void BM_SettingsDecoders(benchmark::State& state)
{
    const Bytes body = settingsBodyBytes(fullSettingsBody(sampleSettings()));
    // Skips the body's first four bytes; the area's first 32-bit value is group A's length, and
    // group B starts right after it.
    const SettingsBytes area = SettingsBytes(body).subspan(4, 576);
    const std::uint32_t groupALength = area.u32At(0);
    // One settings object reused by every pass of group A's decoder.
    CaptureSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeGroupA(area, settings));
        benchmark::DoNotOptimize(decodeGroupB(area.subspan(groupALength)));
    }
}
BENCHMARK(BM_SettingsDecoders);

// Draws 32-bit numbers from a fixed seed, the same for every build compared.
struct Draws {
    std::uint32_t state = 12345;
    std::uint32_t operator()()
    {
        // Linear congruential step modulo 2^32; the low bits of such a generator repeat quickly,
        // so only the top 24 bits are returned.
        state = state * 1'103'515'245u + 12'345u;
        return state >> 8;
    }
};

// The bus bits of frames of 64 identifiers with random data, as the statistics count them: the bits up to
// the length code kept per identifier. Classic frames of eight bytes, or CAN FD ones of 12 to 64.
void busBits(benchmark::State& state, bool fd)
{
    Draws draw;
    std::vector<Bytes> records;
    for (std::uint32_t index = 0; index < 4096; ++index) {
        // Code and identifier both follow index % 64, so each identifier keeps one length: index
        // 70 is identifier 6 with code 9 + 6 % 7 = 15.
        const std::uint32_t code = fd ? 9 + index % 64 % 7 : 8;
        SlotFields slot = canSlot(0, index % 64, false, (fd ? kFd : 0u) | code);
        slot.dataLength = static_cast<std::uint8_t>(fd ? kFdLengthOfCode[code] : code);
        for (auto& byte : slot.dataBytes) {
            byte = static_cast<std::uint8_t>(draw());
        }
        // CAN FD frames put their bytes past eight in continuation slots; classic ones have none.
        Bytes later(fd ? slot.dataLength - 8u : 0u);
        for (auto& byte : later) {
            byte = static_cast<std::uint8_t>(draw());
        }
        records.push_back(recordBytes(slot, later));
    }
    std::vector<CanFrame> frames;
    // Decoded before timing starts, so only canBusBits is measured.
    for (const Bytes& record : records) {
        frames.push_back(decodeCanFrame(MonitorRecord{record}));
    }
    // One kept header per identifier: frames[index] has identifier index % 64, and 4096 is a
    // multiple of 64, so after wrapping each entry still serves the same identifier.
    CanHeaderBits kept[64];
    std::size_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(canBusBits(frames[index], kept[index % 64]));
        index = index + 1 == frames.size() ? 0 : index + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ClassicBusBits(benchmark::State& state) { busBits(state, false); }
void BM_FdBusBits(benchmark::State& state) { busBits(state, true); }
BENCHMARK(BM_ClassicBusBits);
BENCHMARK(BM_FdBusBits);

// Periods into the stores of many identifiers: cyclic ones (266 identifiers, a few values each, as a
// vehicle's bus) or random ones (18,500 identifiers, spread over seconds: the stores' runs out of cache).
void periodStores(benchmark::State& state, bool cyclic)
{
    const std::uint32_t identifiers = cyclic ? 266 : 18'500;
    const std::uint32_t nominal[] = {200, 500, 1000, 2000, 5000, 10000};
    Draws draw;
    // 2^20 precomputed samples; the power of two lets the loop wrap its index with a mask.
    std::vector<std::uint32_t> owners(1u << 20);
    std::vector<std::uint32_t> periods(owners.size());
    for (std::size_t index = 0; index < owners.size(); ++index) {
        owners[index] = draw() % identifiers;
        // Uniform in the open interval: from 1/1,000,001 to 1,000,000/1,000,001, never 0, so the
        // logarithm below stays finite.
        const double uniform = (draw() % 1'000'000 + 1) / 1'000'001.0;
        // Cyclic periods are the owner's nominal one, fixed by owner % 6, within ±5 ticks; random
        // ones are exponential with mean 33,000 ticks, so u = 0.5 gives about 22,873.
        periods[index] = cyclic ? nominal[owners[index] % 6] - 5 + draw() % 11
                                : static_cast<std::uint32_t>(-33'000.0 * std::log(uniform));
    }
    // One store per identifier, all live together, so the random case spreads its writes over
    // 18,500 of them.
    std::vector<PeriodStore> stores(identifiers);
    std::size_t index = 0;
    for (auto _ : state) {
        addPeriod(stores[owners[index]], periods[index]);
        index = (index + 1) & (owners.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CyclicPeriods(benchmark::State& state) { periodStores(state, true); }
void BM_RandomPeriods(benchmark::State& state) { periodStores(state, false); }
BENCHMARK(BM_CyclicPeriods);
BENCHMARK(BM_RandomPeriods);

// Each output of a 100,000-record capture, read from memory and written
// through the file output to /dev/null: reading, formatting and the writing thread.
void writeToNull(benchmark::State& state, const OutputFormat& format)
{
    // The capture is built and opened once, outside the timed loop.
    const Bytes image = benchCaptureBytes(100'000);
    CaptureOpening opening = openCaptureInMemory(image);
    FormatContext context;
    context.settings = opening.capture.settings;
    // Each pass opens a fresh output, writes the whole capture and finishes it, so opening and
    // finishing the output are timed too.
    for (auto _ : state) {
        Output output;
        int error = 0;
        if (openFileOutput("/dev/null", OutputRules{}, output, error) != OutputOpenResult::ok) {
            state.SkipWithError("cannot open /dev/null");
            // Google Benchmark requires leaving the loop after SkipWithError.
            break;
        }
        RecordCounts counts;
        benchmark::DoNotOptimize(writeFormat(format, opening.capture, context, output, counts));
        benchmark::DoNotOptimize(finishOutput(output));
    }
    // Items are records: 100,000 per pass.
    state.SetItemsProcessed(state.iterations() * 100'000);
}

void BM_Report(benchmark::State& state) { writeToNull(state, reportFormat()); }
// formatNamed's result is dereferenced directly, so each of these names must name a registered
// format.
void BM_CandumpLog(benchmark::State& state) { writeToNull(state, *formatNamed("log")); }
void BM_VectorAsc(benchmark::State& state) { writeToNull(state, *formatNamed("asc")); }
void BM_Pcapng(benchmark::State& state) { writeToNull(state, *formatNamed("pcapng")); }
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandumpLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAsc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcapng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvatix::testing

// Defines main, which runs every registered benchmark.
BENCHMARK_MAIN();
