// The line being built, and the appends that fill it. A record line is built
// straight in the output's buffer; a line with storage of its own
// (`OwnedLine`) serves tests and the few lines built elsewhere. No line comes
// near the capacity: pieces of known width are appended without a check
// (proved below at compile time), text of any length is held to the room left.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace morvatix {

constexpr std::size_t kLineCapacity = 1024;  // terminator included

// The widest line any formatter builds: a LIN line whose expected length is
// -128 and whose four input values are 327.67 (a record-line test builds it).
constexpr std::size_t kWidestLine = 110;

struct LineBuffer {
    char* text = nullptr;    // room for kLineCapacity characters
    std::size_t length = 0;  // at most kLineCapacity - 1
};

struct OwnedLine {
    char storage[kLineCapacity] = {};
    LineBuffer line{storage, 0};

    OwnedLine() = default;
    OwnedLine(const OwnedLine&) = delete;  // the line points into this very object
    OwnedLine& operator=(const OwnedLine&) = delete;
};

inline std::size_t roomLeft(const LineBuffer& line)
{
    return kLineCapacity - 1 - line.length;
}

inline void appendChars(LineBuffer& line, const char* text, std::size_t count)
{
    count = std::min(count, roomLeft(line));
    std::memcpy(line.text + line.length, text, count);
    line.length += count;
}

template <std::size_t N>
void appendLiteral(LineBuffer& line, const char (&text)[N])
{
    appendChars(line, text, N - 1);
}

inline void appendSpaces(LineBuffer& line, std::size_t count)
{
    count = std::min(count, roomLeft(line));
    std::memset(line.text + line.length, ' ', count);
    line.length += count;
}

inline void setLine(LineBuffer& line, const char* text, std::size_t count)
{
    line.length = 0;
    appendChars(line, text, count);
}

// Appends a piece of at most MaxWidth characters produced by write(char*),
// which returns how many it wrote. Every piece fits behind the widest line.
template <std::size_t MaxWidth, typename Write>
std::size_t appendPiece(LineBuffer& line, Write write)
{
    static_assert(kWidestLine + MaxWidth <= kLineCapacity - 1, "a piece could run past the line's end");
    const std::size_t written = write(line.text + line.length);
    line.length += written;
    return written;
}

}  // namespace morvatix
