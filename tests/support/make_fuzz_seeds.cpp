// Writes the fuzzer's seed captures, valid and malformed, into a folder:
// make-fuzz-seeds DIR
#include "capture_writer.h"
#include "sample_capture.h"

#include <cstdio>
#include <exception>
#include <string>

namespace morvatix::testing {
namespace {

// Builds each seed as a name and its capture bytes; every seed except "sample" starts from
// sampleSettings, and the malformed ones change a single thing of a valid capture.
std::vector<std::pair<std::string, Bytes>> seeds()
{
    std::vector<std::pair<std::string, Bytes>> out;
    const SettingsValues settings = sampleSettings();
    out.emplace_back("sample", sampleCaptureBytes());
    out.emplace_back("settings-only", captureBytes({settingsChunk(settings)}));
    // Twenty zero bytes are fewer than one 32-byte slot, so this monitor chunk holds only a
    // partial slot.
    out.emplace_back("empty-monitor", captureBytes({settingsChunk(settings), monitorChunk(Bytes(20, 0))}));

    SettingsValues table = settings;
    setLinLengthCheck(table, 1);
    for (unsigned id = 0; id < 64; ++id) {
        // Even identifiers expect identifier modulo 9 (identifier 12 gives 3), and odd ones expect
        // the negative identifier (13 gives -13), so the table holds both small and negative
        // lengths.
        setLinExpectedLength(table, id, static_cast<std::int8_t>(id % 2 == 0 ? static_cast<int>(id % 9) : -static_cast<int>(id)));
    }
    Bytes lin;
    for (std::uint32_t flags : {0x0u, 0x4000u, 0x6000u, 0xE000u, 0x1F7FFu, 0x80016C05u}) {
        // Each flag word is also the time stamp, and its value modulo 10 is the data length:
        // 0x4000 is 16384, which gives length 4.
        SlotFields slot = linSlot(flags, 0x50, 0x55, 0xAA, flags);
        slot.dataLength = static_cast<std::uint8_t>(flags % 10);
        const Bytes record = recordBytes(slot);
        lin.insert(lin.end(), record.begin(), record.end());
    }
    out.emplace_back("lin-table", captureBytes({settingsChunk(table), monitorChunk(lin)}));

    Bytes mixed;
    for (std::uint8_t kind = 0; kind < 8; ++kind) {
        // The largest 29-bit identifier, extended on even kinds, with the kind shifted into bit 24
        // and up of the record flags.
        SlotFields slot = canSlot(kind * 1000u, 0x1FFFFFFF, kind % 2 == 0, 0x1F1u | (static_cast<std::uint32_t>(kind) << 24));
        slot.recordKind = kind;
        // The lengths run from 0 to 119; length 119 leaves 111 bytes past the eighth, which take
        // four continuation slots of 28 bytes.
        slot.dataLength = static_cast<std::uint8_t>(kind * 17);
        slot.inputValues = {-1, 32767, 999, 1000};
        const Bytes record = recordBytes(slot);
        mixed.insert(mixed.end(), record.begin(), record.end());
    }
    out.emplace_back("every-kind", captureBytes({settingsChunk(settings), monitorChunk(mixed)}));

    SettingsBody layoutZero = fullSettingsBody(settings);
    layoutZero.block(kModelBlock).data[0] = 0;
    layoutZero.block(kBlockB3).data = {3, 0, 0, 0};
    // The B3 data becomes 3, 0, 0, 0 followed by 48 bytes of 7.
    layoutZero.block(kBlockB3).data.resize(52, 7);
    out.emplace_back("layout-zero", captureBytes({settingsChunk(layoutZero)}));

    SettingsBody shortBlocks = fullSettingsBody(settings);
    // The CAN block keeps 8 of its 24 bytes and the LIN block 16 of its 272. Only B0 is left in
    // group B. The length words are still computed, so the block framing stays consistent.
    shortBlocks.block(kCanBlock).data.resize(8);
    shortBlocks.block(kLinBlock).data.resize(16);
    shortBlocks.groupB.resize(1);
    out.emplace_back("several-settings",
                     captureBytes({Chunk{"MOND", std::nullopt, Bytes(64, 0x80)}, settingsChunk(settings),
                                   Chunk{"XTRA", std::nullopt, Bytes(5, 1)}, settingsChunk(shortBlocks),
                                   monitorChunk(mixed)},
                                  Bytes(7, 0xFF)));

    SettingsBody badMark = fullSettingsBody(settings);
    // Group A's data is two unread bytes followed by the mark, so index 2 is the mark's first
    // byte.
    badMark.groupA.data[2] = 0x22;
    out.emplace_back("bad-mark", captureBytes({settingsChunk(badMark)}));
    Chunk overlong = monitorChunk(mixed);
    // The length word claims one byte more than the body holds, so the chunk runs past the end of
    // the file.
    overlong.length = static_cast<std::uint32_t>(mixed.size() + 1);
    out.emplace_back("monitor-past-end", captureBytes({settingsChunk(settings), overlong}));
    out.emplace_back("no-settings", captureBytes({monitorChunk(mixed)}));

    // Overruns before any timed record and at the end, a LIN frame first, a clock that goes back.
    Bytes timeline;
    for (const SlotFields& slot : {overrunSlot(), overrunSlot(), linSlot(50'000, 0x50, 0x55, 0x69, kLinHeader),
                                   inputSlot(40'000), canSlot(30'000, 0x123, false, 0), overrunSlot()}) {
        const Bytes record = recordBytes(slot);
        timeline.insert(timeline.end(), record.begin(), record.end());
    }
    out.emplace_back("overruns-first", captureBytes({settingsChunk(settings), monitorChunk(timeline)}));
    return out;
}

}  // namespace
}  // namespace morvatix::testing

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make-fuzz-seeds DIR\n", stderr);
        return 1;
    }
    try {
        for (const auto& [name, bytes] : morvatix::testing::seeds()) {
            // Each seed is written as DIR/NAME.DT. An exception from building or writing is
            // printed, and the program exits with status 1.
            morvatix::testing::writeFile(std::string(argv[1]) + "/" + name + ".DT", bytes);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
