// Microbenchmarks of the conversion's hot pieces.
#include "bench_capture.h"
#include "capture/capture.h"
#include "capture/settings_decoders.h"
#include "conversion/conversion.h"
#include "conversion/formats.h"
#include "report/record_lines.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace morvatix::testing {
namespace {

// Slots of one record kind, formatted one after another.
Bytes slotsOfKind(unsigned kind, std::size_t count)
{
    const Bytes all = benchCaptureSlots(count * 40);
    Bytes out;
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
        index = index + 1 == count ? 0 : index + 1;
    }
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
    std::uint32_t time = 472'251'230;
    for (auto _ : state) {
        line.length = 2;
        formatTimeStamp(time++, line);
        benchmark::DoNotOptimize(line.text);
    }
}
BENCHMARK(BM_TimeStamp);

void BM_InputColumns(benchmark::State& state)
{
    const Bytes slots = slotsOfKind(kInputRecord, 256);
    const std::size_t count = slots.size() / 32;
    OwnedLine owned;
    LineBuffer& line = owned.line;
    std::size_t index = 0;
    for (auto _ : state) {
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
    const SettingsBytes area = SettingsBytes(body).subspan(4, 576);
    const std::uint32_t groupALength = area.u32At(0);
    CaptureSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeGroupA(area, settings));
        benchmark::DoNotOptimize(decodeGroupB(area.subspan(groupALength)));
    }
}
BENCHMARK(BM_SettingsDecoders);

// Each output of a 100,000-record capture, read from memory and written
// through the file output to /dev/null: reading, formatting and the writing thread.
void writeToNull(benchmark::State& state, const OutputFormat& format)
{
    const Bytes image = benchCaptureBytes(100'000);
    CaptureOpening opening = openCaptureInMemory(image);
    FormatContext context;
    context.settings = opening.capture.settings;
    for (auto _ : state) {
        Output output;
        int error = 0;
        if (openFileOutput("/dev/null", OutputRules{}, output, error) != OutputOpenResult::ok) {
            state.SkipWithError("cannot open /dev/null");
            break;
        }
        RecordCounts counts;
        benchmark::DoNotOptimize(writeFormat(format, opening.capture, context, output, counts));
        benchmark::DoNotOptimize(finishOutput(output));
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}

void BM_Report(benchmark::State& state) { writeToNull(state, reportFormat()); }
void BM_CandumpLog(benchmark::State& state) { writeToNull(state, *formatNamed("log")); }
void BM_VectorAsc(benchmark::State& state) { writeToNull(state, *formatNamed("asc")); }
void BM_Pcapng(benchmark::State& state) { writeToNull(state, *formatNamed("pcapng")); }
BENCHMARK(BM_Report)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CandumpLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorAsc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pcapng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvatix::testing

BENCHMARK_MAIN();
