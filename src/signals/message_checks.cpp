/*
 * Validates the messages a reader has just appended, before they are kept. checkNewMessages walks
 * every message in order and keys each identifier into a map, refusing a repeat at the later
 * message. For messages from `first` on, checkMessage first requires each signal to lie within the
 * message's length. It then requires each multiplexer to share no bit with any signal that can
 * appear beside it. Errors name their place through the database's file list.
 */
#include "signals/message_checks.h"

#include "signals/signal_layout.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace morvatix {
namespace {

// place.file must be an index into database.files.
DescriptionError errorAtPlace(const SignalDatabase& database, const Place& place, std::string expected)
{
    return DescriptionError{database.files[place.file], place.line, place.column, std::move(expected)};
}

// True when `inner` is selected, directly or further down, by `outer`.
bool descendsFrom(const Message& message, int inner, int outer)
{
    // A chain longer than the message's signals would be a loop; the reader refuses those.
    for (std::size_t steps = 0; inner >= 0 && steps <= message.signals.size(); ++steps) {
        // Climbs the chain of selectors until it reaches `outer` or the top (-1). The step bound
        // stops the climb after signals.size() + 1 hops. For example, if 2 is selected by 1 and 1
        // by 0, then descendsFrom(2, 0) goes 2 → 1 (no match), then 1 → 0 (true).
        inner = message.signals[static_cast<std::size_t>(inner)].multiplexer;
        if (inner == outer) {
            return true;
        }
    }
    return false;
}

// Whether two signals can be in the same frame: either present always, or one selects the other.
bool coexist(const Message& message, int first, int second)
{
    const Signal& a = message.signals[static_cast<std::size_t>(first)];
    const Signal& b = message.signals[static_cast<std::size_t>(second)];
    // A signal with no selector is in every frame, so it coexists with anything. Two selected
    // signals coexist only when one is in the other's chain. selectedBy ranges are not consulted
    // here.
    return a.multiplexer < 0 || b.multiplexer < 0 || descendsFrom(message, first, second) ||
           descendsFrom(message, second, first);
}

bool checkMessage(const SignalDatabase& database, const Message& message, DescriptionError& error)
{
    for (const Signal& signal : message.signals) {
        // With Intel order, startBit 60 and length 8 in an 8-byte message give firstByte 7 and
        // byteCount 2, so 9 > 8 and the signal is refused. Doing this first means bitsOf below
        // only sees signals inside the message.
        if (bytesNeeded(signal) > message.length) {
            error = errorAtPlace(database, signal.place,
                                 "a signal within the message's " + std::to_string(message.length) + " bytes (" +
                                     signal.name + " reaches byte " + std::to_string(bytesNeeded(signal)) + ")");
            return false;
        }
    }
    std::vector<MessageBits> bits;
    bits.reserve(message.signals.size());
    for (const Signal& signal : message.signals) {
        bits.push_back(bitsOf(signal));
    }
    // Only overlaps that involve a multiplexer are looked for. The error is placed at whichever of
    // the pair comes later in the description.
    for (std::size_t selector = 0; selector < message.signals.size(); ++selector) {
        const Signal& multiplexer = message.signals[selector];
        if (!multiplexer.isMultiplexer) {
            continue;
        }
        for (std::size_t other = 0; other < message.signals.size(); ++other) {
            if (other == selector || (bits[other] & bits[selector]).none() ||
                !coexist(message, static_cast<int>(selector), static_cast<int>(other))) {
                continue;
            }
            const Signal& signal = message.signals[other];
            const Signal& later = other > selector ? signal : multiplexer;
            const Signal& earlier = other > selector ? multiplexer : signal;
            error = errorAtPlace(database, later.place,
                                 "bits clear of multiplexer " + multiplexer.name + " (" + later.name + " overlaps " +
                                     earlier.name + ")");
            return false;
        }
    }
    return true;
}

std::uint64_t identifierKey(const Message& message)
{
    // Bits 0 to 31 hold the identifier, bit 32 the extended flag and bit 33 the LIN flag. A CAN
    // frame and a LIN frame with the same number therefore never clash: CAN standard 0x10 gives
    // 0x10, LIN 0x10 gives 0x200000010.
    return std::uint64_t{message.identifier} | std::uint64_t{message.extended} << 32 |
           std::uint64_t{message.bus == Bus::lin} << 33;
}

std::string identifierText(const Message& message)
{
    // The longest output, "0x%08X", is 10 characters plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, message.extended ? "0x%08X" : "0x%X", message.identifier);
    return text;
}

}  // namespace

std::string placeText(const SignalDatabase& database, const Place& place)
{
    return database.files[place.file] + ":" + std::to_string(place.line) + ":" + std::to_string(place.column);
}

bool checkNewMessages(const SignalDatabase& database, std::size_t first, DescriptionError& error)
{
    std::unordered_map<std::uint64_t, std::size_t> seen;
    seen.reserve(database.messages.size());
    // Earlier messages go into `seen` too, so a new message that repeats an old identifier is
    // caught. The refusal names the new one, since it comes later in the list.
    for (std::size_t index = 0; index < database.messages.size(); ++index) {
        const Message& message = database.messages[index];
        const auto [at, added] = seen.emplace(identifierKey(message), index);
        if (!added) {
            const Message& earlier = database.messages[at->second];
            error = errorAtPlace(database, message.place,
                                 "an identifier not described before (" + identifierText(message) + " of " +
                                     message.name + " is described at " + placeText(database, earlier.place) +
                                     " as " + earlier.name + ")");
            return false;
        }
        if (index >= first && !checkMessage(database, message, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace morvatix
