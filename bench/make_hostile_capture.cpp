// Writes the captures bench/hostile times:
//   make-hostile-capture colliding FRAMES OUTPUT   extended CAN frames over 16,384 identifiers
//                                                 that share the first slots under a fixed
//                                                 multiplicative hash
//   make-hostile-capture ordinary FRAMES OUTPUT    the same over 16,384 identifiers in steps of 3
//   make-hostile-capture settings OUTPUT           a sparse file whose settings area is declared
//                                                 1 GiB long and breaks a rule at its end
#include "capture_writer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace morvatix::testing;

constexpr std::size_t kIdentifiers = 16'384;

std::vector<std::uint32_t> collidingIdentifiers()
{
    constexpr std::uint32_t kMultiplier = 0x9E3779B1;
    std::uint32_t inverse = kMultiplier;  // Newton's steps modulo 2^32
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - kMultiplier * inverse;
    }
    std::vector<std::uint32_t> found;
    for (std::uint32_t product = 0; found.size() < kIdentifiers; ++product) {
        const std::uint32_t identifier = product * inverse;
        if (identifier <= 0x1FFFFFFF) {
            found.push_back(identifier);
        }
    }
    return found;
}

std::vector<std::uint32_t> ordinaryIdentifiers()
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t index = 0; index < kIdentifiers; ++index) {
        found.push_back(0x18DA0000 + 3 * index);
    }
    return found;
}

Bytes framesOver(const std::vector<std::uint32_t>& identifiers, std::size_t frames)
{
    Bytes slots;
    slots.reserve(frames * 32);
    for (std::size_t index = 0; index < frames; ++index) {
        SlotFields frame = canSlot(static_cast<std::uint32_t>(index), identifiers[index % identifiers.size()], true, 8);
        frame.dataLength = 8;
        const Bytes slot = slotBytes(frame);
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    return captureBytes({settingsChunk(sampleSettings()), monitorChunk(slots)});
}

void writeHugeSettings(const std::string& output)
{
    constexpr std::uint32_t kArea = 1u << 30;
    SettingsBody body = fullSettingsBody(sampleSettings());
    const auto groupALength = static_cast<std::uint32_t>(blockBytes(body.groupA).size());
    body.settingsLength = kArea + 4;
    body.block(kBlockB0).length = kArea - groupALength - 64;  // block B1 lies in the zeros at the end
    Chunk settings = settingsChunk(body);
    settings.length = kArea + 4;
    writeFile(output, captureBytes({settings}));
    std::filesystem::resize_file(output, 16 + 8 + 4 + std::uintmax_t{kArea});
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string kind = argc > 1 ? argv[1] : "";
    try {
        if ((kind == "colliding" || kind == "ordinary") && argc == 4) {
            const auto frames = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
            writeFile(argv[3], framesOver(kind == "colliding" ? collidingIdentifiers() : ordinaryIdentifiers(), frames));
            return 0;
        }
        if (kind == "settings" && argc == 3) {
            writeHugeSettings(argv[2]);
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("usage: make-hostile-capture colliding|ordinary FRAMES OUTPUT\n"
               "       make-hostile-capture settings OUTPUT\n",
               stderr);
    return 1;
}
