// The checks both readers make once a file's messages are whole: signals
// inside their message, multiplexers clear of the signals they coexist with,
// and each identifier described once.
#pragma once

#include "signals/signal_database.h"

#include <cstddef>

namespace morvatix {

// Checks messages [first, end) of `database` against each other and all earlier ones.
bool checkNewMessages(const SignalDatabase& database, std::size_t first, DescriptionError& error);

// "FILE:LINE:COLUMN" of a place in the database.
std::string placeText(const SignalDatabase& database, const Place& place);

}  // namespace morvatix
