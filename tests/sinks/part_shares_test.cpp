// The identifiers are shared out between the parts of a count so that each
// counts about as many frames, whatever the rates of the identifiers; every
// identifier, seen or not, has one part.
#include "sinks/part_shares.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace morvatix {
namespace {

struct Traffic {
    std::uint32_t identifier;
    bool extended;
    bool lin;
    std::uint64_t frames;
};

// The frames each part would count of `traffic`.
std::vector<std::uint64_t> loads(const std::vector<Traffic>& traffic, unsigned parts, bool furtherFirst)
{
    FrameTally tally;
    for (const Traffic& each : traffic) {
        for (std::uint64_t frame = 0; frame < each.frames; ++frame) {
            if (each.lin) {
                tallyLinFrame(tally, true, each.identifier);
            } else {
                tallyCanFrame(tally, each.identifier, each.extended);
            }
        }
    }
    const PartShares shares = partShares(tally, parts, furtherFirst);
    std::vector<std::uint64_t> counted(parts, 0);
    for (const Traffic& each : traffic) {
        const unsigned part = partOfIdentifier(&shares, each.identifier, each.extended, each.lin, parts);
        EXPECT_LT(part, parts);
        counted[part] += each.frames;
    }
    return counted;
}

TEST(PartShares, PartsCountAboutAsManyFrames)
{
    // A vehicle's rates: a few identifiers every 10 ms, many every 100 ms to a second.
    std::vector<Traffic> vehicle;
    for (std::uint32_t index = 0; index < 200; ++index) {
        const std::uint64_t frames = index < 8 ? 1000 : index < 60 ? 100 : 10;
        vehicle.push_back({index * 5, index % 5 == 0, false, frames});
    }
    for (std::uint32_t identifier = 0; identifier < 16; ++identifier) {
        vehicle.push_back({identifier, false, true, 50});
    }
    const std::uint64_t total = std::accumulate(vehicle.begin(), vehicle.end(), std::uint64_t{0},
                                                [](std::uint64_t sum, const Traffic& each) { return sum + each.frames; });
    for (const unsigned parts : {2u, 3u, 4u, 7u}) {
        SCOPED_TRACE(parts);
        const std::vector<std::uint64_t> counted = loads(vehicle, parts, false);
        EXPECT_EQ(std::accumulate(counted.begin(), counted.end(), std::uint64_t{0}), total);
        // No part further from an even share than the busiest identifier's frames.
        const auto [fewest, most] = std::minmax_element(counted.begin(), counted.end());
        EXPECT_LE(*most - *fewest, 1000u);
    }
}

TEST(PartShares, TheFirstPartCountsFewerBesideTheFurtherIdentifiers)
{
    // Extended identifiers seen once stand for the further ones, which the first part counts.
    std::vector<Traffic> traffic;
    for (std::uint32_t index = 0; index < 400; ++index) {
        traffic.push_back({index, false, false, 10});
    }
    FrameTally tally;
    for (const Traffic& each : traffic) {
        for (std::uint64_t frame = 0; frame < each.frames; ++frame) {
            tallyCanFrame(tally, each.identifier, false);
        }
    }
    for (std::uint32_t once = 0; once < 1000; ++once) {
        tallyCanFrame(tally, 0x100000 + once * 7, true);
    }
    const PartShares shares = partShares(tally, 2, true);
    std::uint64_t first = 0;
    for (const Traffic& each : traffic) {
        first += partOfIdentifier(&shares, each.identifier, false, false, 2) == 0 ? each.frames : 0;
    }
    // 4,000 standard frames and 1,000 further: 1,500 of the standard ones to the first part.
    EXPECT_EQ(first, 1500u);
}

TEST(PartShares, IdentifiersNotSeenHaveAPartToo)
{
    const PartShares shares = partShares(FrameTally{}, 3, false);
    std::vector<unsigned> seen(3, 0);
    for (std::uint32_t identifier = 0; identifier < 3000; ++identifier) {
        ++seen[partOfIdentifier(&shares, identifier * 977, identifier % 2 == 0, false, 3)];
    }
    for (const unsigned each : seen) {
        EXPECT_GT(each, 700u);  // the mix spreads them
    }
    EXPECT_EQ(partOfIdentifier(&shares, 0, false, true, 3), partOfIdentifier(&shares, 0, false, true, 3));
}

}  // namespace
}  // namespace morvatix
