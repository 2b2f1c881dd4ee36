// Where a run's messages go: straight to a stream (standard error), or kept
// in memory when many captures run at once and each gives one line.
#pragma once

#include <cstdio>
#include <string>

namespace morvatix {

struct Console {
    std::FILE* stream = nullptr;
    std::string* kept = nullptr;
};

inline Console streamConsole(std::FILE* stream)
{
    return Console{stream, nullptr};
}

inline Console keptConsole(std::string& text)
{
    return Console{nullptr, &text};
}

void say(Console console, const std::string& text);

// "<before>\"<name>\"\n", the shape of every message that names a file.
void sayNamed(Console console, const char* before, const std::string& name);

}  // namespace morvatix
