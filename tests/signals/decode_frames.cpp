// Decodes frames listed in a text file with a DBC, for comparing with another
// reader: one input line "IDENTIFIER(hex) EXTENDED(0/1) DATA(hex)" per frame,
// one output line "FRAME<TAB>SIGNAL<TAB>RAW<TAB>PHYSICAL<TAB>LABEL" per signal.
// A float signal's RAW is its value before scaling.
#include "signals/compiled_database.h"
#include "signals/description_readers.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Exit code 2 is kept for a wrong argument count and 1 for a description that cannot be read,
    // so a calling script can tell the two apart.
    if (argc != 4) {
        std::cerr << "usage: decode-frames DESCRIPTION.dbc FRAMES.txt OUT.tsv\n";
        return 2;
    }
    morvatix::SignalDatabase database;
    morvatix::DescriptionError error;
    if (!morvatix::readDbc(argv[1], database, error)) {
        std::cerr << morvatix::describeError(error) << "\n";
        return 1;
    }
    // The database is compiled once, before the loop, and every frame below decodes against this
    // same compiled form.
    const morvatix::CompiledDatabase compiled = morvatix::compileDatabase(database);
    std::ifstream frames(argv[2]);
    std::ofstream out(argv[3]);
    std::string line;
    // Counts every line read, including frames that decode to nothing, so the FRAME column is the
    // zero-based line number of the frame in FRAMES.txt.
    std::size_t index = 0;
    morvatix::DecodeCounts counts;
    while (std::getline(frames, line)) {
        std::istringstream fields(line);
        std::string identifierText;
        int extended = 0;
        std::string dataText;
        // A line with fewer fields leaves the later ones at their defaults, so a missing EXTENDED
        // flag reads as 0, a standard identifier.
        fields >> identifierText >> extended >> dataText;
        std::vector<std::uint8_t> data;
        // Takes two hex digits per byte and drops an odd trailing digit: "ABC" gives the single
        // byte 0xAB.
        for (std::size_t at = 0; at + 1 < dataText.size(); at += 2) {
            data.push_back(static_cast<std::uint8_t>(std::stoul(dataText.substr(at, 2), nullptr, 16)));
        }
        const auto identifier = static_cast<std::uint32_t>(std::stoul(identifierText, nullptr, 16));
        // The callback runs once for each decoded signal, and counts.add sums the per-frame totals
        // that are printed at the end.
        counts.add(morvatix::decodeFrame(
            compiled, morvatix::Bus::can, identifier, extended != 0, data.data(), static_cast<unsigned>(data.size()),
            [&](const morvatix::DecodedSignal& value) {
                char raw[64];
                if (value.type == morvatix::ValueType::float32 || value.type == morvatix::ValueType::float64) {
                    // For float signals, raw holds the bit pattern: float32 uses its low 32 bits
                    // and float64 all 64, and %.17g prints enough digits for the double to read
                    // back exactly.
                    const double unscaled = value.type == morvatix::ValueType::float32
                                                ? static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(value.raw)))
                                                : std::bit_cast<double>(value.raw);
                    std::snprintf(raw, sizeof raw, "%.17g", unscaled);
                } else if (value.signal->isSigned) {
                    std::snprintf(raw, sizeof raw, "%lld", static_cast<long long>(value.signedRaw));
                } else {
                    std::snprintf(raw, sizeof raw, "%llu", static_cast<unsigned long long>(value.raw));
                }
                char physical[64];
                std::snprintf(physical, sizeof physical, "%.17g", value.physical);
                out << index << '\t' << value.signal->name << '\t' << raw << '\t' << physical << '\t'
                    << (value.label ? value.label : "") << '\n';
            }));
        ++index;
    }
    // The summary goes to stderr so that OUT.tsv holds only the per-signal lines.
    std::cerr << counts.frames << " frames, " << counts.unknownFrames << " unknown, " << counts.signals
              << " signals, " << counts.signalsBeyondFrame << " beyond their frame\n";
    return 0;
}
