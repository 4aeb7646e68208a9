// The terminal key decoder with escape sequences it does not know: each is
// swallowed whole by its syntax, whatever its length, and nothing of it
// reaches the program as typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/term/keys.h"
#include "tests/support/decode_keys.h"

namespace {

using term::KeyDecoder;

using keys::Decode;

struct SequenceCase {
  const char* name;
  std::string bytes;
  std::vector<int> codes;
};

class UnknownSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

// Each case ends with "x" so that a sequence still waiting for bytes shows;
// a timeout afterwards changes nothing.
TEST_P(UnknownSequenceTest, IsSwallowedWhole) {
  std::vector<int> expected = GetParam().codes;
  expected.push_back('x');
  EXPECT_EQ(expected, Decode(GetParam().bytes + "x", false));
  EXPECT_EQ(expected, Decode(GetParam().bytes + "x", true));
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, UnknownSequenceTest,
    ::testing::Values(
        SequenceCase{"LongParameter", "\x1b[12345678901234567890m", {}},
        SequenceCase{"ManyParameters", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m", {}},
        SequenceCase{"LongTildeNumber", "\x1b[12345678901234567890~", {}},
        SequenceCase{"PrivateReport", "\x1b[?1;2c", {}},
        SequenceCase{"CursorPositionReport", "\x1b[24;80R", {}},
        SequenceCase{"SgrMouse", "\x1b[<0;12;5M", {}},
        SequenceCase{"PrivateMarkerBeforeALetterKey", "\x1b[?A", {}},
        SequenceCase{"Intermediates", "\x1b[1 q\x1b[ !\"#$%&'()*+,-./p", {}},
        SequenceCase{"ParameterAfterIntermediate", "\x1b[ 1m", {}},
        SequenceCase{"FocusAndPaste", "\x1b[I\x1b[O\x1b[200~\x1b[201~", {}},
        SequenceCase{"UnknownSs3", "\x1bOz\x1bO~", {}},
        SequenceCase{"EscIntermediateFinal", "\x1b(B\x1b#8\x1b %G", {}},
        SequenceCase{"LinuxConsoleBeyondF5", "\x1b[[Z", {}},
        // An Esc inside a sequence starts a new one.
        SequenceCase{"EscInsideSs3", "\x1bO\x1b[[A", {0, 59}},
        SequenceCase{"EscInsideCsi", "\x1b[12;\x1b[B", {0, 80}},
        SequenceCase{"EscInsideIntermediates", "\x1b(\x1bOP", {0, 59}},
        SequenceCase{"EscAfterEscIsASecondEsc", "\x1b\x1b[C", {27, 0, 77}},
        // Known keys between unknown sequences still come through.
        SequenceCase{
            "KnownAmongUnknown", "\x1b[99~\x1b[A\x1b[12345678901234567890m\x1bOP", {0, 72, 0, 59}},
        SequenceCase{"ModifiedKeyWithLongModifier", "\x1b[1;12345678901234567890A", {0, 72}},
        // A control byte or non-ASCII byte breaks a sequence off and counts
        // on its own.
        SequenceCase{"ControlBreaksCsi", "\x1b[12\r", {13}},
        SequenceCase{"Utf8BreaksCsi", "\x1b[1\xc3\xa9", {0x82}},
        SequenceCase{"ControlBreaksIntermediates", "\x1b(\t", {9}},
        // UTF-8 that is no character: an overlong cent sign (U+00A2 is
        // 0x9B on the PC) and a surrogate; the well-formed sign comes
        // through.
        SequenceCase{"OverlongUtf8", "\xe0\x82\xa2\xed\xa0\x80\xc2\xa2", {0x9B}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that time out unfinished were typed by hand: an Esc and the keys
// after it. A sequence longer than a person types in that time is dropped.
TEST(KeyDecoderTimeout, ShortUnfinishedSequencesAreTheKeysTyped) {
  struct Case {
    std::string bytes;
    std::vector<int> codes;
  };
  for (const Case& c : {Case{"\x1b", {27}}, Case{"\x1b[", {27, '['}}, Case{"\x1bO", {27, 'O'}},
                        Case{"\x1b[1;", {27, '[', '1', ';'}}, Case{"\x1b ", {27, ' '}},
                        Case{"\x1b[1234567890123456789", {}}}) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(c.codes, Decode(c.bytes, true));
    KeyDecoder decoder;
    for (char b : c.bytes) decoder.Feed(static_cast<uint8_t>(b));
    EXPECT_TRUE(decoder.Incomplete());
    EXPECT_FALSE(decoder.HasKey());
  }
}

}  // namespace
