// Where a run's messages go: straight to a stream (standard error), or kept
// in memory when many captures run at once and each gives one line.
#pragma once

#include <cstdio>
#include <string>

namespace morvatix {

struct Console {
    std::FILE* stream = nullptr;
    std::string* kept = nullptr;
    // The exporter's console: control characters of names are shown escaped, so
    // that a name cannot break or fake a line, and refusals say why.
    bool exporter = false;
};

inline Console streamConsole(std::FILE* stream, bool exporter = false)
{
    return Console{stream, nullptr, exporter};
}

inline Console keptConsole(std::string& text, bool exporter = false)
{
    return Console{nullptr, &text, exporter};
}

void say(Console console, const std::string& text);

// "<before>\"<name>\"\n", the shape of every message that names a file.
void sayNamed(Console console, const char* before, const std::string& name);

// A name as the exporter shows it: control characters as \n, \r, \t or \xNN.
std::string escapedName(const std::string& name);

// The name as `console` shows it.
std::string shownName(Console console, const std::string& name);

}  // namespace morvatix
