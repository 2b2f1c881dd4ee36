// The text of a description file and the tokens both readers share: words,
// quoted strings and single punctuation characters, each with its line and
// column, so that every refusal can say where it stood.
#pragma once

#include "signals/signal_database.h"

#include <string>
#include <string_view>

namespace morvatix {

// The file's text as UTF-8: a byte-order mark dropped; a file that is not
// valid UTF-8 is taken as Windows-1252 and converted.
std::string descriptionAsUtf8(std::string_view bytes);

// Reads a whole file; false (with `error` naming the file) when it cannot be read.
bool readDescriptionFile(const std::string& path, std::string& bytes, DescriptionError& error);

enum class TokenKind : std::uint8_t { end, word, string, punctuation };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text;  // a string's text between its quotes, escapes kept
    unsigned line = 1;
    unsigned column = 1;
    bool firstOnLine = false;

    bool is(char punctuation) const { return kind == TokenKind::punctuation && text.size() == 1 && text[0] == punctuation; }
    bool isWord(std::string_view word) const { return kind == TokenKind::word && text == word; }
};

struct Lexer {
    std::string_view text;
    std::string_view punctuation;  // characters that stand alone
    bool comments = false;         // `//` and `/* */` (LDF)
    std::string file;
    std::size_t at = 0;
    unsigned line = 1;
    unsigned column = 1;
    bool lineStart = true;
    bool hasPeeked = false;
    Token peeked;
    bool failed = false;  // a string or comment without its end
    DescriptionError error;
};

Lexer makeLexer(std::string_view text, std::string_view punctuation, bool comments, const std::string& file);

// The next token; kind end at the end of the text or after a lexical error (see Lexer::failed).
Token nextToken(Lexer& lexer);
const Token& peekToken(Lexer& lexer);

// An error at a token: "expected <what>".
DescriptionError errorAt(const Lexer& lexer, const Token& token, std::string expected);

// A string's text with \" and \\ resolved.
std::string unescaped(std::string_view quoted);

// Whole-word numbers: every character must belong to the number.
bool parseUnsigned(std::string_view word, std::uint64_t& value);  // decimal or 0x hex
bool parseSigned(std::string_view word, std::int64_t& value);     // decimal, an optional sign
bool parseDouble(std::string_view word, double& value);           // any decimal or exponent form, finite

// The statements of a file, to its end: `statement(token)` for each word that
// starts one. False at the first refusal: the lexer's own, or `fail(reader,
// token, expected)` (the reader's, found by its type) where no word stands.
template <typename Reader, typename Statement>
bool readStatements(Reader& reader, const char* expected, Statement statement)
{
    for (;;) {
        const Token token = nextToken(reader.lexer);
        if (token.kind == TokenKind::end) {
            if (reader.lexer.failed) {
                reader.error = reader.lexer.error;
                return false;
            }
            return true;
        }
        if (token.kind != TokenKind::word) {
            return fail(reader, token, expected);
        }
        if (!statement(token)) {
            return false;
        }
    }
}

}  // namespace morvatix
