#include "signals/description_text.h"

#include "platform/platform.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace morvatix {
namespace {

// Windows-1252 code points of 0x80-0x9F; the five unassigned bytes keep their C1 code point.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Checks the whole buffer; one bad sequence anywhere sends descriptionAsUtf8 to the Windows-1252
// path for every byte.
bool isValidUtf8(std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        unsigned extra = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 fall through to the else branch because they could only start
        // overlong two-byte forms; 0xF5 and up would exceed U+10FFFF.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            point = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            point = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            point = lead & 0x07u;
        } else {
            return false;
        }
        // Refuses a sequence cut short by the end of the buffer: a 0xE2 lead with only one byte
        // after it leaves 2 bytes, which is not more than extra = 2.
        if (bytes.size() - at <= extra) {
            return false;
        }
        for (unsigned index = 1; index <= extra; ++index) {
            const auto next = static_cast<unsigned char>(bytes[at + index]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = point << 6 | (next & 0x3Fu);
        }
        // Overlong forms, surrogates and points past U+10FFFF.
        if ((extra == 2 && point < 0x800) || (extra == 3 && (point < 0x10000 || point > 0x10FFFF)) ||
            (point >= 0xD800 && point <= 0xDFFF)) {
            return false;
        }
        // Example: E0 80 80 decodes to point 0, below 0x800, so it is refused above as overlong.
        at += extra + 1;
    }
    return true;
}

// Writes at most three bytes; the callers pass only Windows-1252 table entries or byte values, all
// below 0x10000. Example: 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, std::uint32_t point)
{
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | point >> 6);
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | point >> 12);
        out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

bool isSpace(char character)
{
    return character == ' ' || character == '\t' || character == '\r' || character == '\n' || character == '\f' ||
           character == '\v';
}

// Moves past one byte, keeping line and column (columns count characters, not UTF-8 bytes).
void advance(Lexer& lexer)
{
    // A newline resets the column and marks the next token as first on its line.
    const char character = lexer.text[lexer.at++];
    if (character == '\n') {
        ++lexer.line;
        lexer.column = 1;
        // UTF-8 continuation bytes (10xxxxxx) leave the column unchanged, so a two-byte character
        // counts once.
        lexer.lineStart = true;
    } else if ((static_cast<unsigned char>(character) & 0xC0) != 0x80) {
        ++lexer.column;
    }
}

// Needs two bytes left, so a lone '/' at the end of the text is a word character.
bool startsComment(const Lexer& lexer)
{
    return lexer.comments && lexer.at + 1 < lexer.text.size() && lexer.text[lexer.at] == '/' &&
           (lexer.text[lexer.at + 1] == '/' || lexer.text[lexer.at + 1] == '*');
}

// Sets the sticky failure that makes every later lex call return an end token.
Token failAt(Lexer& lexer, unsigned line, unsigned column, const char* expected)
{
    lexer.failed = true;
    lexer.error = DescriptionError{lexer.file, line, column, expected};
    Token token;
    token.line = line;
    token.column = column;
    return token;
}

// Produces one token; whitespace and comments in any mix are skipped first by the outer loop.
Token lex(Lexer& lexer)
{
    // Once failed, the lexer keeps answering end at its last place, so the readers unwind through
    // their end-of-text errors.
    if (lexer.failed) {
        return Token{TokenKind::end, {}, lexer.line, lexer.column, false};
    }
    for (;;) {
        while (lexer.at < lexer.text.size() && isSpace(lexer.text[lexer.at])) {
            advance(lexer);
        }
        if (!startsComment(lexer)) {
            break;
        }
        const unsigned line = lexer.line;
        const unsigned column = lexer.column;
        // A line comment stops before its newline, so the next whitespace pass counts the line.
        if (lexer.text[lexer.at + 1] == '/') {
            while (lexer.at < lexer.text.size() && lexer.text[lexer.at] != '\n') {
                advance(lexer);
            }
            continue;
        }
        const std::size_t end = lexer.text.find("*/", lexer.at + 2);
        if (end == std::string_view::npos) {
            return failAt(lexer, line, column, "the end of this comment (*/)");
        }
        while (lexer.at < end + 2) {
            advance(lexer);
        }
    }
    Token token;
    token.line = lexer.line;
    token.column = lexer.column;
    // True only for the first token after a newline; every token clears the flag.
    token.firstOnLine = lexer.lineStart;
    lexer.lineStart = false;
    // At the end of the text the token is returned with only its place set.
    if (lexer.at == lexer.text.size()) {
        return token;
    }
    const char first = lexer.text[lexer.at];
    if (first == '"') {
        advance(lexer);
        const std::size_t begin = lexer.at;
        while (lexer.at < lexer.text.size() && lexer.text[lexer.at] != '"') {
            // A backslash takes the next byte with it, so \" stays inside the string.
            if (lexer.text[lexer.at] == '\\' && lexer.at + 1 < lexer.text.size()) {
                advance(lexer);
            }
            advance(lexer);
        }
        if (lexer.at == lexer.text.size()) {
            return failAt(lexer, token.line, token.column, "a closing quote for this string");
        }
        token.kind = TokenKind::string;
        // The text excludes both quotes and keeps the escapes; unescaped removes them later.
        token.text = lexer.text.substr(begin, lexer.at - begin);
        advance(lexer);
        return token;
    }
    if (lexer.punctuation.find(first) != std::string_view::npos) {
        token.kind = TokenKind::punctuation;
        token.text = lexer.text.substr(lexer.at, 1);
        advance(lexer);
        return token;
    }
    // A word runs up to whitespace, a quote, a punctuation character or a comment start, so "a//b"
    // lexes as a then a comment when comments are on.
    const std::size_t begin = lexer.at;
    while (lexer.at < lexer.text.size() && !isSpace(lexer.text[lexer.at]) && lexer.text[lexer.at] != '"' &&
           lexer.punctuation.find(lexer.text[lexer.at]) == std::string_view::npos && !startsComment(lexer)) {
        advance(lexer);
    }
    token.kind = TokenKind::word;
    token.text = lexer.text.substr(begin, lexer.at - begin);
    return token;
}

}  // namespace

