// Microbenchmarks of the conversion's hot pieces.
#include "bench_capture.h"
#include "capture/capture_container.h"
#include "capture/settings_decoders.h"
#include "report/record_lines.h"
#include "report/report_body.h"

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
    CaptureSettings settings = sampleSettings();
    setLinLengthCheck(settings, 1);
    const LinLengthTable table{&settings};
    OwnedLine owned;
    LineBuffer& line = owned.line;
    std::size_t index = 0;
    for (auto _ : state) {
        formatRecord(MonitorRecord{std::span<const std::uint8_t>(slots).subspan(32 * index, 32)}, table, line);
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
    const std::uint32_t groupALength = readU32(area.first<4>());
    CaptureSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeGroupA(area, settings));
        benchmark::DoNotOptimize(decodeGroupB(area.subspan(groupALength), settings));
    }
}
BENCHMARK(BM_SettingsDecoders);

// The whole body of a 100,000-record report, read from memory and written
// through the file target to /dev/null: reading, formatting and the writing thread.
void BM_ReportBody(benchmark::State& state)
{
    const Bytes image = benchCaptureBytes(100'000);
    CaptureSource source = memoryCaptureSource(image);
    CaptureSettings settings;
    MonitorSlotArray slotArray;
    ContainerError error;
    readCaptureContainer(source, settings, slotArray, error);
    for (auto _ : state) {
        ReportFile report;
        if (createReportFile("/dev/null", report) != CreateResult::ok) {
            state.SkipWithError("cannot open /dev/null");
            break;
        }
        benchmark::DoNotOptimize(writeReportBody(report, settings, source, slotArray, LocalTime{}));
        benchmark::DoNotOptimize(closeReportFile(report));
    }
    state.SetItemsProcessed(state.iterations() * 100'000);
}
BENCHMARK(BM_ReportBody)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvatix::testing

BENCHMARK_MAIN();
