// LIN descriptions: a file in the shape of the published LIN 2.x example
// (master CEM, slaves LSM and RSM), with every section a real file has;
// the values expected from it are worked out here from the encodings' rules.
#include "decoded_values.h"

#include <cmath>

namespace morvatix::testing {
namespace {

const char* const kLightsFile = R"(// A lights cluster on one LIN bus.
LIN_description_file;
LIN_protocol_version = "2.1";
LIN_language_version = "2.1";
LIN_speed = 19.2 kbps;
Channel_name = "Lights";

Nodes {
  Master: CEM, 5 ms, 0.1 ms;
  Slaves: LSM, RSM;
}

Signals {
  InternalLightsRequest: 2, 0, CEM, LSM, RSM;
  RightIntLightsSwitch: 8, 0, RSM, CEM;
  LeftIntLightsSwitch: 8, 0, LSM, CEM;
  LSMerror: 1, 0, LSM, CEM;
  RSMerror: 1, 0, RSM, CEM;
  IntTest: 2, 0, LSM, CEM;
  Dimming: 10, 0x3FF, CEM, LSM, RSM; /* a ranged signal {with braces} in a comment */
  SerialNumber: 32, {0, 0, 0, 0}, LSM, CEM;
  Label: 24, {0x41, 0x42, 0x43}, LSM, CEM;
}

Diagnostic_signals {
  MasterReqB0: 8, 0;
  MasterReqB1: 8, 0;
  SlaveRespB0: 8, 0;
}

Frames {
  CEM_Frm1: 0x01, CEM, 3 {
    InternalLightsRequest, 0;
    Dimming, 8;
  }
  LSM_Frm1: 0x02, LSM, 2 { LeftIntLightsSwitch, 8; }
  LSM_Frm2: 0x03, LSM, 1 { LSMerror, 0; IntTest, 1; }
  RSM_Frm1: 0x04, RSM, 2 { RightIntLightsSwitch, 8; }
  RSM_Frm2: 0x05, RSM, 1 { RSMerror, 0; }
  LSM_Frm3: 0x06, LSM, 8 { SerialNumber, 0; Label, 32; }
}

Sporadic_frames {
  Sporadic1: LSM_Frm2, RSM_Frm2;
}

Event_triggered_frames {
  Node_Status_Event: Collision_resolver, 0x3A, RSM_Frm1, LSM_Frm1;
}

Diagnostic_frames {
  MasterReq: 0x3c { MasterReqB0, 0; MasterReqB1, 8; }
  SlaveResp: 0x3d { SlaveRespB0, 0; }
}

Node_attributes {
  RSM {
    LIN_protocol = "2.1";
    configured_NAD = 0x20;
    initial_NAD = 0x20;
    product_id = 0x4E4E, 0x4553, 1;
    response_error = RSMerror;
    P2_min = 150 ms;
    ST_min = 50 ms;
    configurable_frames {
      Node_Status_Event;
      CEM_Frm1;
      RSM_Frm1;
      RSM_Frm2;
    }
  }
  LSM {
    LIN_protocol = "2.1";
    configured_NAD = 0x21;
    product_id = 0x4A4F, 0x4841;
    response_error = LSMerror;
    configurable_frames { Node_Status_Event; CEM_Frm1; LSM_Frm1; LSM_Frm2; }
  }
}

Schedule_tables {
  Configuration_Schedule {
    AssignNAD { LSM } delay 15 ms;
    AssignFrameIdRange { LSM, 0 } delay 15 ms;
    FreeFormat { 0x3C, 0xB2, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0xFF } delay 10 ms;
  }
  Normal_Schedule {
    CEM_Frm1 delay 15 ms;
    LSM_Frm2 delay 15 ms;
    RSM_Frm2 delay 15 ms;
    Node_Status_Event delay 10 ms;
  }
  MRF_schedule { MasterReq delay 10 ms; }
}

Signal_encoding_types {
  Dig2Bit {
    logical_value, 0, "off";
    logical_value, 1, "on";
    logical_value, 2, "error";
    logical_value, 3, "void";
  }
  ErrorEncoding {
    logical_value, 0, "OK";
    logical_value, 1, "error";
  }
  FaultStateEncoding {
    logical_value, 0, "No test result";
    logical_value, 1, "failed";
    logical_value, 2, "passed";
    logical_value, 3, "not used";
  }
  LightEncoding {
    logical_value, 0, "Off";
    physical_value, 1, 254, 1, 100, "lux";
    logical_value, 255, "error";
  }
  DimEncoding {
    physical_value, 0, 199, 0.5, 0, "%";
    physical_value, 200, 1000, 2.5E-1, 50, "%";
    logical_value, 1023, "not available";
  }
  SerialEncoding { bcd_value; }
  TextEncoding { ascii_value; }
}

Signal_representation {
  Dig2Bit: InternalLightsRequest;
  ErrorEncoding: RSMerror, LSMerror;
  FaultStateEncoding: IntTest;
  LightEncoding: RightIntLightsSwitch, LeftIntLightsSwitch;
  DimEncoding: Dimming;
  SerialEncoding: SerialNumber;
  TextEncoding: Label;
}
)";

// The lights switch's meaning, straight from LightEncoding.
Decoded expectedLight(const char* name, unsigned raw)
{
    // LightEncoding maps 0 to "Off" and 255 to "error" with physical equal to raw; raws 1 to 254
    // scale by 1 with offset 100 in lux, so raw 20 gives 120 lux with no label.
    Decoded value;
    value.signal = name;
    value.raw = raw;
    value.physical = raw;
    if (raw == 0) {
        value.label = "Off";
    } else if (raw == 255) {
        value.label = "error";
    } else {
        value.physical = raw + 100.0;
        value.unit = "lux";
    }
    return value;
}

// Follows DimEncoding: 199 gives 99.5 %, 200 gives 100 % and 1000 gives 300 %; 1023 takes the
// label "not available"; raws 1001 to 1022 match no entry and keep physical equal to raw with no
// unit or label.
Decoded expectedDimming(unsigned raw)
{
    Decoded value;
    value.signal = "Dimming";
    value.raw = raw;
    value.physical = raw;
    if (raw <= 199) {
        value.physical = raw * 0.5;
        value.unit = "%";
    } else if (raw <= 1000) {
        value.physical = raw * 0.25 + 50;
        value.unit = "%";
    } else if (raw == 1023) {
        value.label = "not available";
    }
    return value;
}

// Compares name, raw, physical, unit and label only; signedRaw and bytes are not checked here.
void expectSame(const Decoded& actual, const Decoded& expected)
{
    EXPECT_EQ(actual.signal, expected.signal);
    EXPECT_EQ(actual.raw, expected.raw) << expected.signal;
    EXPECT_DOUBLE_EQ(actual.physical, expected.physical) << expected.signal << " " << expected.raw;
    EXPECT_EQ(actual.unit, expected.unit) << expected.signal << " " << expected.raw;
    EXPECT_EQ(actual.label, expected.label) << expected.signal << " " << expected.raw;
}

TEST(LdfReader, ReadsTheFramesAndSkipsTheRest)
{
    const SignalDatabase database = ldfDatabase(kLightsFile);
    ASSERT_EQ(database.messages.size(), 6u);  // the unconditional frames only
    const char* const names[] = {"CEM_Frm1", "LSM_Frm1", "LSM_Frm2", "RSM_Frm1", "RSM_Frm2", "LSM_Frm3"};
    for (std::size_t index = 0; index < 6; ++index) {
        EXPECT_EQ(database.messages[index].name, names[index]);
        // The file numbers its frames 0x01 to 0x06 in the order they are listed, so identifier
        // equals index + 1.
        EXPECT_EQ(database.messages[index].identifier, index + 1);
        EXPECT_EQ(database.messages[index].bus, Bus::lin);
    }
    // signals[1] of CEM_Frm1 is Dimming, whose initial value 0x3FF comes from the Signals section,
    // not from the Frames entry.
    EXPECT_EQ(database.messages[0].signals[1].initialValue, 0x3FFu);
    EXPECT_EQ(database.messages[0].place.line, 32u);
    EXPECT_EQ(database.messages[0].signals[1].place.line, 34u);
    EXPECT_EQ(database.messages[0].signals[1].place.column, 5u);
}

TEST(LdfReader, DecodesEveryValueOfTheEncodings)
{
    const SignalDatabase database = ldfDatabase(kLightsFile);
    const CompiledDatabase compiled = compileDatabase(database);
    for (unsigned raw = 0; raw < 256; ++raw) {
        const std::vector<Decoded> left =
            decodeAll(compiled, Bus::lin, 2, false, {0xFF, static_cast<std::uint8_t>(raw)});
        ASSERT_EQ(left.size(), 1u);
        expectSame(left[0], expectedLight("LeftIntLightsSwitch", raw));
        const std::vector<Decoded> right = decodeAll(compiled, Bus::lin, 4, false, {0, static_cast<std::uint8_t>(raw)});
        ASSERT_EQ(right.size(), 1u);
        expectSame(right[0], expectedLight("RightIntLightsSwitch", raw));
    }
    const char* const lights[] = {"off", "on", "error", "void"};
    // Covers every 10-bit value, including 1001 to 1022, which fall between DimEncoding's entries.
    for (unsigned raw = 0; raw < 1024; ++raw) {
        // InternalLightsRequest in bits 0-1; Dimming from bit 8, LSB first, over two bytes.
        const std::uint8_t request = raw & 3u;
        // Worked case, raw 677 (0x2A5): bytes {0xFD, 0xA5, 0xFE}, the request 677 & 3 = 1 reads as
        // "on", and Dimming is 677 * 0.25 + 50 = 219.25 %; the 0xFC fill sets every bit outside
        // both signals.
        const std::vector<Decoded> values = decodeAll(
            compiled, Bus::lin, 1, false,
            {static_cast<std::uint8_t>(0xFC | request), static_cast<std::uint8_t>(raw & 0xFF),
             static_cast<std::uint8_t>(0xFC | raw >> 8)});
        ASSERT_EQ(namesOf(values), "InternalLightsRequest,Dimming");
        EXPECT_EQ(values[0].label, lights[request]);
        expectSame(values[1], expectedDimming(raw));
    }
    const char* const faults[] = {"No test result", "failed", "passed", "not used"};
    // LSMerror is bit 0 and IntTest bits 1 to 2; byte 5 gives "error" and (5 >> 1) & 3 = 2,
    // "passed". The eight bytes cover every combination.
    for (unsigned byte = 0; byte < 8; ++byte) {
        const std::vector<Decoded> values = decodeAll(compiled, Bus::lin, 3, false, {static_cast<std::uint8_t>(byte)});
        ASSERT_EQ(namesOf(values), "LSMerror,IntTest");
        EXPECT_EQ(values[0].label, (byte & 1) != 0 ? "error" : "OK");
        EXPECT_EQ(values[1].label, faults[byte >> 1 & 3]);
    }
}

TEST(LdfReader, ByteArraysComeAsBytes)
{
    const SignalDatabase database = ldfDatabase(kLightsFile);
    const CompiledDatabase compiled = compileDatabase(database);
    const std::vector<Decoded> values =
        decodeAll(compiled, Bus::lin, 6, false, {0x12, 0x34, 0x56, 0x78, 'L', 'I', 'N', 0});
    ASSERT_EQ(namesOf(values), "SerialNumber,Label");
    EXPECT_EQ(values[0].bytes, (std::vector<std::uint8_t>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_DOUBLE_EQ(values[0].physical, 12345678.0);  // packed decimal digits
    EXPECT_EQ(values[1].bytes, (std::vector<std::uint8_t>{'L', 'I', 'N'}));
    // An ascii_value signal has no numeric meaning, so its physical value is NaN and its content
    // is only in bytes.
    EXPECT_TRUE(std::isnan(values[1].physical));
    // A frame cut short keeps what it holds and counts the rest.
    FrameDecoding decoding;
    // With five bytes, SerialNumber still fits in bytes 0 to 3, but Label needs bytes 4 to 6, so
    // it is left out and counted once.
    EXPECT_EQ(namesOf(decodeAll(compiled, Bus::lin, 6, false, {1, 2, 3, 4, 5}, &decoding)), "SerialNumber");
    EXPECT_EQ(decoding.beyondFrame, 1u);
}

TEST(LdfReader, RefusalsNameTheirPlace)
{
    const std::string signals = "Signals {\n  A: 8, 0, N;\n  B: 4, 0, N, M;\n}\n";
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"unknown signal", signals + "Frames {\n  F: 1, N, 1 { C, 0; }\n}\n",
         "test.ldf:6:16: expected a signal described in Signals"},
        {"signal past the frame", signals + "Frames {\n  F: 1, N, 1 { A, 0; B, 6; }\n}\n",
         "test.ldf:6:22: expected a signal within the message's 1 bytes (B reaches byte 2)"},
        {"identifier twice", signals + "Frames {\n  F: 1, N, 1 { A, 0; }\n  G: 0x01, N, 1 { B, 0; }\n}\n",
         "test.ldf:7:3: expected an identifier not described before (0x1 of G is described at test.ldf:6:3 as F)"},
        {"identifier too large", signals + "Frames {\n  F: 64, N, 1 { A, 0; }\n}\n",
         "test.ldf:6:6: expected a frame identifier of 0 to 63"},
        {"comment without end", signals + "/* open\n", "test.ldf:5:1: expected the end of this comment (*/)"},
        {"block without end", signals + "Nodes {\n  Master: N, 5 ms, 0.1 ms;\n",
         "test.ldf:7:1: expected '}' to close the block at 5:7"},
        {"missing width", "Signals {\n  A: , 0, N;\n}\n", "test.ldf:2:6: expected a width of 1 to 64 bits"},
        {"unknown encoding kind", "Signal_encoding_types {\n  E { scaled_value, 1; }\n}\n",
         "test.ldf:2:7: expected logical_value, physical_value, bcd_value, ascii_value or '}'"},
        {"representation of an unknown signal",
         signals + "Signal_encoding_types { E { logical_value, 0, \"x\"; } }\nSignal_representation { E: A, Z; }\n",
         "test.ldf:6:31: expected a signal described in Signals"},
    };
    for (const Case& each : cases) {
        SignalDatabase database;
        DescriptionError error;
        EXPECT_FALSE(readLdfText(each.text, "test.ldf", database, error)) << each.label;
        EXPECT_EQ(describeError(error), each.message) << each.label;
        // A refused read leaves messages empty even when frames before the fault were read, as in
        // "identifier twice", where F comes before G.
        EXPECT_TRUE(database.messages.empty()) << each.label;
    }
}

}  // namespace
}  // namespace morvatix::testing
