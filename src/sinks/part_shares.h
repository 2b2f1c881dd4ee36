// Which part of a count on several threads counts each identifier's frames.
// Identifiers come at very different rates (a frame every 10 ms or every
// second), so a fixed mix of the identifier can leave one part with twice the
// frames of another. The busiest identifiers of the capture's first records
// are shared out so that the parts count about as many frames; any other goes
// by the mix. Every part asks the same shares, so they agree without a word.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvatix {

// How often each identifier came among the records looked at.
struct FrameTally {
    std::array<std::uint64_t, 2048> standard{};
    std::array<std::uint64_t, 65> lin{};  // the last: LIN frames without an identifier
    std::unordered_map<std::uint32_t, std::uint64_t> extended;
};

void tallyCanFrame(FrameTally& tally, std::uint32_t identifier, bool extended);
void tallyLinFrame(FrameTally& tally, bool withIdentifier, std::uint32_t identifier);

constexpr std::uint8_t kPartByMix = 0xFF;

struct PartShares {
    std::array<std::uint8_t, 2048> standard;
    std::array<std::uint8_t, 65> lin;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> extended;  // by identifier; the others by the mix
};

// The shares of `parts` parts (at most 255). With `furtherFirst`, the frames of extended identifiers seen
// once stand for those of the further identifiers, which the first part counts: it gets fewer others.
PartShares partShares(const FrameTally& tally, unsigned parts, bool furtherFirst);

// The part that counts an identifier's frames: by its share, else by a fixed mix of the identifier.
unsigned partOfIdentifier(const PartShares* shares, std::uint32_t identifier, bool extended, bool lin,
                          unsigned parts);

}  // namespace morvatix
