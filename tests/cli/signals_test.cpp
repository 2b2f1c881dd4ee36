// The signals table of the exporter: a capture's CAN and LIN frames decoded
// with DBC and LDF descriptions, row by row, with what was not decoded
// counted, and every way of asking for it wrongly refused before any output
// exists.
#include "capture_writer.h"
#include "console_text.h"
#include "folder_test.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace morvatix::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kDbc[] = R"(VERSION "1.0"

NS_ :
    CM_
    BA_DEF_
    VAL_TABLE_

BS_:

BU_: ECU Tester

VAL_TABLE_ OnOff 0 "off" 1 "on" ;

BO_ 291 Engine: 8 ECU
 SG_ Speed : 0|16@1+ (0.01,0) [0|655.35] "km/h" Tester
 SG_ Gear : 16|4@1+ (1,0) [0|15] "" Tester
 SG_ Temp : 31|8@0- (0.5,-40) [-100|100] "degC" Tester
 SG_ Torque : 40|16@1- (1,0) [0|0] "N,m" Tester

BO_ 2564485392 Diag: 8 Tester
 SG_ Mode M : 0|8@1+ (1,0) [0|0] "" ECU
 SG_ Level m1 : 8|8@1+ (1,0) [0|0] "" ECU
 SG_ State m2 : 8|8@1+ (1,0) [0|0] "" ECU

CM_ BO_ 291 "the engine; its \"speed\"
and gear";
BA_DEF_ BO_ "GenMsgCycleTime" INT 0 10000;
BA_ "GenMsgCycleTime" BO_ 291 10;
VAL_ 291 Gear 0 "Neutral" 3 "Third, top" ;
VAL_ 2564485392 State 5 "ready" ;
)";

// Status carries Level in byte 0 and Mode in the low four bits of byte 1. So 0x12,0x32 give Level
// 18 * 0.5 = 9 % and Mode 2, labelled "on".
constexpr char kLdf[] = R"(LIN_description_file;
LIN_protocol_version = "2.1";
LIN_language_version = "2.1";
LIN_speed = 19.2 kbps;
Nodes {
  Master: CEM, 5 ms, 0.1 ms;
  Slaves: LSM;
}
Signals {
  Level: 8, 0, LSM, CEM;
  Mode: 4, 0, LSM, CEM;
}
Frames {
  Status: 0x10, LSM, 2 {
    Level, 0;
    Mode, 8;
  }
}
Signal_encoding_types {
  LevelEnc {
    physical_value, 0, 250, 0.5, 0, "%";
  }
  ModeEnc {
    logical_value, 0, "off";
    logical_value, 2, "on";
  }
}
Signal_representation {
  LevelEnc: Level;
  ModeEnc: Mode;
}
)";

// 13 h is 46,800 s, or 468,000,000 ticks of 100 µs; each step of 10 below is 1 ms.
constexpr std::uint32_t kStart = 468'000'000;  // 13:00:00.000 in 100 µs units

// Eight records: four frames decode, and the 0x456 frame, the remote frame, the LIN frame with
// kStatusP and the overrun each land in a different not-decoded or skipped count.
Bytes signalsCapture()
{
    SettingsValues settings = sampleSettings();
    // Settings that expect frame 0x10 to carry two bytes, which both LIN frames do.
    setLinLengthCheck(settings, 1);
    setLinExpectedLength(settings, 0x10, 2);
    // 0x50 is the protected identifier of 0x10, whose parity bits give 0x40 | 0x10.
    const std::uint32_t good = kChecksumPresent | kSyncPresent | kIdPresent;
    return captureBytes(
        {settingsChunk(settings),
         monitorChunk(joined({
             // Five bytes: Torque (bytes 5 and 6) lies beyond them.
             recordBytes(withData(canSlot(kStart, 0x123, false, 5), {0x11, 0x22, 0x03, 0x44, 0x00})),
             recordBytes(canSlot(kStart + 10, 0x123, false, kRemote | 8)),
             recordBytes(withData(canSlot(kStart + 20, 0x456, false, 1), {0x01})),
             recordBytes(withData(canSlot(kStart + 30, 0x18DAF110, true, kExtended | 2), {0x02, 0x05})),
             recordBytes(withData(canSlot(kStart + 40, 0x18DAF110, true, kExtended | 2), {0x01, 0x07})),
             recordBytes(withData(linSlot(kStart + 50, 0x50, 0x55, 0x5A, good), {0x12, 0x32})),
             recordBytes(withData(linSlot(kStart + 60, 0x50, 0x55, 0x5A, good | kStatusP), {0x12, 0x32})),
             recordBytes(overrunSlot()),
         }))});
}

