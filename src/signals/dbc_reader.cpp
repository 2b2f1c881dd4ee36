// DBC as tools write it: messages (BO_) with their signals (SG_), value
// tables, value types, extended multiplexing and the cycle time attribute.
// Every other statement is skipped: those that end with ';' up to it (strings
// may hold semicolons and line ends), the line-based ones to their line's end.
#include "signals/description_readers.h"
#include "signals/description_text.h"
#include "signals/message_checks.h"
#include "signals/signal_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace morvatix {
namespace {

// Bit 31 of a BO_ number marks a 29-bit identifier; readMessage clears it from Message::identifier
// but keeps it in the lookup key.
constexpr std::uint32_t kExtendedBit = 0x80000000u;
// BO_ identifiers with bit 30 set hold signals that belong to no frame.
constexpr std::uint32_t kNoFrameBit = 0x40000000u;
// resolveMultiplexers replaces it with a signal index. Like -1 it is negative, so the loop check's
// walk stops at it.
constexpr int kMessageMultiplexer = -2;  // an `mN` signal before its multiplexer is known

// State shared by every read function for one file; error holds the first refusal, and reading
// stops once a function returns false.
struct DbcReader {
    Lexer lexer;
    SignalDatabase& database;
    // Index of this file in database.files, used in places and in resolveMultiplexers' errors.
    unsigned file = 0;
    // Messages from this index on came from this file; they are resolved, checked, and dropped
    // again on a refusal.
    std::size_t firstMessage = 0;
    // Filled by emplace, so when an identifier repeats, later statements find the first BO_ of it.
    std::unordered_map<std::uint32_t, std::size_t> messageOfIdentifier = {};  // the DBC's number, bit 31 kept
    // A second VAL_TABLE_ of the same name repoints the name; the earlier encoding stays in
    // database.encodings.
    std::unordered_map<std::string, int> tables = {};                      // VAL_TABLE_ name -> encoding
    // Reset by every BO_, and left at SIZE_MAX after a no-frame BO_, so SG_ lines never land in an
    // earlier message.
    std::size_t current = SIZE_MAX;  // the BO_ that SG_ lines belong to
    bool skippingSignals = false;  // SG_ lines of a message that is no frame
    DescriptionError error = {};
};

// Always returns false so callers can write `ok || fail(...)`. errorAt reports the lexer's own
// fault instead when there is one.
bool fail(DbcReader& reader, const Token& token, std::string expected)
{
    reader.error = errorAt(reader.lexer, token, std::move(expected));
    return false;
}

// Each expect helper consumes one token whether or not it matches.
bool expectPunctuation(DbcReader& reader, char punctuation)
{
    const Token token = nextToken(reader.lexer);
    if (!token.is(punctuation)) {
        return fail(reader, token, std::string("'") + punctuation + "'");
    }
    return true;
}

bool expectWord(DbcReader& reader, Token& token, const char* what)
{
    token = nextToken(reader.lexer);
    return token.kind == TokenKind::word || fail(reader, token, what);
}

// The limit is inclusive, and parseUnsigned also takes hex, so "0x7FF" passes a limit of 0x7FF.
bool expectUnsigned(DbcReader& reader, std::uint64_t& value, std::uint64_t limit, const char* what)
{
    const Token token = nextToken(reader.lexer);
    if (token.kind != TokenKind::word || !parseUnsigned(token.text, value) || value > limit) {
        return fail(reader, token, what);
    }
    return true;
}

bool expectDouble(DbcReader& reader, double& value, const char* what)
{
    const Token token = nextToken(reader.lexer);
    if (token.kind != TokenKind::word || !parseDouble(token.text, value)) {
        return fail(reader, token, what);
    }
    return true;
}

Place placeOf(const DbcReader& reader, const Token& token)
{
    return Place{reader.file, token.line, token.column};
}

// Strings are single tokens, so semicolons and line ends inside quotes do not end the statement.
// Reaching the end, which includes a failed lexer, is refused as a missing ';'.
bool skipStatement(DbcReader& reader)
{
    for (;;) {
        const Token token = nextToken(reader.lexer);
        if (token.is(';')) {
            return true;
        }
        if (token.kind == TokenKind::end) {
            return fail(reader, token, "';'");
        }
    }
}

// Stops at the first token on a later line; a string that starts on this line is consumed whole
// even if it spans lines.
void skipRestOfLine(DbcReader& reader, unsigned line)
{
    while (peekToken(reader.lexer).kind != TokenKind::end && peekToken(reader.lexer).line == line) {
        nextToken(reader.lexer);
    }
}

// NS_'s list names other keywords, one per indented line; it ends at the first line that is not indented.
void skipNewSymbols(DbcReader& reader)
{
    // BS_, BU_ and BO_ end the list even when indented.
    for (;;) {
        const Token& token = peekToken(reader.lexer);
        if (token.kind == TokenKind::end || (token.firstOnLine && token.column == 1) || token.isWord("BS_") ||
            token.isWord("BU_") || token.isWord("BO_")) {
            return;
        }
        nextToken(reader.lexer);
    }
}

// Returns nullptr for an unknown identifier or a no-frame BO_; callers then still parse their
// statement and drop it.
Message* messageOf(DbcReader& reader, std::uint64_t identifier)
{
    const auto found = reader.messageOfIdentifier.find(static_cast<std::uint32_t>(identifier));
    return found == reader.messageOfIdentifier.end() ? nullptr : &reader.database.messages[found->second];
}

// Linear search; the first signal of that name wins, and a null message gives nullptr.
Signal* signalOf(Message* message, std::string_view name)
{
    if (message == nullptr) {
        return nullptr;
    }
    for (Signal& signal : message->signals) {
        if (signal.name == name) {
            return &signal;
        }
    }
    return nullptr;
}

// Reads `BO_ number name : length node`. Example: 2147484672 is 0x80000400, giving an extended
// message with identifier 0x400.
bool readMessage(DbcReader& reader, const Token& keyword)
{
    std::uint64_t number = 0;
    // Copied before expectUnsigned so that the range error below can point at the number.
    const Token identifierToken = peekToken(reader.lexer);
    if (!expectUnsigned(reader, number, 0xFFFFFFFFu, "a message identifier")) {
        return false;
    }
    Token name;
    if (!expectWord(reader, name, "a message name") || !expectPunctuation(reader, ':')) {
        return false;
    }
    std::uint64_t length = 0;
    if (!expectUnsigned(reader, length, kMaxMessageBytes, "a length of 0 to 64 bytes")) {
        return false;
    }
    // The node name is skipped without checks.
    skipRestOfLine(reader, keyword.line);  // the transmitting node
    const auto raw = static_cast<std::uint32_t>(number);
    reader.current = SIZE_MAX;
    // A no-frame BO_ is read but not stored, and the SG_ lines that follow are parsed and dropped.
    reader.skippingSignals = (raw & kNoFrameBit) != 0;
    if (reader.skippingSignals) {
        return true;
    }
    Message message;
    message.extended = (raw & kExtendedBit) != 0;
    message.identifier = raw & ~kExtendedBit;
    // With bit 31 clear, 0x800 is refused; with bit 31 set, identifiers up to 0x1FFFFFFF pass.
    if (message.identifier > (message.extended ? 0x1FFFFFFFu : 0x7FFu)) {
        return fail(reader, identifierToken, "an identifier up to 0x7FF, or up to 0x1FFFFFFF with bit 31 set");
    }
    message.name = std::string(name.text);
    message.length = static_cast<unsigned>(length);
    message.place = placeOf(reader, keyword);
    // A second BO_ of an identifier is refused with both places once the file is read.
    reader.messageOfIdentifier.emplace(raw, reader.database.messages.size());
    // current is set before the push, so it is the index the new message gets.
    reader.current = reader.database.messages.size();
    reader.database.messages.push_back(std::move(message));
    return true;
}

// Accepts M, mN and mNM. Example: "m12M" leaves "12M", then "12", so the signal is a multiplexer
// selected by value 12.
bool readMultiplexIndicator(DbcReader& reader, const Token& token, Signal& signal)
{
    std::string_view text = token.text;
    if (text == "M") {
        signal.isMultiplexer = true;
        return true;
    }
    if (text.size() < 2 || text[0] != 'm') {
        return fail(reader, token, "':' or a multiplexer indicator (M, mN, mNM)");
    }
    text.remove_prefix(1);
    if (text.back() == 'M') {
        signal.isMultiplexer = true;
        text.remove_suffix(1);
    }
    std::uint64_t value = 0;
    // Hex is refused explicitly because parseUnsigned would accept "0x3".
    if (!parseUnsigned(text, value) || text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
        return fail(reader, token, "':' or a multiplexer indicator (M, mN, mNM)");
    }
    // The value becomes a one-value range until SG_MUL_VAL_ or resolveMultiplexers settles the
    // selector.
    signal.multiplexer = kMessageMultiplexer;
    signal.selectedBy.push_back(SelectorRange{value, value});
    return true;
}

// Reads `SG_ name [indicator] : start|length@order sign (factor,offset) [min|max] "unit"
// receivers`.
bool readSignal(DbcReader& reader, const Token& keyword)
{
    Token name;
    if (!expectWord(reader, name, "a signal name")) {
        return false;
    }
    Signal signal;
    signal.name = std::string(name.text);
    signal.place = placeOf(reader, name);
    // Any word between the name and ':' is taken as the multiplexer indicator.
    if (peekToken(reader.lexer).kind == TokenKind::word) {
        if (!readMultiplexIndicator(reader, nextToken(reader.lexer), signal)) {
            return false;
        }
    }
    std::uint64_t start = 0;
    // 511 is the last bit of a 64-byte frame (64 × 8 − 1).
    if (!expectPunctuation(reader, ':') || !expectUnsigned(reader, start, 511, "a start bit of 0 to 511") ||
        !expectPunctuation(reader, '|')) {
        return false;
    }
    const Token lengthToken = peekToken(reader.lexer);
    std::uint64_t length = 0;
    if (!expectUnsigned(reader, length, 64, "a length of 1 to 64 bits")) {
        return false;
    }
    // expectUnsigned has only an upper limit, so zero is refused here.
    if (length == 0) {
        return fail(reader, lengthToken, "a length of 1 to 64 bits");
    }
    signal.startBit = static_cast<unsigned>(start);
    signal.length = static_cast<unsigned>(length);
    if (!expectPunctuation(reader, '@')) {
        return false;
    }
    // '+' and '-' are not punctuation for this lexer, so "1+" arrives as one word.
    const Token format = nextToken(reader.lexer);
    if (format.kind != TokenKind::word || format.text.size() != 2 || (format.text[0] != '0' && format.text[0] != '1') ||
        (format.text[1] != '+' && format.text[1] != '-')) {
        return fail(reader, format, "a byte order and sign (1+, 1-, 0+ or 0-)");
    }
    // '1' maps to intel, '0' to motorola, and '-' means signed.
    signal.order = format.text[0] == '1' ? ByteOrder::intel : ByteOrder::motorola;
    signal.isSigned = format.text[1] == '-';
    double minimum = 0;
    double maximum = 0;
    if (!expectPunctuation(reader, '(') || !expectDouble(reader, signal.factor, "a factor") ||
        !expectPunctuation(reader, ',') || !expectDouble(reader, signal.offset, "an offset") ||
        !expectPunctuation(reader, ')') || !expectPunctuation(reader, '[') ||
        !expectDouble(reader, minimum, "a minimum") || !expectPunctuation(reader, '|') ||
        !expectDouble(reader, maximum, "a maximum") || !expectPunctuation(reader, ']')) {
        return false;
    }
    const Token unit = nextToken(reader.lexer);
    if (unit.kind != TokenKind::string) {
        return fail(reader, unit, "a quoted unit");
    }
    signal.unit = unescaped(unit.text);
    skipRestOfLine(reader, keyword.line);  // the receiving nodes
    // The whole line is parsed before the signal is dropped, so syntax errors in no-frame messages
    // are still reported.
    if (reader.skippingSignals) {
        return true;
    }
    // Checked only after parsing, so a malformed SG_ without a BO_ reports its syntax error first.
    if (reader.current == SIZE_MAX) {
        return fail(reader, keyword, "BO_ before its SG_ lines");
    }
    reader.database.messages[reader.current].signals.push_back(std::move(signal));
    return true;
}

// Value-label pairs up to ';', sorted, the last of a value kept.
bool readLabels(DbcReader& reader, ValueEncoding& encoding)
{
    for (;;) {
        // Each pair is a value word followed by a quoted label; an immediate ';' leaves the
        // encoding with no labels.
        const Token value = nextToken(reader.lexer);
        if (value.is(';')) {
            break;
        }
        std::int64_t signedValue = 0;
        std::uint64_t unsignedValue = 0;
        if (value.kind != TokenKind::word) {
            return fail(reader, value, "a value or ';'");
        }
        // Decimal signed values are tried first; hex and values past the int64 range go through
        // parseUnsigned and are cast. Example: "0xFF" gives 255.
        if (!parseSigned(value.text, signedValue)) {
            if (!parseUnsigned(value.text, unsignedValue)) {
                return fail(reader, value, "a value or ';'");
            }
            signedValue = static_cast<std::int64_t>(unsignedValue);
        }
        const Token text = nextToken(reader.lexer);
        if (text.kind != TokenKind::string) {
            return fail(reader, text, "a quoted label");
        }
        encoding.labels.push_back(ValueLabel{signedValue, unescaped(text.text)});
    }
    // stable_sort keeps the written order among equal values, so the loop below keeps the last
    // one. Example: 1 "a", 0 "z", 1 "b" ends as 0 "z", 1 "b".
    std::stable_sort(encoding.labels.begin(), encoding.labels.end(),
                     [](const ValueLabel& a, const ValueLabel& b) { return a.value < b.value; });
    // Of labels for one value, the last written stands.
    std::vector<ValueLabel> kept;
    kept.reserve(encoding.labels.size());
    for (ValueLabel& label : encoding.labels) {
        if (!kept.empty() && kept.back().value == label.value) {
            kept.back() = std::move(label);
        } else {
            kept.push_back(std::move(label));
        }
    }
    // Sorted values without repeats are what labelOf's binary search needs.
    encoding.labels = std::move(kept);
    return true;
}

// Reads `VAL_TABLE_ name labels ;`. The table is stored even if no VAL_ refers to it.
bool readValueTable(DbcReader& reader)
{
    Token name;
    if (!expectWord(reader, name, "a value table name")) {
        return false;
    }
    ValueEncoding encoding;
    encoding.name = std::string(name.text);
    if (!readLabels(reader, encoding)) {
        return false;
    }
    // The index into database.encodings is what a VAL_ reference copies into Signal::encoding.
    reader.tables[encoding.name] = static_cast<int>(reader.database.encodings.size());
    reader.database.encodings.push_back(std::move(encoding));
    return true;
}

// Reads `VAL_ id signal labels ;` or `VAL_ id signal table ;`.
bool readValues(DbcReader& reader)
{
    const Token first = nextToken(reader.lexer);
    std::uint64_t identifier = 0;
    if (first.kind != TokenKind::word) {
        return fail(reader, first, "a message identifier or an environment variable");
    }
    // A first word that is not a number names an environment variable.
    if (!parseUnsigned(first.text, identifier)) {
        return skipStatement(reader);  // labels of an environment variable
    }
    Token name;
    if (!expectWord(reader, name, "a signal name")) {
        return false;
    }
    // May be nullptr for an unknown message, a no-frame message or an unknown signal; the
    // statement is still read to its ';'.
    Signal* signal = signalOf(messageOf(reader, identifier), name.text);
    const Token& next = peekToken(reader.lexer);
    std::int64_t probe = 0;
    std::uint64_t probeUnsigned = 0;
    // A word that is not a number names a table; a quoted label or ';' goes to readLabels instead.
    if (next.kind == TokenKind::word && !parseSigned(next.text, probe) && !parseUnsigned(next.text, probeUnsigned)) {
        // A reference to a VAL_TABLE_.
        const Token table = nextToken(reader.lexer);
        const auto found = reader.tables.find(std::string(table.text));
        if (found == reader.tables.end()) {
            return fail(reader, table, "a value table described by VAL_TABLE_");
        }
        if (!expectPunctuation(reader, ';')) {
            return false;
        }
        if (signal != nullptr) {
            signal->encoding = found->second;
        }
        return true;
    }
    // Inline encodings have no name and are stored only when a signal takes them.
    ValueEncoding encoding;
    if (!readLabels(reader, encoding)) {
        return false;
    }
    if (signal != nullptr) {
        signal->encoding = static_cast<int>(reader.database.encodings.size());
        reader.database.encodings.push_back(std::move(encoding));
    }
    return true;
}

// Reads `SIG_VALTYPE_ id signal [:] code ;`.
bool readValueType(DbcReader& reader)
{
    std::uint64_t identifier = 0;
    Token name;
    if (!expectUnsigned(reader, identifier, 0xFFFFFFFFu, "a message identifier") ||
        !expectWord(reader, name, "a signal name")) {
        return false;
    }
    if (peekToken(reader.lexer).is(':')) {
        nextToken(reader.lexer);
    }
    const Token type = nextToken(reader.lexer);
    std::uint64_t code = 0;
    if (type.kind != TokenKind::word || !parseUnsigned(type.text, code) || code > 2) {
        return fail(reader, type, "a value type: 0 (integer), 1 (32-bit float) or 2 (64-bit float)");
    }
    if (!expectPunctuation(reader, ';')) {
        return false;
    }
    // A type for an unknown signal is accepted and dropped once its syntax is checked.
    Signal* signal = signalOf(messageOf(reader, identifier), name.text);
    if (signal == nullptr) {
        return true;
    }
    // Float types need exactly 32 or 64 bits; for example, code 1 on a 16-bit signal is refused.
    if ((code == 1 && signal->length != 32) || (code == 2 && signal->length != 64)) {
        return fail(reader, type,
                    code == 1 ? "a 32-bit signal for value type 1 (" + signal->name + " has " +
                                    std::to_string(signal->length) + " bits)"
                              : "a 64-bit signal for value type 2 (" + signal->name + " has " +
                                    std::to_string(signal->length) + " bits)");
    }
    signal->type = code == 0 ? ValueType::integer : code == 1 ? ValueType::float32 : ValueType::float64;
    return true;
}

// Reads `SG_MUL_VAL_ id signal multiplexer low-high[, low-high...] ;`.
bool readMultiplexValues(DbcReader& reader)
{
    std::uint64_t identifier = 0;
    Token name;
    Token selector;
    if (!expectUnsigned(reader, identifier, 0xFFFFFFFFu, "a message identifier") ||
        !expectWord(reader, name, "a signal name") || !expectWord(reader, selector, "a multiplexer name")) {
        return false;
    }
    Message* message = messageOf(reader, identifier);
    Signal* signal = signalOf(message, name.text);
    Signal* multiplexer = signalOf(message, selector.text);
    // These checks run only for a known signal, so statements for dropped messages pass through.
    if (signal != nullptr && (multiplexer == nullptr || !multiplexer->isMultiplexer)) {
        return fail(reader, selector, "a multiplexer signal (M or mNM) of the message");
    }
    if (signal == multiplexer && signal != nullptr) {
        return fail(reader, selector, "a multiplexer other than the signal itself");
    }
    std::vector<SelectorRange> ranges;
    for (;;) {
        // At least one range is required, and ',' and ';' are taken only after a range. "0-3" is
        // one word since '-' is not punctuation, so "0 - 3" fails; low above high is refused.
        const Token range = nextToken(reader.lexer);
        if (range.is(';') && !ranges.empty()) {
            break;
        }
        if (range.is(',') && !ranges.empty()) {
            continue;
        }
        const std::size_t dash = range.kind == TokenKind::word ? range.text.find('-') : std::string_view::npos;
        SelectorRange parsed;
        if (dash == std::string_view::npos || !parseUnsigned(range.text.substr(0, dash), parsed.low) ||
            !parseUnsigned(range.text.substr(dash + 1), parsed.high) || parsed.low > parsed.high) {
            return fail(reader, range, ranges.empty() ? "a value range (low-high)" : "a value range (low-high) or ';'");
        }
        ranges.push_back(parsed);
    }
    if (signal == nullptr) {
        return true;
    }
    // Stored as an index rather than a pointer; both signals live in message->signals.
    const int selectorIndex = static_cast<int>(multiplexer - message->signals.data());
    // A second SG_MUL_VAL_ naming another multiplexer is refused; one naming the same multiplexer
    // adds its ranges.
    if (signal->multiplexer >= 0 && signal->multiplexer != selectorIndex) {
        return fail(reader, selector, "the multiplexer named for " + signal->name + " before");
    }
    // A signal switching from the mN placeholder or from no index drops its earlier values.
    if (signal->multiplexer != selectorIndex) {
        signal->selectedBy.clear();  // the extended ranges stand in for an `mN` value
    }
    signal->multiplexer = selectorIndex;
    signal->selectedBy.insert(signal->selectedBy.end(), ranges.begin(), ranges.end());
    return true;
}

// Only `BA_ "GenMsgCycleTime" BO_ id value ;` is used; every other BA_ is skipped to its ';'.
bool readAttribute(DbcReader& reader)
{
    const Token name = nextToken(reader.lexer);
    if (name.kind != TokenKind::string) {
        return fail(reader, name, "a quoted attribute name");
    }
    if (name.text != "GenMsgCycleTime" || !peekToken(reader.lexer).isWord("BO_")) {
        return skipStatement(reader);
    }
    nextToken(reader.lexer);
    std::uint64_t identifier = 0;
    if (!expectUnsigned(reader, identifier, 0xFFFFFFFFu, "a message identifier")) {
        return false;
    }
    const Token valueToken = peekToken(reader.lexer);
    double value = 0;
    if (!expectDouble(reader, value, "a cycle time") || !expectPunctuation(reader, ';')) {
        return false;
    }
    // The range is checked before rounding. Example: 99.6 is stored as 100.
    if (value < 0 || value > 0xFFFFFFFFu) {
        return fail(reader, valueToken, "a cycle time of 0 to 4294967295 ms");
    }
    // A cycle time for an unknown message is parsed and dropped.
    if (Message* message = messageOf(reader, identifier)) {
        message->cycleTime = static_cast<std::uint32_t>(std::llround(value));
    }
    return true;
}

// Statements read and dropped up to their ';'.
bool isSkippedStatement(std::string_view word)
{
    // Only exact keyword matches count; anything unlisted and unhandled is refused by
    // readStatement.
    static constexpr std::string_view kKnown[] = {
        "CM_",        "BA_DEF_",         "BA_DEF_DEF_",     "EV_",        "ENVVAR_DATA_", "BO_TX_BU_",
        "SIG_GROUP_", "SIG_TYPE_REF_",   "SGTYPE_",         "SGTYPE_VAL_", "BA_DEF_SGTYPE_", "BA_SGTYPE_",
        "SIGTYPE_VALTYPE_", "BA_DEF_REL_", "BA_REL_",     "BA_DEF_DEF_REL_", "BU_SG_REL_", "BU_EV_REL_",
        "BU_BO_REL_", "CAT_DEF_",        "CAT_",            "FILTER"};
    return std::find(std::begin(kKnown), std::end(kKnown), word) != std::end(kKnown);
}

// Dispatches on the keyword; each branch consumes its statement and returns false on the first
// refusal.
bool readStatement(DbcReader& reader, const Token& keyword)
{
    const std::string_view word = keyword.text;
    if (word == "VERSION") {
        // VERSION takes exactly one quoted string, with no ';'.
        const Token version = nextToken(reader.lexer);
        return version.kind == TokenKind::string || fail(reader, version, "a quoted version");
    }
    if (word == "NS_") {
        // NS_'s colon is optional.
        if (peekToken(reader.lexer).is(':')) {
            nextToken(reader.lexer);
        }
        skipNewSymbols(reader);
        return true;
    }
    // BS_ and BU_ statements take the rest of their keyword's line.
    if (word == "BS_" || word == "BU_") {
        skipRestOfLine(reader, keyword.line);
        return true;
    }
    if (word == "BO_") {
        return readMessage(reader, keyword);
    }
    if (word == "SG_") {
        return readSignal(reader, keyword);
    }
    if (word == "VAL_TABLE_") {
        return readValueTable(reader);
    }
    if (word == "VAL_") {
        return readValues(reader);
    }
    if (word == "SIG_VALTYPE_") {
        return readValueType(reader);
    }
    if (word == "SG_MUL_VAL_") {
        return readMultiplexValues(reader);
    }
    if (word == "BA_") {
        return readAttribute(reader);
    }
    if (isSkippedStatement(word)) {
        return skipStatement(reader);
    }
    return fail(reader, keyword, "a DBC keyword");
}

// `mN` signals without SG_MUL_VAL_ are selected by their message's one `M` signal.
bool resolveMultiplexers(DbcReader& reader, Message& message)
{
    // plain ends as the index of the last M signal whose multiplexer is -1; mNM signals carry a
    // placeholder or index and are not counted. several turns true at the second such signal.
    int plain = -1;
    bool several = false;
    for (std::size_t index = 0; index < message.signals.size(); ++index) {
        const Signal& signal = message.signals[index];
        if (signal.isMultiplexer && signal.multiplexer == -1) {
            several = several || plain >= 0;
            plain = static_cast<int>(index);
        }
    }
    for (Signal& signal : message.signals) {
        if (signal.multiplexer != kMessageMultiplexer) {
            continue;
        }
        // Only messages with mN signals left need exactly one plain M.
        if (plain < 0 || several) {
            // Built directly because there is no token here; the place is the signal's own.
            reader.error = DescriptionError{reader.database.files[reader.file], signal.place.line, signal.place.column,
                                            plain < 0 ? "a multiplexer (M) in message " + message.name
                                                      : "one multiplexer (M) in message " + message.name +
                                                            ", or SG_MUL_VAL_ for " + signal.name};
            return false;
        }
        signal.multiplexer = plain;
    }
    // A chain of multiplexers that comes back to itself selects nothing.
    for (Signal& signal : message.signals) {
        // Walks the selector chain; more steps than signals can only happen in a cycle. Example:
        // with A selected by B and B by A in a two-signal message, steps reaches 3 and the read is
        // refused.
        int at = signal.multiplexer;
        for (std::size_t steps = 0; at >= 0; ++steps) {
            if (steps > message.signals.size()) {
                reader.error = DescriptionError{reader.database.files[reader.file], signal.place.line,
                                                signal.place.column,
                                                "multiplexers that do not select each other in a loop (" +
                                                    signal.name + ")"};
                return false;
            }
            at = message.signals[static_cast<std::size_t>(at)].multiplexer;
        }
    }
    return true;
}

}  // namespace

