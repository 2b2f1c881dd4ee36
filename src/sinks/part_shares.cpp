/*
 * Divides identifiers among counting parts so that each part gets a similar number of frames. A
 * FrameTally counts frames per identifier: standard identifiers masked to 11 bits, LIN to 6 with
 * slot 64 for frames without an identifier, and extended identifiers keyed whole. partShares hands
 * the identifiers out greedily, busiest first, each to the part with the fewest frames so far.
 * partOfIdentifier reads that choice and falls back to a fixed mix of the identifier when it holds
 * kPartByMix or no entry.
 */
#include "sinks/part_shares.h"

#include <algorithm>

namespace morvatix {

namespace {

// A fixed mix: identifiers of different kinds kept apart by their top bits.
unsigned partByMix(std::uint32_t identifier, bool extended, bool lin, unsigned parts)
{
    // The kind bits sit at 29 and 30, above a CAN extended identifier's 29 bits, so equal numbers
    // of different kinds give different keys.
    const std::uint64_t key = identifier | (extended ? 1u << 29 : 0u) | (lin ? 1u << 30 : 0u);
    // The product's upper 32 bits, a value below 2^32, are scaled by parts and shifted back, which
    // gives a part below parts: a middle value of 2^31 with 4 parts gives part 2.
    return static_cast<unsigned>((((key + 1) * 0x9E3779B97F4A7C15u) >> 32) * parts >> 32);
}

// The extended identifiers given shares: the busiest that came more than once (one seen once says nothing
// of its rate), so that finding one stays a short search.
constexpr std::size_t kMostSharedExtended = 1024;

}  // namespace

void tallyCanFrame(FrameTally& tally, std::uint32_t identifier, bool extended)
{
    if (extended) {
        ++tally.extended[identifier];
    } else {
        ++tally.standard[identifier & 0x7FF];
    }
}

void tallyLinFrame(FrameTally& tally, bool withIdentifier, std::uint32_t identifier)
{
    ++tally.lin[withIdentifier ? (identifier & 0x3F) : 64];
}

PartShares partShares(const FrameTally& tally, unsigned parts, bool furtherFirst)
{
    struct Item {
        std::uint64_t frames;
        std::uint8_t kind;  // 0 standard, 1 LIN, 2 extended
        std::uint32_t identifier;
    };
    std::vector<Item> items;
    std::vector<std::uint64_t> load(parts, 0);
    PartShares shares;
    shares.standard.fill(kPartByMix);
    shares.lin.fill(kPartByMix);
    shares.lin[64] = 0;  // LIN frames without an identifier are the first part's
    // These frames still count toward part 0's load, so the greedy pass balances around them.
    load[0] += tally.lin[64];
    for (std::uint32_t identifier = 0; identifier < 2048; ++identifier) {
        if (tally.standard[identifier] > 0) {
            items.push_back({tally.standard[identifier], 0, identifier});
        }
    }
    for (std::uint32_t identifier = 0; identifier < 64; ++identifier) {
        if (tally.lin[identifier] > 0) {
            items.push_back({tally.lin[identifier], 1, identifier});
        }
    }
    std::vector<Item> extended;
    for (const auto& [identifier, frames] : tally.extended) {
        // Extended identifiers seen once get no share. With furtherFirst, their frames are added
        // to part 0's load.
        if (frames > 1) {
            extended.push_back({frames, 2, identifier});
        } else if (furtherFirst) {
            load[0] += frames;
        }
    }
    // Ties fall to kind and then to identifier, so the shares depend on the counts alone.
    const auto busierFirst = [](const Item& one, const Item& other) {
        return one.frames != other.frames ? one.frames > other.frames
               : one.kind != other.kind   ? one.kind < other.kind
                                          : one.identifier < other.identifier;
    };
    std::sort(extended.begin(), extended.end(), busierFirst);
    extended.resize(std::min(extended.size(), kMostSharedExtended));
    items.insert(items.end(), extended.begin(), extended.end());
    // The busiest first, each to the part with the fewest frames so far.
    std::sort(items.begin(), items.end(), busierFirst);
    for (const Item& item : items) {
        // min_element picks the lowest index among equal loads. With 3 parts and items of 100, 60,
        // 50 and 30 frames, they go to parts 0, 1, 2 and 2, leaving loads of 100, 60 and 80.
        const auto part = static_cast<std::uint8_t>(std::min_element(load.begin(), load.end()) - load.begin());
        load[part] += item.frames;
        if (item.kind == 0) {
            shares.standard[item.identifier] = part;
        } else if (item.kind == 1) {
            shares.lin[item.identifier] = part;
        } else {
            shares.extended.emplace_back(item.identifier, part);
        }
    }
    // Sorted by identifier so that partOfIdentifier can binary-search the list.
    std::sort(shares.extended.begin(), shares.extended.end());
    return shares;
}

unsigned partOfIdentifier(const PartShares* shares, std::uint32_t identifier, bool extended, bool lin,
                          unsigned parts)
{
    if (shares != nullptr) {
        std::uint8_t part = kPartByMix;
        if (lin) {
            // Identifiers 64 and above share slot 64 with the frames that have no identifier.
            part = shares->lin[identifier < 64 ? identifier : 64];
        } else if (!extended) {
            part = shares->standard[identifier & 0x7FF];
        } else if (!shares->extended.empty()) {
            const auto found = std::lower_bound(shares->extended.begin(), shares->extended.end(),
                                                std::pair<std::uint32_t, std::uint8_t>{identifier, 0});
            part = found != shares->extended.end() && found->first == identifier ? found->second : kPartByMix;
        }
        if (part != kPartByMix) {
            return part;
        }
    }
    return partByMix(identifier, extended, lin, parts);
}

}  // namespace morvatix