// Ten columns; the CSV rows below split on their commas in this order.
const std::string kHeader = "time,clock,port,identifier,message,signal,raw,value,unit,label";

class SignalsTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // The capture goes into the folder made by FolderTest::SetUp, so that call must come
        // first.
        writeFile(path("run.DT"), signalsCapture());
        writeText("car.dbc", kDbc);
        writeText("body.ldf", kLdf);
    }

    void writeText(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the text byte for byte, so the line:column of a parse error counts the
        // lines as written here.
        std::ofstream(path(name), std::ios::binary) << text;
    }

    ProgramRun exporter(std::vector<std::string> arguments)
    {
        // Runs the exporter inside the test folder, so relative names such as "run" and "car.dbc"
        // resolve there.
        return runIn(programCommand(MORVATIX_EXPORT_PROGRAM, "MORVATIX_EXPORT_PROGRAM"), std::move(arguments));
    }
};

TEST_F(SignalsTest, FramesDecodedRowByRow)
{
    // "-" sends the table to standard output; --relative times the rows from the first record,
    // hence 0.000000.
    const ProgramRun run =
        exporter({"--relative", "--dbc", "car.dbc", "--ldf", "body.ldf", "--format", "csv", "run", "-"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    EXPECT_EQ(linesOf(run.standardOutput),
              (std::vector<std::string>{
                  kHeader,
                  "0.000000,13:00:00.000,can,0x123,Engine,Speed,8721,87.21,km/h,",
                  "0.000000,13:00:00.000,can,0x123,Engine,Gear,3,3,,\"Third, top\"",
                  "0.000000,13:00:00.000,can,0x123,Engine,Temp,68,-6,degC,",
                  "0.003000,13:00:00.003,can,0x18DAF110,Diag,Mode,2,2,,",
                  "0.003000,13:00:00.003,can,0x18DAF110,Diag,State,5,5,,ready",
                  "0.004000,13:00:00.004,can,0x18DAF110,Diag,Mode,1,1,,",
                  "0.004000,13:00:00.004,can,0x18DAF110,Diag,Level,7,7,,",
                  "0.005000,13:00:00.005,lin,0x10,Status,Level,18,9,%,",
                  "0.005000,13:00:00.005,lin,0x10,Status,Mode,2,2,,on",
              }));
    // 9 signals are 3 from Engine, 2 from each Diag frame and 2 from Status.
    EXPECT_EQ(run.standardError,
              names("run.DT", "-") +
                  "Decoded 9 signals from 4 frames; not decoded: 1 frame of an identifier no description has, 1 LIN "
                  "frame with findings, 1 remote frame and 1 signal beyond its frame's bytes; skipped 1 overrun, 0 "
                  "input records, 0 records of unknown kind and 0 records cut short\n");
}

TEST_F(SignalsTest, ChosenMessagesAndSignals)
{
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> signals;  // "message.signal" of each row, in order
    };
    // A message name and a signal name combine: with Engine,Status and Gear,Mode, Diag.Mode drops
    // out. One signal name matches in both descriptions, as Level does in Diag and Status.
    const Case cases[] = {
        {{"--messages", "Diag"}, {"Diag.Mode", "Diag.State", "Diag.Mode", "Diag.Level"}},
        {{"--signals", "Level"}, {"Diag.Level", "Status.Level"}},
        {{"--messages=Engine,Status", "--signals", "Gear", "--signals", "Mode"}, {"Engine.Gear", "Status.Mode"}},
        {{"--ports", "lin"}, {"Status.Level", "Status.Mode"}},
        {{"--ids", "0x123"}, {"Engine.Speed", "Engine.Gear", "Engine.Temp"}},
    };
    for (const Case& each : cases) {
        // Every case has at least two options, so options[1] exists.
        SCOPED_TRACE(each.options[0] + " " + each.options[1]);
        std::vector<std::string> arguments = {"--relative", "--dbc", "car.dbc", "--ldf", "body.ldf"};
        arguments.insert(arguments.end(), each.options.begin(), each.options.end());
        arguments.insert(arguments.end(), {"--format", "csv", "run", "-"});
        const ProgramRun run = exporter(arguments);
        ASSERT_EQ(run.status, 0) << run.standardError;
        std::vector<std::string> shown;
        const std::vector<std::string> lines = linesOf(run.standardOutput);
        for (std::size_t index = 1; index < lines.size(); ++index) {
            std::vector<std::string> fields;
            std::size_t start = 0;
            // Only the first six fields are split; the quoted label that can hold a comma comes
            // after them.
            for (int field = 0; field < 6; ++field) {
                const std::size_t comma = lines[index].find(',', start);
                fields.push_back(lines[index].substr(start, comma - start));
                start = comma + 1;
            }
            // Fields 4 and 5 are the message and the signal.
            shown.push_back(fields[4] + "." + fields[5]);
        }
        EXPECT_EQ(shown, each.signals);
    }
}

// A batch writes each capture's signals table beside it.
TEST_F(SignalsTest, BatchToCsv)
{
    fs::copy_file(path("run.DT"), path("again.DT"));
    // Only the DBC is given, so the LIN frame is left undecoded; both captures have the same bytes
    // and so get the same table.
    const ProgramRun run = exporter({"--relative", "--dbc", "car.dbc", "--to", "csv", "run", "again"});
    ASSERT_EQ(run.status, 0) << run.standardError;
    const Bytes first = readFile(path("run.csv"));
    EXPECT_EQ(first, readFile(path("again.csv")));
    EXPECT_EQ(linesOf(std::string(first.begin(), first.end())).size(), 8u);  // the header and seven CAN signals
}

// Every refusal comes before an output exists, with status 1.
TEST_F(SignalsTest, RefusalsWriteNothing)
{
    writeText("broken.dbc", "VERSION \"\"\n\nBO_ 291 Engine 8 ECU\n");
    // Message 291 also appears in car.dbc, so reading both refuses the second file.
    writeText("twice.dbc", "BO_ 291 Again: 8 ECU\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" ECU\n");
    struct Case {
        std::vector<std::string> arguments;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"--dbc", "car.dbc", "run", "out.log"},
         "morvatix-export: --dbc and --ldf decode into the signals table, which only CSV carries (.csv, --format csv "
         "or --to csv), not log"},
        {{"--ldf", "body.ldf", "--to", "pcapng", "run"},
         "morvatix-export: --dbc and --ldf decode into the signals table, which only CSV carries (.csv, --format csv "
         "or --to csv), not pcapng"},
        {{"--dbc", "car.dbc", "run", "out.txt"},
         "morvatix-export: --dbc does not apply to the report (txt); it decodes the signals of a CSV export"},
        {{"--dbc", "car.dbc", "--signals", "Speed", "--stats", "run"},
         "morvatix-export: --signals does not apply to --stats; it selects the signals of a CSV export"},
        {{"--signals", "Speed", "run", "out.csv"}, "morvatix-export: --messages and --signals go with --dbc or --ldf"},
        {{"--dbc", "car.dbc", "--signals", "Speed,,Gear", "run", "out.csv"},
         "morvatix-export: --signals needs names separated by commas, not \"Speed,,Gear\""},
        {{"--dbc", "car.dbc", "--signals", "Sped", "run", "out.csv"},
         "morvatix-export: --signals names \"Sped\", which no description has"},
        {{"--dbc", "car.dbc", "--messages", "Engine,Brake", "run", "out.csv"},
         "morvatix-export: --messages names \"Brake\", which no description has"},
        {{"--dbc", "broken.dbc", "run", "out.csv"}, "morvatix-export: broken.dbc:3:16: expected ':'"},
        {{"--dbc", "car.dbc", "--dbc", "twice.dbc", "run", "out.csv"}, "morvatix-export: twice.dbc:1:"},
        {{"--dbc", "missing.dbc", "run", "out.csv"}, "morvatix-export: missing.dbc"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.firstLine);
        const ProgramRun run = exporter(each.arguments);
        EXPECT_EQ(run.status, 1);
        const std::string first = run.standardError.substr(0, run.standardError.find('\n'));
        // Only a prefix is compared, because the message after a file's name can go on.
        EXPECT_EQ(first.substr(0, each.firstLine.size()), each.firstLine) << run.standardError;
        // The folder holds exactly the inputs, so no output was created, not even an empty one.
        EXPECT_EQ(namesInFolder(), (std::vector<std::string>{"body.ldf", "broken.dbc", "car.dbc", "run.DT",
                                                             "twice.dbc"}));
    }
}

// Descriptions that know none of a capture's frames are no error: the console says so.
TEST_F(SignalsTest, DescriptionThatMatchesNoFrame)
{
    // Identifier 1000 appears in no capture frame, so nothing decodes.
    writeText("other.dbc", "BO_ 1000 Other: 8 ECU\n SG_ X : 0|8@1+ (1,0) [0|0] \"\" ECU\n");
    const ProgramRun run = exporter({"--relative", "--dbc", "other.dbc", "run", "out.csv"});
    EXPECT_EQ(run.status, 0) << run.standardError;
    EXPECT_NE(run.standardError.find("No frame of \"run.DT\" has an identifier the descriptions have\n"),
              std::string::npos)
        << run.standardError;
    // The file holds only the header and a two-byte line end, with no row.
    EXPECT_EQ(readFile(path("out.csv")).size(), kHeader.size() + 2);
}

}  // namespace
}  // namespace morvatix::testing
