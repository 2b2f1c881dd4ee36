// LDF (LIN 2.x): the signals, the unconditional frames that carry them, and
// the encodings that give their values meaning. Every other section is
// skipped as a balanced block, every other statement up to its ';'.
#include "signals/description_readers.h"
#include "signals/description_text.h"
#include "signals/message_checks.h"

#include <algorithm>
#include <unordered_map>

namespace morvatix {
namespace {

// One statement of the Signals section, kept until buildMessages places it into frames by name.
// The encoding stays -1 unless Signal_representation gives it an index into database.encodings. A
// byte array's initial bytes are read but not stored here, so initialValue stays 0 for an array.
struct SignalDefinition {
    std::string name;
    unsigned width = 0;
    bool isArray = false;
    std::uint64_t initialValue = 0;
    int encoding = -1;
};

// A signal as a frame names it, by name only. The name is looked up in buildMessages after the
// whole file is read, so a Frames section may come before the Signals section it refers to. place
// keeps the name's token, so an unknown name or a misplaced array is reported at the entry itself.
struct FrameEntry {
    std::string signal;
    unsigned offset = 0;
    Token place;
};

// The identifier (0 to 63) and length (1 to 8 bytes) are range-checked while reading. place is the
// frame's name token, and it becomes the Message's place.
struct FrameDefinition {
    std::string name;
    std::uint32_t identifier = 0;
    unsigned length = 0;
    Token place;
    std::vector<FrameEntry> entries;
};

// The state of one file's reading. signalNamed maps a name to its index in signals. encodingNamed
// maps a name to an index in database.encodings, which this reader appends to directly. file is
// the index of this file's name in database.files, used for every Place. error holds the first
// refusal, and readStatements finds fail through this type.
struct LdfReader {
    Lexer lexer;
    SignalDatabase& database;
    unsigned file = 0;
    std::vector<SignalDefinition> signals = {};
    std::unordered_map<std::string, std::size_t> signalNamed = {};
    std::vector<FrameDefinition> frames = {};
    std::unordered_map<std::string, int> encodingNamed = {};  // into database.encodings
    DescriptionError error = {};
};

// Always returns false, so callers can write `ok || fail(...)` and pass the refusal up with a
// single return.
bool fail(LdfReader& reader, const Token& token, std::string expected)
{
    reader.error = errorAt(reader.lexer, token, std::move(expected));
    return false;
}

// Consumes the next token whatever it is; a mismatch reports the character in quotes, as in "':'".
bool expect(LdfReader& reader, char punctuation)
{
    const Token token = nextToken(reader.lexer);
    return token.is(punctuation) || fail(reader, token, std::string("'") + punctuation + "'");
}

bool expectWord(LdfReader& reader, Token& token, const char* what)
{
    token = nextToken(reader.lexer);
    return token.kind == TokenKind::word || fail(reader, token, what);
}

// Both bounds are inclusive. A hex word such as 0x3F (63) passes a 0 to 63 range. An unparseable
// word and an out-of-range value get the same message, at the token.
bool expectUnsigned(LdfReader& reader, std::uint64_t& value, std::uint64_t low, std::uint64_t high, const char* what)
{
    const Token token = nextToken(reader.lexer);
    if (token.kind != TokenKind::word || !parseUnsigned(token.text, value) || value < low || value > high) {
        return fail(reader, token, what);
    }
    return true;
}

// The unsigned parse comes first because parseSigned takes decimal only, so hex words such as 0xFF
// are accepted too. An unsigned value up to INT64_MAX is taken as it is; any other word is left to
// parseSigned.
bool expectSigned(LdfReader& reader, std::int64_t& value, const char* what)
{
    const Token token = nextToken(reader.lexer);
    std::uint64_t unsignedValue = 0;
    if (token.kind == TokenKind::word && parseUnsigned(token.text, unsignedValue) && unsignedValue <= INT64_MAX) {
        value = static_cast<std::int64_t>(unsignedValue);
        return true;
    }
    return (token.kind == TokenKind::word && parseSigned(token.text, value)) || fail(reader, token, what);
}

// Accepts only a word that parseDouble reads whole as a finite decimal or exponent number.
bool expectDouble(LdfReader& reader, double& value, const char* what)
{
    const Token token = nextToken(reader.lexer);
    return (token.kind == TokenKind::word && parseDouble(token.text, value)) || fail(reader, token, what);
}

// Past the '}' that closes a block whose '{' was just read; blocks may nest.
bool skipBlock(LdfReader& reader, const Token& opening)
{
    // depth counts the '{' already read. For `{ a { b } }`, depth goes 1 → 2 at the inner '{' → 1
    // → 0 at the last '}'. If the text ends first, the error names where the unclosed block
    // opened.
    unsigned depth = 1;
    while (depth > 0) {
        const Token token = nextToken(reader.lexer);
        if (token.kind == TokenKind::end) {
            return fail(reader, token, "'}' to close the block at " + std::to_string(opening.line) + ":" + std::to_string(opening.column));
        }
        depth += token.is('{') ? 1 : 0;
        depth -= token.is('}') ? 1 : 0;
    }
    return true;
}

// A brace means the statement ran into a block. It is refused rather than skipped, so a missing
// ';' cannot swallow the next section.
bool skipStatement(LdfReader& reader)
{
    for (;;) {
        const Token token = nextToken(reader.lexer);
        if (token.is(';')) {
            return true;
        }
        if (token.kind == TokenKind::end || token.is('{') || token.is('}')) {
            return fail(reader, token, "';'");
        }
    }
}

// name: width, initial value, publisher, subscribers... ;
bool readSignals(LdfReader& reader)
{
    // One signal statement per pass, until the '}' that closes Signals. The name is checked for
    // duplicates only after the whole statement has been read, and the error then points back at
    // the name.
    for (;;) {
        Token name = nextToken(reader.lexer);
        if (name.is('}')) {
            return true;
        }
        if (name.kind != TokenKind::word) {
            return fail(reader, name, "a signal name or '}'");
        }
        SignalDefinition signal;
        signal.name = std::string(name.text);
        std::uint64_t width = 0;
        if (!expect(reader, ':') || !expectUnsigned(reader, width, 1, 64, "a width of 1 to 64 bits") ||
            !expect(reader, ',')) {
            return false;
        }
        signal.width = static_cast<unsigned>(width);
        const Token initial = nextToken(reader.lexer);
        // Each byte must be 0 to 255, separated by ',' and ended by '}'. The loop reads a byte
        // before looking for '}', so an empty `{}` is refused.
        if (initial.is('{')) {
            // A byte array: its initial bytes, as many as its width holds.
            signal.isArray = true;
            // The width must be whole bytes: 16 passes, 12 is refused at the '{'.
            if (width % 8 != 0) {
                return fail(reader, initial, "a byte array's width in whole bytes");
            }
            for (;;) {
                std::uint64_t byte = 0;
                if (!expectUnsigned(reader, byte, 0, 255, "a byte value")) {
                    return false;
                }
                const Token next = nextToken(reader.lexer);
                if (next.is('}')) {
                    break;
                }
                if (!next.is(',')) {
                    return fail(reader, next, "',' or '}'");
                }
            }
        } else if (initial.kind != TokenKind::word || !parseUnsigned(initial.text, signal.initialValue)) {
            // A scalar initial value is decimal or 0x hex, as parseUnsigned reads it.
            return fail(reader, initial, "an initial value");
        }
        if (!expect(reader, ',')) {
            return false;
        }
        Token node;
        if (!expectWord(reader, node, "a publishing node")) {
            return false;
        }
        for (;;) {
            const Token next = nextToken(reader.lexer);
            if (next.is(';')) {
                break;
            }
            // Each subscriber follows a ','. When the token was ',' and the node word is missing,
            // expectWord has already recorded its own error, so this only returns false. Any other
            // token is reported as neither ',' nor ';'.
            if (!next.is(',') || !expectWord(reader, node, "a subscribing node")) {
                return next.is(',') ? false : fail(reader, next, "',' or ';'");
            }
        }
        // The index recorded is signals.size() before the push_back below, which is the index the
        // signal is about to get.
        if (!reader.signalNamed.emplace(signal.name, reader.signals.size()).second) {
            return fail(reader, name, "a signal name not described before");
        }
        reader.signals.push_back(std::move(signal));
    }
}

// name: identifier, publisher, length { signal, offset; ... }
bool readFrames(LdfReader& reader)
{
    // A frame statement ends at its '}' with no ';'. Repeated identifiers are not refused here;
    // checkNewMessages does that once the messages are built.
    for (;;) {
        const Token name = nextToken(reader.lexer);
        if (name.is('}')) {
            return true;
        }
        if (name.kind != TokenKind::word) {
            return fail(reader, name, "a frame name or '}'");
        }
        FrameDefinition frame;
        frame.name = std::string(name.text);
        frame.place = name;
        std::uint64_t identifier = 0;
        std::uint64_t length = 0;
        Token publisher;
        if (!expect(reader, ':') || !expectUnsigned(reader, identifier, 0, 63, "a frame identifier of 0 to 63") ||
            !expect(reader, ',') || !expectWord(reader, publisher, "a publishing node") || !expect(reader, ',') ||
            !expectUnsigned(reader, length, 1, 8, "a frame length of 1 to 8 bytes") || !expect(reader, '{')) {
            return false;
        }
        frame.identifier = static_cast<std::uint32_t>(identifier);
        frame.length = static_cast<unsigned>(length);
        // Each entry is `signal, offset;`. Whether the signal fits the frame's length is checked
        // later, through bytesNeeded, once the signal's width is known.
        for (;;) {
            const Token signal = nextToken(reader.lexer);
            if (signal.is('}')) {
                break;
            }
            if (signal.kind != TokenKind::word) {
                return fail(reader, signal, "a signal name or '}'");
            }
            std::uint64_t offset = 0;
            if (!expect(reader, ',') || !expectUnsigned(reader, offset, 0, 63, "a bit offset of 0 to 63") ||
                !expect(reader, ';')) {
                return false;
            }
            frame.entries.push_back(FrameEntry{std::string(signal.text), static_cast<unsigned>(offset), signal});
        }
        reader.frames.push_back(std::move(frame));
    }
}

// name { logical_value, v, "text"; physical_value, min, max, scale, offset, "unit"; bcd_value; ascii_value; }
bool readEncoding(LdfReader& reader, ValueEncoding& encoding)
{
    // One clause per pass, each ended by ';' at the bottom of the loop. logical_value and
    // physical_value may repeat. Among bcd_value and ascii_value, the later one wins.
    for (;;) {
        const Token kind = nextToken(reader.lexer);
        if (kind.is('}')) {
            break;
        }
        if (kind.isWord("logical_value")) {
            ValueLabel label;
            if (!expect(reader, ',') || !expectSigned(reader, label.value, "a value")) {
                return false;
            }
            // The text is optional. Peeking leaves a ';' unread for the expect below, so
            // `logical_value, 3;` stores an empty text.
            if (peekToken(reader.lexer).is(',')) {
                nextToken(reader.lexer);
                const Token text = nextToken(reader.lexer);
                if (text.kind != TokenKind::string) {
                    return fail(reader, text, "a quoted text");
                }
                label.text = unescaped(text.text);
            }
            encoding.labels.push_back(std::move(label));
        } else if (kind.isWord("physical_value")) {
            // low and high are raw bounds, factor and scale are doubles, and the unit is optional,
            // as with the label text above.
            PhysicalRange range;
            if (!expect(reader, ',') || !expectSigned(reader, range.low, "a minimum raw value") ||
                !expect(reader, ',') || !expectSigned(reader, range.high, "a maximum raw value") ||
                !expect(reader, ',') || !expectDouble(reader, range.factor, "a scale") || !expect(reader, ',') ||
                !expectDouble(reader, range.offset, "an offset")) {
                return false;
            }
            if (peekToken(reader.lexer).is(',')) {
                nextToken(reader.lexer);
                const Token unit = nextToken(reader.lexer);
                if (unit.kind != TokenKind::string) {
                    return fail(reader, unit, "a quoted unit");
                }
                range.unit = unescaped(unit.text);
            }
            encoding.ranges.push_back(std::move(range));
        } else if (kind.isWord("bcd_value")) {
            encoding.text = TextEncoding::bcd;
        } else if (kind.isWord("ascii_value")) {
            encoding.text = TextEncoding::ascii;
        } else {
            return fail(reader, kind, "logical_value, physical_value, bcd_value, ascii_value or '}'");
        }
        if (!expect(reader, ';')) {
            return false;
        }
    }
    // Sorting is stable, and unique keeps the first label of each run. For example,
    // `logical_value, 1, "on"; logical_value, 1, "ein";` keeps "on". This gives labels sorted by
    // value with one label per value, as ValueEncoding declares.
    std::stable_sort(encoding.labels.begin(), encoding.labels.end(),
                     [](const ValueLabel& a, const ValueLabel& b) { return a.value < b.value; });
    encoding.labels.erase(std::unique(encoding.labels.begin(), encoding.labels.end(),
                                      [](const ValueLabel& a, const ValueLabel& b) { return a.value == b.value; }),
                          encoding.labels.end());
    return true;
}

// The whole block is read before the name is checked for duplicates. The index registered is the
// encoding's position before the push_back. Encodings go straight into the database, so
// readLdfText trims them if the file is refused later.
bool readEncodingTypes(LdfReader& reader)
{
    for (;;) {
        const Token name = nextToken(reader.lexer);
        if (name.is('}')) {
            return true;
        }
        if (name.kind != TokenKind::word) {
            return fail(reader, name, "an encoding name or '}'");
        }
        ValueEncoding encoding;
        encoding.name = std::string(name.text);
        if (!expect(reader, '{') || !readEncoding(reader, encoding)) {
            return false;
        }
        if (!reader.encodingNamed.emplace(encoding.name, static_cast<int>(reader.database.encodings.size())).second) {
            return fail(reader, name, "an encoding name not described before");
        }
        reader.database.encodings.push_back(std::move(encoding));
    }
}

// encoding: signal, signal... ;
bool readRepresentations(LdfReader& reader)
{
    // The lookup runs on any token's text, so a non-word and an unknown name are refused alike.
    // Encodings and signals are looked up right away, which means Signal_encoding_types and
    // Signals must come earlier in the file. A signal named under two encodings keeps the last
    // one.
    for (;;) {
        const Token name = nextToken(reader.lexer);
        if (name.is('}')) {
            return true;
        }
        const auto encoding = reader.encodingNamed.find(std::string(name.text));
        if (name.kind != TokenKind::word || encoding == reader.encodingNamed.end()) {
            return fail(reader, name, "an encoding described in Signal_encoding_types, or '}'");
        }
        if (!expect(reader, ':')) {
            return false;
        }
        for (;;) {
            Token signal;
            if (!expectWord(reader, signal, "a signal name")) {
                return false;
            }
            const auto found = reader.signalNamed.find(std::string(signal.text));
            if (found == reader.signalNamed.end()) {
                return fail(reader, signal, "a signal described in Signals");
            }
            reader.signals[found->second].encoding = encoding->second;
            const Token next = nextToken(reader.lexer);
            if (next.is(';')) {
                break;
            }
            if (!next.is(',')) {
                return fail(reader, next, "',' or ';'");
            }
        }
    }
}

// The keyword is the word readStatements saw. Peeking leaves the first token in place for
// skipStatement. Each known section reader consumes tokens up to its closing '}', and any other
// block is skipped whole.
bool readSection(LdfReader& reader, const Token& keyword)
{
    if (!peekToken(reader.lexer).is('{')) {
        return skipStatement(reader);  // LIN_speed = 19.2 kbps; and the like
    }
    const Token opening = nextToken(reader.lexer);
    if (keyword.isWord("Signals")) {
        return readSignals(reader);
    }
    if (keyword.isWord("Frames")) {
        return readFrames(reader);
    }
    if (keyword.isWord("Signal_encoding_types")) {
        return readEncodingTypes(reader);
    }
    if (keyword.isWord("Signal_representation")) {
        return readRepresentations(reader);
    }
    return skipBlock(reader, opening);
}

Place placeOf(const LdfReader& reader, const Token& token)
{
    return Place{reader.file, token.line, token.column};
}

// Runs after the whole file has been read, so every name can be resolved. Messages follow the
// order of the frames, and signals the order of each frame's entries. Every LIN signal keeps the
// default Intel order, with startBit as the frame offset. Messages are appended as they are built,
// so a refusal leaves partial ones that readLdfText trims.
bool buildMessages(LdfReader& reader)
{
    for (const FrameDefinition& frame : reader.frames) {
        Message message;
        message.bus = Bus::lin;
        message.identifier = frame.identifier;
        message.name = frame.name;
        message.length = frame.length;
        message.place = placeOf(reader, frame.place);
        for (const FrameEntry& entry : frame.entries) {
            const auto found = reader.signalNamed.find(entry.signal);
            if (found == reader.signalNamed.end()) {
                return fail(reader, entry.place, "a signal described in Signals");
            }
            const SignalDefinition& definition = reader.signals[found->second];
            // An array must start on a byte's edge: offset 16 passes, 12 is refused at the entry.
            if (definition.isArray && entry.offset % 8 != 0) {
                return fail(reader, entry.place, "a byte array on a byte's edge");
            }
            Signal signal;
            signal.name = definition.name;
            signal.startBit = entry.offset;
            signal.length = definition.width;
            signal.type = definition.isArray ? ValueType::byteArray : ValueType::integer;
            signal.encoding = definition.encoding;
            signal.initialValue = definition.initialValue;
            signal.place = placeOf(reader, entry.place);
            message.signals.push_back(std::move(signal));
        }
        reader.database.messages.push_back(std::move(message));
    }
    return true;
}

}  // namespace

// The file name is pushed before reading so that reader.file and every Place can resolve it,
// including in checkNewMessages' errors. On any refusal, messages, encodings and the file name are
// cut back to their sizes on entry, and only then is `error` written. Tokens view the local
// `text`, which outlives every use of them here.
bool readLdfText(std::string_view bytes, const std::string& name, SignalDatabase& into, DescriptionError& error)
{
    const std::string text = descriptionAsUtf8(bytes);
    const std::size_t messagesBefore = into.messages.size();
    const std::size_t encodingsBefore = into.encodings.size();
    LdfReader reader{makeLexer(text, "{}:;,=", true, name), into};
    reader.file = static_cast<unsigned>(into.files.size());
    into.files.push_back(name);
    bool read = readStatements(reader, "a section or statement name",
                               [&](const Token& token) { return readSection(reader, token); });
    // Only the new messages are checked in depth, but their identifiers are compared with every
    // message already in the database, including those of earlier files.
    read = read && buildMessages(reader) && checkNewMessages(into, messagesBefore, reader.error);
    if (!read) {
        error = reader.error;
        into.messages.resize(messagesBefore);
        into.encodings.resize(encodingsBefore);
        into.files.pop_back();
    }
    return read;
}

bool readLdf(const std::string& path, SignalDatabase& into, DescriptionError& error)
{
    std::string bytes;
    // The path is the name recorded in database.files and in errors.
    return readDescriptionFile(path, bytes, error) && readLdfText(bytes, path, into, error);
}

}  // namespace morvatix
