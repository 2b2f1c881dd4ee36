// Reading DBC (CAN) and LDF (LIN) descriptions into one SignalDatabase.
// Readers may be called again on the same database: later files add
// messages; an identifier described twice is refused with both places.
// On a refusal the database keeps what earlier calls added, and nothing of
// the refused file.
#pragma once

#include "signals/signal_database.h"

#include <string>
#include <string_view>

namespace morvatix {

bool readDbc(const std::string& path, SignalDatabase& into, DescriptionError& error);
bool readLdf(const std::string& path, SignalDatabase& into, DescriptionError& error);

// The same on text in memory; `name` stands for the file in errors and places.
bool readDbcText(std::string_view bytes, const std::string& name, SignalDatabase& into, DescriptionError& error);
bool readLdfText(std::string_view bytes, const std::string& name, SignalDatabase& into, DescriptionError& error);

}  // namespace morvatix
