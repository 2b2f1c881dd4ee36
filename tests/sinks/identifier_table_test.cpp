// The statistics' table of identifiers: every identifier gets its own entry and
// finds it again, up to the most it holds, whether the identifiers are ordinary
// or chosen to fall on one run of slots under a fixed multiplicative hash.
#include "sinks/statistics_sink.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace morvatix::testing {
namespace {

// Extended identifiers whose product with the golden-ratio multiplier has its
// top 14 bits clear: under that hash all of them share the first few slots of any
// table up to 32,768 slots.
std::vector<std::uint32_t> collidingIdentifiers(std::size_t count)
{
    constexpr std::uint32_t kMultiplier = 0x9E3779B1;
    // Its inverse modulo 2^32 by Newton's steps: each doubles the bits that are right.
    constexpr std::uint32_t kInverse = [] {
        std::uint32_t inverse = kMultiplier;
        for (int step = 0; step < 5; ++step) {
            inverse *= 2 - kMultiplier * inverse;
        }
        return inverse;
    }();
    static_assert(static_cast<std::uint32_t>(kMultiplier * kInverse) == 1);
    std::vector<std::uint32_t> found;
    for (std::uint32_t product = 0; found.size() < count && product < (1u << 18); ++product) {
        const std::uint32_t identifier = product * kInverse;
        if (identifier <= 0x1FFFFFFF) {
            found.push_back(identifier);
        }
    }
    return found;
}

std::vector<std::uint32_t> ordinaryIdentifiers(std::size_t count)
{
    std::vector<std::uint32_t> found;
    for (std::uint32_t index = 0; index < count; ++index) {
        found.push_back(0x18DA0000 + 3 * index);
    }
    return found;
}

TEST(IdentifierTable, EachIdentifierHasItsOwnEntryUpToTheMost)
{
    struct Case {
        const char* label;
        std::vector<std::uint32_t> identifiers;
    };
    const Case cases[] = {
        {"ordinary", ordinaryIdentifiers(kMostExtendedIdentifiers + 10)},
        {"colliding under a fixed hash", collidingIdentifiers(kMostExtendedIdentifiers + 10)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        ASSERT_EQ(each.identifiers.size(), kMostExtendedIdentifiers + 10);
        IdentifierTable table;
        std::vector<IdentifierStatistics*> entries;
        for (std::size_t index = 0; index < kMostExtendedIdentifiers; ++index) {
            IdentifierStatistics* entry = identifierEntry(table, each.identifiers[index], kMostExtendedIdentifiers);
            ASSERT_NE(entry, nullptr) << index;
            entry->frames = index + 1;
        }
        for (std::size_t index = kMostExtendedIdentifiers; index < each.identifiers.size(); ++index) {
            EXPECT_EQ(identifierEntry(table, each.identifiers[index], kMostExtendedIdentifiers), nullptr) << index;
        }
        // Found again after the table grew, each with what was counted in it.
        for (std::size_t index = 0; index < kMostExtendedIdentifiers; ++index) {
            const IdentifierStatistics* entry = identifierEntry(table, each.identifiers[index], kMostExtendedIdentifiers);
            ASSERT_NE(entry, nullptr) << index;
            EXPECT_EQ(entry->frames, index + 1) << index;
            EXPECT_EQ(table.entryIdentifiers[index], each.identifiers[index]);
        }
        EXPECT_EQ(table.entries.size(), kMostExtendedIdentifiers);
    }
}

// Standard CAN's and LIN's tables: a slot for each possible identifier, none past them.
TEST(IdentifierTable, DirectTablesGiveEachIdentifierBelowTheBoundItsEntry)
{
    for (const std::uint32_t bound : {0x40u, 0x800u}) {
        SCOPED_TRACE(bound);
        IdentifierTable table = directTable(bound);
        // In a scrambled order, the last of them past the most the table may hold.
        std::vector<std::uint32_t> identifiers;
        for (std::uint32_t index = 0; index < bound; ++index) {
            identifiers.push_back((index * 37 + 5) % bound);
        }
        for (std::size_t index = 0; index + 1 < bound; ++index) {
            IdentifierStatistics* entry = identifierEntry(table, identifiers[index], bound - 1);
            ASSERT_NE(entry, nullptr) << index;
            entry->frames = index + 1;
        }
        EXPECT_EQ(identifierEntry(table, identifiers.back(), bound - 1), nullptr);
        for (std::size_t index = 0; index + 1 < bound; ++index) {
            const IdentifierStatistics* entry = identifierEntry(table, identifiers[index], bound - 1);
            ASSERT_NE(entry, nullptr) << index;
            EXPECT_EQ(entry->frames, index + 1) << index;
            EXPECT_EQ(table.entryIdentifiers[index], identifiers[index]);
        }
        EXPECT_EQ(table.entries.size(), bound - 1);
        EXPECT_THROW(identifierEntry(table, bound, SIZE_MAX), std::logic_error);
    }
}

// Each table draws its own seed when first used: nobody can know the slots in advance.
TEST(IdentifierTable, TablesDrawTheirOwnSeeds)
{
    IdentifierTable first;
    IdentifierTable second;
    identifierEntry(first, 1, SIZE_MAX);
    identifierEntry(second, 1, SIZE_MAX);
    EXPECT_NE(first.multiplier, second.multiplier);
    EXPECT_EQ(first.multiplier % 2, 1u);  // an even multiplier would lose the top bit of every identifier
}

}  // namespace
}  // namespace morvatix::testing
