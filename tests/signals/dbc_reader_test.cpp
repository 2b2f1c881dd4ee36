// What the DBC reader keeps of a file as tools write it, what it skips, and
// each refusal with the place and the expectation it names.
#include "decoded_values.h"

#include "capture_writer.h"
#include "program_runner.h"

#include <filesystem>

namespace morvatix::testing {
namespace {

// Sections the reader has no use for, written the way tools write them.
const char* const kFullFile =
    "VERSION \"1.0 \\\"beta\\\"\"\n"
    "\n"
    "\n"
    "NS_ : \n"
    "\tNS_DESC_\n"
    "\tCM_\n"
    "\tBA_DEF_\n"
    "\tBA_\n"
    "\tVAL_\n"
    "\tSIG_GROUP_\n"
    "\tBO_TX_BU_\n"
    "\tSG_MUL_VAL_\n"
    "\n"
    "BS_:\n"
    "\n"
    "BU_: Engine Gateway\n"
    "VAL_TABLE_ OnOff 1 \"On\" 0 \"Off\" ;\n"
    "\n"
    "\n"
    "BO_ 291 EngineData: 8 Engine\n"
    " SG_ Rpm : 0|16@1+ (0.25,0) [0|16383.75] \"rpm\" Gateway,Other\n"
    " SG_ Temp : 23|8@0- (1,-40) [-40|215] \"degC\"  Gateway\n"
    " SG_ Fan : 24|1@1+ (1,0) [0|1] \"\" Vector__XXX\n"
    "\n"
    "BO_ 3221225472 VECTOR__INDEPENDENT_SIG_MSG: 0 Vector__XXX\n"
    " SG_ Orphan : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
    "\n"
    "BO_ 2566849280 LongFd: 64 Gateway\n"
    " SG_ Tail : 504|8@1+ (1,0) [0|255] \"\" Engine\n"
    "\n"
    "BO_TX_BU_ 291 : Engine,Gateway;\n"
    "\n"
    "CM_ \"A database; with a semicolon\nBO_ 999 Fake: 8 X\";\n"
    "CM_ BO_ 291 \"Engine \\\"data\\\"; spans\n"
    "two lines; SG_ Fake : 0|8@1+ (1,0) [0|0] \\\"\\\" X\";\n"
    "CM_ SG_ 291 Rpm \"Revolutions\";\n"
    "BA_DEF_ BO_  \"GenMsgCycleTime\" INT 0 65535;\n"
    "BA_DEF_ SG_  \"GenSigStartValue\" INT 0 10000;\n"
    "BA_DEF_ \"BusType\" STRING ;\n"
    "BA_DEF_DEF_  \"GenMsgCycleTime\" 0;\n"
    "BA_DEF_DEF_  \"BusType\" \"CAN FD\";\n"
    "BA_ \"BusType\" \"CAN FD\";\n"
    "BA_ \"GenMsgCycleTime\" BO_ 291 100;\n"
    "BA_ \"GenMsgCycleTime\" BO_ 2566849280 20;\n"
    "BA_ \"GenSigStartValue\" SG_ 291 Rpm 0;\n"
    "EV_ EnvTemp: 0 [0|100] \"\" 0 1 DUMMY_NODE_VECTOR0 Vector__XXX;\n"
    "VAL_ EnvTemp 0 \"cold\" 1 \"hot\" ;\n"
    "VAL_ 291 Fan OnOff ;\n"
    "SIG_GROUP_ 291 Group1 1 : Rpm Temp;\n"
    "SIG_TYPE_REF_ 291 Rpm : SomeType;\n"
    "SIG_VALTYPE_ 291 Rpm : 0;\n";

TEST(DbcReader, KeepsMessagesAndSkipsEverythingElse)
{
    // Of the three BO_ statements only two are kept; the BO_ and SG_ text inside comment strings,
    // with their semicolons and line breaks, never becomes a message or signal.
    const SignalDatabase database = dbcDatabase(kFullFile);
    ASSERT_EQ(database.messages.size(), 2u);
    const Message& engine = database.messages[0];
    EXPECT_EQ(engine.name, "EngineData");
    EXPECT_EQ(engine.identifier, 291u);
    EXPECT_FALSE(engine.extended);
    EXPECT_EQ(engine.length, 8u);
    EXPECT_EQ(engine.cycleTime, 100u);
    EXPECT_EQ(engine.place.line, 20u);
    ASSERT_EQ(engine.signals.size(), 3u);
    EXPECT_EQ(engine.signals[1].name, "Temp");
    EXPECT_EQ(engine.signals[1].order, ByteOrder::motorola);
    EXPECT_TRUE(engine.signals[1].isSigned);
    EXPECT_EQ(engine.signals[1].offset, -40.0);
    EXPECT_EQ(engine.signals[1].unit, "degC");
    EXPECT_EQ(engine.signals[1].place.line, 22u);
    EXPECT_EQ(engine.signals[1].place.column, 6u);
    const Message& fd = database.messages[1];
    EXPECT_TRUE(fd.extended);
    // 2566849280 is 0x98FF0300, so with bit 31 dropped the identifier is 0x18FF0300.
    EXPECT_EQ(fd.identifier, 0x18FF0300u);
    EXPECT_EQ(fd.length, 64u);
    // The cycle times come from the BA_ GenMsgCycleTime statements for 291 and for the long FD
    // message.
    EXPECT_EQ(fd.cycleTime, 20u);

    const CompiledDatabase compiled = compileDatabase(database);
    const std::vector<Decoded> values =
        decodeAll(compiled, Bus::can, 291, false, {0x10, 0x27, 0x50, 0x01, 0, 0, 0, 0});
    ASSERT_EQ(namesOf(values), "Rpm,Temp,Fan");
    // Rpm is 0x2710 = 10000 × 0.25 = 2500; Fan, bit 24, is 1 and takes On through VAL_ 291 Fan
    // OnOff.
    EXPECT_DOUBLE_EQ(values[0].physical, 2500.0);
    EXPECT_DOUBLE_EQ(values[1].physical, 40.0);  // Temp: byte 2 bit 7 down over byte 2, 0x50 = 80 - 40
    EXPECT_EQ(values[2].label, "On");
}

TEST(DbcReader, Windows1252TextBecomesUtf8)
{
    struct Case {
        const char* label;
        std::string text;
        const char* unit;
        const char* valueLabel;
    };
    // The first text's bytes are converted to UTF-8 as Windows-1252; the second, labelled UTF-8
    // kept, comes through unchanged in unit and label.
    const Case cases[] = {
        {"Windows-1252", "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\xB0" "C\" X\nVAL_ 1 S 0 \"\x80 \xE4\x9Cr\" ;\n",
         "\xC2\xB0" "C", "\xE2\x82\xAC \xC3\xA4\xC5\x93r"},
        {"UTF-8 kept", "\xEF\xBB\xBF" "BO_ 1 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\xC2\xB0" "C\" X\nVAL_ 1 S 0 \"\xE2\x82\xAC\" ;\n",
         "\xC2\xB0" "C", "\xE2\x82\xAC"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.label);
        const SignalDatabase database = dbcDatabase(each.text);
        const CompiledDatabase compiled = compileDatabase(database);
        const std::vector<Decoded> values = decodeAll(compiled, Bus::can, 1, false, {0});
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values[0].unit, each.unit);
        EXPECT_EQ(values[0].label, each.valueLabel);
    }
}

struct ErrorCase {
    const char* label;
    std::string text;
    const char* message;
};

TEST(DbcReader, RefusalsNameTheirPlace)
{
    // Each refusal gives file:line:column of the offending token and what was expected there: "BO_
    // 100 M 8 X" fails at column 11, the 8 where the colon should be.
    const ErrorCase cases[] = {
        {"byte order", "BO_ 100 M: 8 X\n SG_ S : 0|8@2+ (1,0) [0|0] \"\" X\n",
         "test.dbc:2:14: expected a byte order and sign (1+, 1-, 0+ or 0-)"},
        {"factor", "BO_ 100 M: 8 X\n SG_ S : 0|8@1+ (abc,0) [0|0] \"\" X\n", "test.dbc:2:18: expected a factor"},
        {"not a number", "BO_ 100 M: 8 X\n SG_ S : 0|8@1+ (inf,0) [0|0] \"\" X\n", "test.dbc:2:18: expected a factor"},
        {"missing colon", "BO_ 100 M 8 X\n", "test.dbc:1:11: expected ':'"},
        {"unit without quotes", "BO_ 100 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] km X\n",
         "test.dbc:2:29: expected a quoted unit"},
        {"string without end", "BO_ 100 M: 8 X\nCM_ \"never closed;\n",
         "test.dbc:2:5: expected a closing quote for this string"},
        {"statement without end", "CM_ \"text\"\n", "test.dbc:2:1: expected ';'"},
        {"unknown keyword", "BO_ 100 M: 8 X\nWHAT 1 2;\n", "test.dbc:2:1: expected a DBC keyword"},
        {"signal before message", "SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n", "test.dbc:1:1: expected BO_ before its SG_ lines"},
        {"standard identifier too large", "BO_ 2048 M: 8 X\n",
         "test.dbc:1:5: expected an identifier up to 0x7FF, or up to 0x1FFFFFFF with bit 31 set"},
        {"length over 64", "BO_ 100 M: 65 X\n", "test.dbc:1:12: expected a length of 0 to 64 bytes"},
        {"zero-bit signal", "BO_ 100 M: 8 X\n SG_ S : 0|0@1+ (1,0) [0|0] \"\" X\n",
         "test.dbc:2:12: expected a length of 1 to 64 bits"},
        {"signal past the message", "BO_ 100 M: 2 X\n SG_ A : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ B : 12|8@1+ (1,0) [0|0] \"\" X\n",
         "test.dbc:3:6: expected a signal within the message's 2 bytes (B reaches byte 3)"},
        {"motorola signal past the message", "BO_ 100 M: 1 X\n SG_ A : 3|8@0+ (1,0) [0|0] \"\" X\n",
         "test.dbc:2:6: expected a signal within the message's 1 bytes (A reaches byte 2)"},
        {"overlapping multiplexer",
         "BO_ 100 M: 8 X\n SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ A m1 : 8|8@1+ (1,0) [0|0] \"\" X\n"
         " SG_ Plain : 4|8@1+ (1,0) [0|0] \"\" X\n",
         "test.dbc:4:6: expected bits clear of multiplexer Sel (Plain overlaps Sel)"},
        {"multiplexed signal over its multiplexer",
         "BO_ 100 M: 8 X\n SG_ A m1 : 6|4@1+ (1,0) [0|0] \"\" X\n SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" X\n",
         "test.dbc:3:6: expected bits clear of multiplexer Sel (Sel overlaps A)"},
        {"no multiplexer", "BO_ 100 M: 8 X\n SG_ A m1 : 8|8@1+ (1,0) [0|0] \"\" X\n",
         "test.dbc:2:6: expected a multiplexer (M) in message M"},
        {"float of the wrong length", "BO_ 100 M: 8 X\n SG_ A : 0|16@1+ (1,0) [0|0] \"\" X\nSIG_VALTYPE_ 100 A : 1;\n",
         "test.dbc:3:22: expected a 32-bit signal for value type 1 (A has 16 bits)"},
        {"bad multiplexer range", "BO_ 100 M: 8 X\n SG_ S M : 0|8@1+ (1,0) [0|0] \"\" X\n SG_ A m1 : 8|8@1+ (1,0) [0|0] \"\" X\n"
         "SG_MUL_VAL_ 100 A S 3;\n",
         "test.dbc:4:21: expected a value range (low-high)"},
        {"identifier twice in a file", "BO_ 100 A: 8 X\nBO_ 100 B: 8 X\n",
         "test.dbc:2:1: expected an identifier not described before (0x64 of B is described at test.dbc:1:1 as A)"},
        {"unknown value table", "BO_ 100 M: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\nVAL_ 100 S Nowhere ;\n",
         "test.dbc:3:12: expected a value table described by VAL_TABLE_"},
    };
    for (const ErrorCase& each : cases) {
        SignalDatabase database;
        DescriptionError error;
        EXPECT_FALSE(readDbcText(each.text, "test.dbc", database, error)) << each.label;
        EXPECT_EQ(describeError(error), each.message) << each.label;
        // A refused text leaves the database without messages and without files.
        EXPECT_TRUE(database.messages.empty() && database.files.empty()) << each.label;
    }
}

TEST(DbcReader, LaterFilesAddMessagesAndRefuseDuplicates)
{
    const std::string folder = makeTemporaryFolder();
    // write creates a file in the temporary folder and returns its full path for readDbc.
    const auto write = [&](const std::string& name, const std::string& text) {
        const std::string path = (std::filesystem::path(folder) / name).string();
        writeFile(path, Bytes(text.begin(), text.end()));
        return path;
    };
    const std::string first = write("first.dbc", "BO_ 100 A: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" X\n");
    const std::string second = write("second.dbc", "BO_ 101 B: 8 X\n SG_ T : 0|8@1+ (1,0) [0|0] \"\" X\n");
    const std::string third = write("third.dbc", "BO_ 102 C: 8 X\n\nBO_ 100 Again: 8 X\n");
    SignalDatabase database;
    DescriptionError error;
    ASSERT_TRUE(readDbc(first, database, error)) << describeError(error);
    ASSERT_TRUE(readDbc(second, database, error)) << describeError(error);
    EXPECT_EQ(database.messages.size(), 2u);
    EXPECT_FALSE(readDbc(third, database, error));
    EXPECT_EQ(describeError(error), third + ":3:1: expected an identifier not described before (0x64 of Again is described at " +
                                        first + ":1:1 as A)");
    EXPECT_EQ(database.messages.size(), 2u);  // nothing of the refused file stays
    EXPECT_EQ(database.files.size(), 2u);
    // A missing file gives a message with the path but no line or column.
    EXPECT_FALSE(readDbc(folder + "/missing.dbc", database, error));
    EXPECT_EQ(describeError(error), folder + "/missing.dbc: expected a readable file");
    // A CAN identifier and a LIN one of the same number are different frames.
    EXPECT_TRUE(readLdfText("Signals { L: 8, 0, N; } Frames { F: 36, N, 1 { L, 0; } }", "x.ldf", database, error))
        << describeError(error);
    EXPECT_TRUE(readDbcText("BO_ 36 D: 8 X\n", "y.dbc", database, error)) << describeError(error);
    removeFolder(folder);
}

}  // namespace
}  // namespace morvatix::testing