std::string descriptionAsUtf8(std::string_view bytes)
{
    // A UTF-8 byte order mark is dropped before the check.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    if (isValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    // Only a size hint: most bytes need at most two output bytes, though a few table entries take
    // three.
    out.reserve(bytes.size() * 2);
    for (const char character : bytes) {
        const auto byte = static_cast<unsigned char>(character);
        if (byte < 0x80) {
            out += character;
        } else if (byte < 0xA0) {
            appendUtf8(out, kWindows1252High[byte - 0x80]);
        } else {
            appendUtf8(out, byte);  // 0xA0-0xFF are Latin-1's code points
        }
    }
    return out;
}

bool readDescriptionFile(const std::string& path, std::string& bytes, DescriptionError& error)
{
    InputFile file;
    std::uint64_t size = 0;
    if (openInputFile(path, file, size) != InputOpenResult::ok) {
        error = DescriptionError{path, 0, 0, "a readable file"};
        return false;
    }
    // Sizes above SIZE_MAX / 2 are refused before resizing the buffer.
    bool read = size <= SIZE_MAX / 2;
    if (read) {
        bytes.resize(static_cast<std::size_t>(size));
        // An empty file skips the read call and succeeds with empty bytes.
        read = size == 0 || readInputFile(file, bytes.data(), bytes.size());
    }
    // Closed on every path once it is open.
    closeInputFile(file);
    if (!read) {
        error = DescriptionError{path, 0, 0, "a readable file"};
    }
    return read;
}

Lexer makeLexer(std::string_view text, std::string_view punctuation, bool comments, const std::string& file)
{
    Lexer lexer;
    lexer.text = text;
    lexer.punctuation = punctuation;
    lexer.comments = comments;
    lexer.file = file;
    return lexer;
}

// Hands out a peeked token first, so peek then next yields the same token once.
Token nextToken(Lexer& lexer)
{
    if (lexer.hasPeeked) {
        lexer.hasPeeked = false;
        return lexer.peeked;
    }
    return lex(lexer);
}

// The reference stays valid only until the next lex; callers that need the token longer copy it.
const Token& peekToken(Lexer& lexer)
{
    if (!lexer.hasPeeked) {
        lexer.peeked = lex(lexer);
        lexer.hasPeeked = true;
    }
    return lexer.peeked;
}

DescriptionError errorAt(const Lexer& lexer, const Token& token, std::string expected)
{
    if (lexer.failed) {
        return lexer.error;  // the string or comment without an end is the first fault
    }
    return DescriptionError{lexer.file, token.line, token.column, std::move(expected)};
}

std::string unescaped(std::string_view quoted)
{
    std::string out;
    out.reserve(quoted.size());
    for (std::size_t at = 0; at < quoted.size(); ++at) {
        if (quoted[at] == '\\' && at + 1 < quoted.size() && (quoted[at + 1] == '"' || quoted[at + 1] == '\\')) {
            ++at;
        }
        out += quoted[at];
    }
    return out;
}

bool parseUnsigned(std::string_view word, std::uint64_t& value)
{
    int base = 10;
    // A 0x or 0X prefix switches to base 16 only when a digit follows, so "0x" alone fails.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    if (word.empty()) {
        return false;
    }
    // The whole word must be consumed, and out-of-range values fail: "12a" and a value above 2^64
    // - 1 both return false.
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return result.ec == std::errc{} && result.ptr == word.data() + word.size();
}

// Decimal only, so "0xFF" fails here and readLabels retries it with parseUnsigned.
bool parseSigned(std::string_view word, std::int64_t& value)
{
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
    }
    // One leading '+' is allowed; "++1" is refused.
    if (word.empty() || word[0] == '+') {
        return false;
    }
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value);
    return result.ec == std::errc{} && result.ptr == word.data() + word.size();
}

bool parseDouble(std::string_view word, double& value)
{
    if (!word.empty() && word[0] == '+') {
        word.remove_prefix(1);
    }
    // A digit or point must come first (after a minus): from_chars would take "inf" and "nan".
    const std::string_view body = !word.empty() && word[0] == '-' ? word.substr(1) : word;
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) {
        return false;
    }
    // Infinite results are refused, so a word like "1e999" fails as well.
    const auto result = std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
    return result.ec == std::errc{} && result.ptr == word.data() + word.size() && std::isfinite(value);
}

std::string describeError(const DescriptionError& error)
{
    if (error.line == 0) {
        return error.file + ": expected " + error.expected;
    }
    return error.file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) + ": expected " +
           error.expected;
}

// Lower-bound binary search; the labels must be sorted by value with no repeats, as readLabels
// leaves them.
const std::string* labelOf(const ValueEncoding& encoding, std::int64_t raw)
{
    std::size_t low = 0;
    std::size_t high = encoding.labels.size();
    // Example with values {1, 3, 7} and raw 3: middle 1 holds 3, so high = 1; middle 0 holds 1 <
    // 3, so low = 1, and labels[1] matches. Raw 4 ends at 7 and gives nullptr.
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (encoding.labels[middle].value < raw) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < encoding.labels.size() && encoding.labels[low].value == raw ? &encoding.labels[low].text : nullptr;
}

}  // namespace morvatix