// The file name is registered before reading so places can refer to it, and it is removed again on
// any refusal.
bool readDbcText(std::string_view bytes, const std::string& name, SignalDatabase& into, DescriptionError& error)
{
    const std::string text = descriptionAsUtf8(bytes);
    const std::size_t encodingsBefore = into.encodings.size();
    // The lexer runs without comment skipping and views `text`, which lives only until return;
    // every stored name and label is copied into its own string first.
    DbcReader reader{makeLexer(text, ":;,|@()[]", false, name), into};
    reader.file = static_cast<unsigned>(into.files.size());
    reader.firstMessage = into.messages.size();
    into.files.push_back(name);
    bool read = readStatements(reader, "a DBC keyword", [&](const Token& token) { return readStatement(reader, token); });
    // Only messages from this file are resolved, stopping at the first failure.
    for (std::size_t index = reader.firstMessage; read && index < into.messages.size(); ++index) {
        read = resolveMultiplexers(reader, into.messages[index]);
    }
    if (read) {
        // The whole new batch is checked only after all multiplexers are resolved.
        read = checkNewMessages(into, reader.firstMessage, reader.error);
    }
    if (!read) {
        error = reader.error;
        // Rollback removes this file's messages, encodings and file name and keeps what earlier
        // calls added.
        into.messages.resize(reader.firstMessage);
        into.encodings.resize(encodingsBefore);
        into.files.pop_back();
        return false;
    }
    return true;
}

// The path also serves as the name in errors and places.
bool readDbc(const std::string& path, SignalDatabase& into, DescriptionError& error)
{
    std::string bytes;
    return readDescriptionFile(path, bytes, error) && readDbcText(bytes, path, into, error);
}

}  // namespace morvatix
