/*
 * Writes messages to a stream or appends them to a kept string, and escapes file names for the
 * exporter's console.
 */
#include "app/console.h"

namespace morvatix {

void say(Console console, const std::string& text)
{
    // A kept string takes precedence over the stream, so a batch capture's messages gather into
    // its one line.
    if (console.kept != nullptr) {
        console.kept->append(text);
    } else {
        std::fputs(text.c_str(), console.stream);
    }
}

void sayNamed(Console console, const char* before, const std::string& name)
{
    std::string text = before;
    text.append(1, '"').append(shownName(console, name)).append("\"\n");
    say(console, text);
}

std::string escapedName(const std::string& name)
{
    std::string shown;
    shown.reserve(name.size());
    for (const char character : name) {
        const auto byte = static_cast<unsigned char>(character);
        // Bytes 0x80 and above pass unchanged, so non-ASCII names stay readable; only bytes below
        // 0x20 and 0x7F are escaped.
        if (byte >= 0x20 && byte != 0x7F) {
            shown.push_back(character);
        } else if (character == '\n') {
            shown += "\\n";
        } else if (character == '\r') {
            shown += "\\r";
        } else if (character == '\t') {
            shown += "\\t";
        } else {
            // Two lowercase hex digits from the high then low nibble, e.g. byte 0x1B shows as
            // "\x1b".
            shown += "\\x";
            shown.push_back("0123456789abcdef"[byte >> 4]);
            shown.push_back("0123456789abcdef"[byte & 0xF]);
        }
    }
    return shown;
}

std::string shownName(Console console, const std::string& name)
{
    return console.exporter ? escapedName(name) : name;
}

}  // namespace morvatix
