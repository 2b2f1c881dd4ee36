// The keep-test of a selection against the plain definition: a record is kept
// when its port is among those given, its identifier within some range given
// and its clock within the window, each only when that part was given.
#include "conversion/selection.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace morvatix::testing {
namespace {

// Top of the identifier space that the probes and the random draws use; the "whole identifier
// space" case below runs from 0 to this value.
constexpr std::uint32_t kLargest = 0x1FFFFFFF;

// The definition, range by range.
bool naiveKeeps(const Selection& selection, std::uint64_t firstClock, RecordPort port,
                const std::uint32_t* identifier, const std::uint64_t* clock)
{
    // When selects returns false, the definition keeps the record at once, before ports,
    // identifiers or clock are looked at, even if the record has no identifier or clock.
    if (!selects(selection)) {
        return true;
    }
    // Once any port has been given, a record whose port is none is dropped, since neither port
    // flag can match it.
    const bool portKept = !selection.portsGiven || (port == RecordPort::can && selection.canPort) ||
                          (port == RecordPort::lin && selection.linPort);
    // With no ranges, every record passes. With ranges, a record without an identifier (null)
    // never passes, and matching any one range is enough, so duplicate and overlapping ranges
    // change nothing.
    bool identifierKept = selection.identifiers.empty();
    for (const IdentifierRange& range : selection.identifiers) {
        identifierKept = identifierKept || (identifier != nullptr && *identifier >= range.first && *identifier <= range.last);
    }
    // The window comes from the same clockWindow the program uses, so this compares clocks only;
    // how typed times become a window is tested separately.
    const ClockWindow window = clockWindow(selection, firstClock);
    // Once either bound is given, a record without a clock is dropped; a bound left out takes
    // whatever clockWindow fills in for it.
    const bool timeKept = (!selection.from && !selection.until) ||
                          (clock != nullptr && *clock >= window.from && *clock <= window.until);
    return portKept && identifierKept && timeKept;
}

// Identifiers on both sides of every bound the ranges have, and the ends of the identifier space.
std::vector<std::uint32_t> probesAround(const std::vector<IdentifierRange>& ranges)
{
    // The two ends of the space are probed even when no range was given, so an empty selection
    // still meets the extremes.
    std::vector<std::uint32_t> probes = {0, 1, kLargest - 1, kLargest};
    for (const IdentifierRange& range : ranges) {
        for (const std::uint32_t bound : {range.first, range.last}) {
            // Signed arithmetic lets a bound of 0 skip -1 and a bound of kLargest skip kLargest +
            // 1 instead of wrapping. A range 100-200 adds 99, 100, 101, 199, 200 and 201;
            // duplicates only repeat checks.
            for (std::int64_t near = -1; near <= 1; ++near) {
                const std::int64_t probe = std::int64_t{bound} + near;
                if (probe >= 0 && probe <= kLargest) {
                    probes.push_back(static_cast<std::uint32_t>(probe));
                }
            }
        }
    }
    return probes;
}

// For each identifier: 3 ports times 6 clocks times 4 cases of which fields are present, each
// compared with the definition.
void expectAsNaive(const Selection& selection, const std::vector<std::uint32_t>& identifiers)
{
    // In microseconds: 36'000'000'000 µs is 36'000 s.
    constexpr std::uint64_t kFirstClock = 36'000'000'000;  // 10:00
    const KeepTest test = keepTest(selection, kFirstClock);
    // Clocks around the case windows: the first clock, just under and exactly one second after it,
    // five seconds after it, and one microsecond past a whole day.
    const std::uint64_t clocks[] = {0, kFirstClock, kFirstClock + 999'999, kFirstClock + 1'000'000,
                                    kFirstClock + 5'000'000, 86'400'000'000 + 1};
    for (const RecordPort port : {RecordPort::none, RecordPort::can, RecordPort::lin}) {
        for (const std::uint32_t& identifier : identifiers) {
            for (const std::uint64_t& clock : clocks) {
                for (const bool withIdentifier : {true, false}) {
                    for (const bool withClock : {true, false}) {
                        // Null stands for a record without that field; the pointers aim at loop
                        // variables that outlive the call.
                        const std::uint32_t* id = withIdentifier ? &identifier : nullptr;
                        const std::uint64_t* at = withClock ? &clock : nullptr;
                        // ASSERT stops at the first mismatch, and the message names the port,
                        // identifier and clock of the failing combination.
                        ASSERT_EQ(keeps(test, port, id, at), naiveKeeps(selection, kFirstClock, port, id, at))
                            << "port " << static_cast<int>(port) << ", identifier "
                            << (withIdentifier ? std::to_string(identifier) : "none") << ", clock "
                            << (withClock ? std::to_string(clock) : "none");
                    }
                }
            }
        }
    }
}

TEST(KeepTest, AgreesWithTheDefinition)
{
    struct Case {
        const char* label;
        const char* identifiers;  // as --ids takes them; empty: none given
        const char* ports;        // as --ports takes them; empty: none given
        const char* from;
        const char* until;
    };
    // An empty string leaves that part of the Selection at its default, so that part counts as not
    // given.
    const Case cases[] = {
        {"no selection", "", "", "", ""},
        {"one identifier", "100", "", "", ""},
        {"one range", "100-1FF", "", "", ""},
        {"the whole identifier space", "0-1FFFFFFF", "", "", ""},
        {"the first and the last identifier", "0,1FFFFFFF", "", "", ""},
        {"ranges that overlap, nest and touch, out of order", "300-3FF,100-200,150-160,201-250,3FF-400", "", "", ""},
        {"the same identifier many times", "7E8,7E8,7E8-7E8,7E8", "", "", ""},
        {"ranges apart by one", "10-1F,21-2F", "", "", ""},
        {"ports alone", "", "lin", "", ""},
        {"both ports", "", "can,lin", "", ""},
        {"identifiers and a port", "100-1FF,18DAF110", "can", "", ""},
        {"a window from the first record", "", "", "+0", "+1"},
        {"a clock window and identifiers", "7DF,7E0-7EF", "", "10:00:00", "10:00:00.999"},
        {"everything at once", "0-10,1FFFFFF0-1FFFFFFF", "can", "+0.5", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        Selection selection;
        std::string problem;
        if (*each.identifiers != '\0') {
            ASSERT_TRUE(parseIdentifiers(each.identifiers, selection.identifiers, problem)) << problem;
        }
        if (*each.ports != '\0') {
            ASSERT_TRUE(parsePorts(each.ports, selection));
        }
        if (*each.from != '\0') {
            selection.from = parseTimeBound(each.from);
            ASSERT_TRUE(selection.from);
        }
        if (*each.until != '\0') {
            selection.until = parseTimeBound(each.until);
            ASSERT_TRUE(selection.until);
        }
        // Probes are taken from the parsed ranges, so each typed bound is tried on both sides.
        expectAsNaive(selection, probesAround(selection.identifiers));
    }
}

// Many ranges drawn at random, small and wide, overlapping or not: every bound and a spread of identifiers.
TEST(KeepTest, AgreesWithTheDefinitionForManyRanges)
{
    std::mt19937 engine(20261213);
    const auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Selection selection;
        // From 1 range in round 0 up to 476 in round 19.
        const int count = 1 + round * 25;
        for (int index = 0; index < count; ++index) {
            // Even rounds start ranges below 4096 so that they pile up and overlap; odd rounds
            // spread them over the whole space.
            const std::uint32_t first = random() % (round % 2 == 0 ? 4096u : kLargest + 1);
            // A third of the ranges are single identifiers. Rounds divisible by three keep widths
            // under 16, the others under 100'000; first + width fits in 32 bits, and min clamps it
            // to kLargest.
            const std::uint32_t width = random() % 3 == 0 ? 0 : random() % (round % 3 == 0 ? 16u : 100'000u);
            selection.identifiers.push_back({first, std::min(kLargest, first + width)});
        }
        std::vector<std::uint32_t> identifiers = probesAround(selection.identifiers);
        // 200 random identifiers add points away from any bound.
        for (int index = 0; index < 200; ++index) {
            identifiers.push_back(random() % (kLargest + 1));
        }
        expectAsNaive(selection, identifiers);
    }
}

TEST(KeepTest, JoinedRanges)
{
    struct Case {
        std::vector<IdentifierRange> given;
        std::vector<IdentifierRange> joined;
    };
    // Joined ranges come out sorted by first. Ranges that overlap, nest or touch (one ends at n
    // and the next starts at n + 1) merge; a gap of one identifier keeps them apart.
    const Case cases[] = {
        {{}, {}},
        {{{5, 5}}, {{5, 5}}},
        {{{20, 30}, {1, 2}}, {{1, 2}, {20, 30}}},
        {{{1, 10}, {11, 20}}, {{1, 20}}},       // touching
        {{{1, 10}, {12, 20}}, {{1, 10}, {12, 20}}},  // apart by one
        {{{1, 100}, {5, 6}, {50, 200}}, {{1, 200}}},  // nested and overlapping
        {{{0, kLargest}, {7, 7}}, {{0, kLargest}}},
        {{{kLargest, kLargest}, {0, 0}, {kLargest - 1, kLargest - 1}}, {{0, 0}, {kLargest - 1, kLargest}}},
    };
    for (const Case& each : cases) {
        const std::vector<IdentifierRange> joined = joinedRanges(each.given);
        // Sizes are asserted first so that indexing both vectors below stays in bounds.
        ASSERT_EQ(joined.size(), each.joined.size());
        for (std::size_t index = 0; index < joined.size(); ++index) {
            EXPECT_EQ(joined[index].first, each.joined[index].first) << index;
            EXPECT_EQ(joined[index].last, each.joined[index].last) << index;
        }
    }
}

}  // namespace
}  // namespace morvatix::testing
