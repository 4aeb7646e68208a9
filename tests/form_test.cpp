// The application form on the simulated PC: the whole run, the field editor,
// the fades and the application file with its faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "appform/field_editor.h"
#include "appform/form_driver.h"
#include "appform/palette_fader.h"
#include "appform/screens/screens.h"
#include "platform/console.h"
#include "platform/pc/textfile_posix.h"
#include "platform/port.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "tests/application_file_expected.h"
#include "tests/support/typed_keys.h"

namespace {

namespace fs = std::filesystem;
using sim::Pc;

constexpr uint8_t kEnter = 13;
constexpr uint8_t kEsc = 27;
constexpr uint8_t kBackspace = 8;
constexpr uint8_t kTab = 9;
using typed::Keys;

std::string Str(const uint8_t* length_prefixed) {
  return std::string(reinterpret_cast<const char*>(length_prefixed + 1), length_prefixed[0]);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Every file in the folder, hidden ones included, with its content.
std::map<std::string, std::string> Folder(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir)) {
    files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

// Cells written over a screen image.
struct Overlay {
  int column;
  int row;
  std::string text;
  uint8_t attribute;
};

void ExpectScreen(const uint8_t* image, const std::vector<Overlay>& overlays) {
  uint8_t expected[kTextScreenImageBytes];
  std::memcpy(expected, image, sizeof expected);
  for (const Overlay& o : overlays) {
    for (size_t i = 0; i < o.text.size(); ++i) {
      size_t cell = ((o.row - 1) * 80 + o.column - 1 + i) * 2;
      expected[cell] = static_cast<uint8_t>(o.text[i]);
      expected[cell + 1] = o.attribute;
    }
  }
  int mismatches = 0;
  for (int cell = 0; cell < 2000 && mismatches < 8; ++cell) {
    const uint8_t* got = &Pc().video.text[cell * 2];
    if (got[0] != expected[cell * 2] || got[1] != expected[cell * 2 + 1]) {
      ADD_FAILURE() << "cell (" << cell % 80 + 1 << "," << cell / 80 + 1 << "): expected "
                    << int(expected[cell * 2]) << "/" << std::hex << int(expected[cell * 2 + 1])
                    << ", got " << std::dec << int(got[0]) << "/" << std::hex << int(got[1]);
      ++mismatches;
    }
  }
}

void ExpectDefaultPalette() {
  pc::Dac fresh;
  fresh.LoadDefaultTextPalette();
  EXPECT_EQ(0, std::memcmp(fresh.Entries(), Pc().dac.Entries(), 768));
}

enum class Cursor { kHidden, kShown };

void ExpectCursor(Cursor cursor, int column, int row) {
  if (cursor == Cursor::kHidden) {
    EXPECT_EQ(0x14, Pc().video.cursor_start);
    EXPECT_EQ(0, Pc().video.cursor_end);
  } else {
    EXPECT_EQ(6, Pc().video.cursor_start);
    EXPECT_EQ(7, Pc().video.cursor_end);
  }
  EXPECT_EQ(column - 1, Pc().video.cursor_column);
  EXPECT_EQ(row - 1, Pc().video.cursor_row);
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Called again by tests that run the form more than once.
    if (!dir_.empty()) fs::remove_all(dir_);
    sim::Reset();
    // The program's answers start empty, as at program start.
    std::memset(&Answers, 0, sizeof Answers);
    std::memset(Abbreviation, 0, sizeof Abbreviation);
    char pattern[] = "/tmp/appform_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    pc::TextFileSetDirectory(dir_.string());
  }
  void TearDown() override {
    pc::TextFileAbandon();
    fs::remove_all(dir_);
  }

  // Runs the form with every key already typed; returns the exit code, or
  // -1 when the program waited for a key after the last one.
  int Run(const Keys& keys) {
    for (const pc::Key& key : keys.list) sim::ScheduleKeyAt(0, key);
    try {
      return sim::Run(FormDriver);
    } catch (const sim::OutOfKeys&) {
      return -1;
    }
  }

  fs::path dir_;
};

// ---- The whole run ------------------------------------------------------------

struct PathCase {
  const char* name;
  std::vector<std::string> typed;  // the 13 answers as typed, then the abbreviation
  std::vector<std::string> filed;  // the 13 answers as the file shows them
  const char* file_name;
  Cursor last_page_cursor;
};

class WholeRunTest : public FormTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(WholeRunTest, ScreensCursorAndFileAtEveryStage) {
  const PathCase& p = GetParam();
  const bool board = p.typed[10] == "y" || p.typed[10] == "Y";
  static const int kPromptRow[13] = {9, 10, 11, 12, 13, 14, 15, 16, 10, 11, 13, 15, 16};

  Keys title;
  title.Code(' ');
  Keys page_one = title;
  for (int q = 0; q < 7; ++q) page_one.Line(p.typed[q]);
  page_one.Type(p.typed[7]);  // the last field of the page still open
  Keys page_two = page_one;
  page_two.Code(kEnter);
  int last_q = board ? 12 : 10;
  for (int q = 8; q < last_q; ++q) page_two.Line(p.typed[q]);
  page_two.Type(p.typed[last_q]);
  Keys last_page = page_two;
  last_page.Code(kEnter).Line(p.typed[13]);
  Keys all = last_page;
  all.Code('x');

  // The title: faded in, the cursor hidden, waiting for a key.
  ASSERT_EQ(-1, Run(Keys{}));
  ExpectScreen(TitleScreen, {});
  ExpectDefaultPalette();
  ExpectCursor(Cursor::kHidden, 1, 1);
  // 64 retrace-paced steps out, 100 ms, 64 steps in (starting at the first
  // retrace after the delay), 100 ms.
  EXPECT_EQ(135 * sim::kFramePeriod + sim::kUnitsPerSecond / 10, Pc().now);

  // Page 1 with the eighth answer being typed.
  SetUp();
  ASSERT_EQ(-1, Run(page_one));
  std::vector<Overlay> overlays;
  for (int q = 0; q < 8; ++q) {
    const Question& question = QuestionTable[q];
    overlays.push_back({question.PromptColumn, question.PromptRow, Str(question.Prompt), 0x7F});
    overlays.push_back({question.InputColumn, question.InputRow, " " + p.typed[q], 0x71});
  }
  overlays.push_back({6, 17, ":", 0x7F});
  ExpectScreen(PageOneScreen, overlays);
  ExpectDefaultPalette();
  ExpectCursor(Cursor::kShown, 8 + static_cast<int>(p.typed[7].size()), 17);

  // Page 2 with its last question open.
  SetUp();
  ASSERT_EQ(-1, Run(page_two));
  overlays.clear();
  for (int q = 8; q <= last_q; ++q) {
    const Question& question = QuestionTable[q];
    EXPECT_EQ(kPromptRow[q], question.PromptRow);
    overlays.push_back({question.PromptColumn, question.PromptRow, Str(question.Prompt), 0x7F});
    overlays.push_back({question.InputColumn, question.InputRow, " " + p.typed[q], 0x71});
  }
  ExpectScreen(PageTwoScreen, overlays);
  ExpectCursor(Cursor::kShown,
               QuestionTable[last_q].InputColumn + 1 + static_cast<int>(p.typed[last_q].size()),
               QuestionTable[last_q].InputRow);

  // The last page: the abbreviation as typed in its field, upper-cased in the
  // file name, the address; the cursor as the board answer left it. The file
  // exists only as the unfinished temporary one, which has no name yet.
  SetUp();
  ASSERT_EQ(-1, Run(last_page));
  std::string shown = Str(Abbreviation);
  EXPECT_EQ(p.file_name, shown + "-TRB.APP");
  ExpectScreen(LastPageScreen, {{6, 11, "Two letter Abbreviation:", 0x7F},
                                {30, 11, " " + p.typed[13], 0x71},
                                {11, 13, shown, 0x7F},
                                {13, 13, "-TRB.APP", 0x7F},
                                {40, 13, Str(SubmissionAddress), 0x7F}});
  ExpectDefaultPalette();
  ExpectCursor(p.last_page_cursor, 1, 14);
  EXPECT_FALSE(fs::exists(dir_ / p.file_name));
  EXPECT_TRUE(Folder(dir_).empty());

  // The end: text mode 3 again, the file complete, exit code 0.
  SetUp();
  ASSERT_EQ(0, Run(all));
  EXPECT_TRUE(Pc().runtime_errors.empty());
  for (int cell = 0; cell < 2000; ++cell) {
    ASSERT_EQ(0x20, Pc().video.text[cell * 2]);
    ASSERT_EQ(0x07, Pc().video.text[cell * 2 + 1]);
  }
  ExpectDefaultPalette();
  EXPECT_EQ(6, Pc().video.cursor_start);
  EXPECT_EQ(7, Pc().video.cursor_end);
  auto files = Folder(dir_);
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(ExpectedApplicationFile(p.filed), files[p.file_name]);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WholeRunTest,
    ::testing::Values(PathCase{"RunsBoard",
                               {"moltrix", "Ann Example", "+47 555 0100", "Oslo", "ann@example.org",
                                "FastTracker", "3 years", "four", "none", "TRB once", "y",
                                "The Board", "+47 22 33 44", "ab"},
                               {"moltrix", "Ann Example", "+47 555 0100", "Oslo", "ann@example.org",
                                "FastTracker", "3 years", "four", "none", "TRB once", "Y",
                                "The Board", "+47 22 33 44"},
                               "AB-TRB.APP",
                               Cursor::kHidden},
                      PathCase{"NoBoard",
                               {"zed", "Zed Z", "1", "Bergen", "z@example.org", "Impulse", "1 year",
                                "2", "XYZ", "", "n", "", "", "q"},
                               {"zed", "Zed Z", "1", "Bergen", "z@example.org", "Impulse", "1 year",
                                "2", "XYZ", "", "N", "", ""},
                               "Q-TRB.APP",
                               Cursor::kShown}),
    [](const auto& info) { return std::string(info.param.name); });

// An extended key at the title wait: its 0 ends the wait and its scan code
// is the first character of the handle.
TEST_F(FormTest, ExtendedKeyAtTitleEntersItsScanCode) {
  Keys keys;
  keys.Extended(pc::scan::kUp);
  ASSERT_EQ(-1, Run(keys));
  EXPECT_EQ("H", Str(Answers.Handle));
  EXPECT_EQ('H', sim::CharAt(27, 9));
}

// ---- The field editor ------------------------------------------------------------

struct EditCase {
  const char* name;
  int16_t max_length;
  Keys keys;
  std::string answer;
};

class FieldEditorTest : public FormTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(FieldEditorTest, EditsAndShowsTheAnswer) {
  const EditCase& c = GetParam();
  for (const pc::Key& key : c.keys.list) sim::ScheduleKeyAt(0, key);
  ConsoleGoto(10, 5);
  ConsoleForeground(1);
  ConsoleBackground(7);
  FormString answer = {};
  FieldEditor(answer, c.max_length);
  EXPECT_EQ(c.answer, Str(answer));
  // A space at the input position, then the answer, all blue on grey; the
  // cursor right after it.
  std::string field = " " + c.answer;
  EXPECT_EQ(field, sim::TextAt(10, 5, static_cast<int>(field.size())));
  for (size_t i = 0; i < field.size(); ++i) EXPECT_EQ(0x71, sim::AttrAt(10 + int(i), 5));
  EXPECT_EQ(9 + field.size(), Pc().video.cursor_column);
  // A character refused at the limit leaves the next cell as it was.
  if (c.answer.size() == size_t(c.max_length)) {
    EXPECT_EQ(0x07, sim::AttrAt(10 + static_cast<int>(field.size()), 5));
  }
  EXPECT_FALSE(Pc().keyboard.Waiting()) << "the field ended too early";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, FieldEditorTest,
    ::testing::Values(EditCase{"BackspaceTakesBackTheLastCharacter", 10,
                               Keys().Type("ab").Code(kBackspace).Line("c"), "ac"},
                      EditCase{"LengthLimit", 3, Keys().Line("abcd"), "abc"},
                      EditCase{"OneCharacterFieldAfterBackspace", 1,
                               Keys().Type("yn").Code(kBackspace).Line("n"), "n"},
                      EditCase{"BackspaceOnEmptyKeepsTheLeadingSpace", 5,
                               Keys().Code(kBackspace).Code(kBackspace).Line("x"), "x"},
                      EditCase{"EscKeepsTheText", 10, Keys().Type("ab").Code(kEsc), "ab"},
                      EditCase{"TabEnds", 10, Keys().Type("a").Code(kTab), "a"},
                      EditCase{"ControlCodeEnds", 10, Keys().Type("a").Code(1), "a"},
                      EditCase{"EnterOnEmpty", 10, Keys().Code(kEnter), ""},
                      EditCase{"CodesAbove127AreCharacters", 10,
                               Keys().Code(0x80).Code(0xE1).Line("\xff"), "\x80\xe1\xff"}),
    [](const auto& info) { return std::string(info.param.name); });

// An extended key ends its field with the 0; its scan code is the next
// field's first key: 72 (up) and 59 (F1) are characters, 15 (Shift-Tab) ends
// that field at once.
TEST_F(FormTest, ExtendedKeyScanCodeGoesToTheNextField) {
  Keys keys;
  keys.Type("a")
      .Extended(pc::scan::kUp)
      .Extended(pc::scan::kF1)
      .Line("x")
      .Extended(pc::scan::kShiftTab)
      .Line("z");
  for (const pc::Key& key : keys.list) sim::ScheduleKeyAt(0, key);
  FormString fields[6] = {};
  for (auto& field : fields) FieldEditor(field, 10);
  EXPECT_EQ("a", Str(fields[0]));
  EXPECT_EQ("H", Str(fields[1]));
  EXPECT_EQ(";x", Str(fields[2]));
  EXPECT_EQ("", Str(fields[3]));  // ended by Shift-Tab's 0
  EXPECT_EQ("", Str(fields[4]));  // ended by its scan code 15
  EXPECT_EQ("z", Str(fields[5]));
  EXPECT_FALSE(Pc().keyboard.Waiting());
  EXPECT_FALSE(Pc().scan_pending);
}

// ---- Fades and cursor -------------------------------------------------------------

struct DacProbe {
  std::vector<uint8_t> green_255;
};

TEST_F(FormTest, FadeOutStepsEveryEntryButZeroToBlackIn64Frames) {
  WriteDacEntry(0, {10, 20, 30});
  WriteDacEntry(1, {63, 0, 5});
  WriteDacEntry(255, {1, 63, 2});
  DacProbe probe;
  sim::SetRetraceHook(
      [](uint64_t, void* context) {
        static_cast<DacProbe*>(context)->green_255.push_back(Pc().dac.Component(255, 1));
      },
      &probe);
  Pc().record_ports = true;
  FadeOut();

  EXPECT_EQ(64u, Pc().retraces);
  // One unit per frame: 63 at the first retrace, 0 at the 64th.
  ASSERT_EQ(64u, probe.green_255.size());
  for (int n = 0; n < 64; ++n) EXPECT_EQ(63 - n, probe.green_255[n]);
  EXPECT_EQ(10, Pc().dac.Component(0, 0));
  EXPECT_EQ(20, Pc().dac.Component(0, 1));
  EXPECT_EQ(30, Pc().dac.Component(0, 2));
  for (int i = 3; i < 768; ++i) ASSERT_EQ(0, Pc().dac.Entries()[i]) << i;

  // Each step reads entries 1..255 back through the read index and writes
  // them through the write index, three components each.
  std::vector<sim::PortAccess> dac;
  for (const auto& a : Pc().ports) {
    if (a.port >= kDacReadIndexPort && a.port <= kDacDataPort) dac.push_back(a);
  }
  ASSERT_EQ(64u * 255 * 8, dac.size());
  const sim::PortAccess first[8] = {{kDacReadIndexPort, 1, true},  {kDacDataPort, 63, false},
                                    {kDacDataPort, 0, false},      {kDacDataPort, 5, false},
                                    {kDacWriteIndexPort, 1, true}, {kDacDataPort, 62, true},
                                    {kDacDataPort, 0, true},       {kDacDataPort, 4, true}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(first[i].port, dac[i].port) << i;
    EXPECT_EQ(first[i].value, dac[i].value) << i;
    EXPECT_EQ(first[i].write, dac[i].write) << i;
  }
  EXPECT_EQ(255, dac[dac.size() - 8].value);
}

TEST_F(FormTest, FadeInRaisesToTheSavedPaletteOnlyAndTwiceChangesNothing) {
  SavePalette();
  FadeOut();
  // A component above its saved value stays where it is.
  WriteDacEntry(3, {60, 0, 0});
  FadeIn();
  EXPECT_EQ(128u, Pc().retraces);
  for (int entry = 0; entry < 256; ++entry) {
    for (int c = 0; c < 3; ++c) {
      uint8_t want = entry == 3 && c == 0 ? 60 : SavedPalette[entry * 3 + c];
      ASSERT_EQ(want, Pc().dac.Component(entry, c)) << entry << "/" << c;
    }
  }
  uint8_t before[768];
  std::memcpy(before, Pc().dac.Entries(), 768);
  FadeIn();
  EXPECT_EQ(192u, Pc().retraces);
  EXPECT_EQ(0, std::memcmp(before, Pc().dac.Entries(), 768));
}

TEST_F(FormTest, CursorShapes) {
  VideoSetCursorShape(0, 15);
  HideCursor();
  EXPECT_EQ(0x14, Pc().video.cursor_start);
  EXPECT_EQ(0, Pc().video.cursor_end);
  ShowCursor();
  EXPECT_EQ(6, Pc().video.cursor_start);
  EXPECT_EQ(7, Pc().video.cursor_end);
}

// ---- The application file -----------------------------------------------------------

// Keys that answer every question with `answers` (board "Y" asks 12, 13).
Keys AnswerAll(const std::vector<std::string>& answers, const std::string& abbreviation) {
  Keys keys;
  keys.Code(' ');
  for (int q = 0; q < 11; ++q) keys.Line(answers[q]);
  if (answers[10] == "Y") keys.Line(answers[11]).Line(answers[12]);
  keys.Line(abbreviation).Code(' ');
  return keys;
}

TEST_F(FormTest, AllAnswersEmptyGive2186BytesNamedByTheEmptyAbbreviation) {
  std::vector<std::string> empty(13);
  ASSERT_EQ(0, Run(AnswerAll(empty, "")));
  auto files = Folder(dir_);
  ASSERT_EQ(1u, files.count("-TRB.APP"));
  EXPECT_EQ(2186u, files["-TRB.APP"].size());
  EXPECT_EQ(ExpectedApplicationFile(empty), files["-TRB.APP"]);
}

TEST_F(FormTest, AllAnswersAtTheirLimitsGive2703BytesWithHighCodesUnchanged) {
  std::vector<std::string> full(13);
  int n = 0;
  for (int q = 0; q < 13; ++q) {
    for (int i = 0; i < QuestionTable[q].MaxLength; ++i, ++n) {
      full[q].push_back(static_cast<char>(32 + (n * 37) % 224));  // codes 32..255
    }
  }
  full[10] = "Y";
  // One key too many per field is refused.
  Keys keys;
  keys.Code(' ');
  for (int q = 0; q < 13; ++q) keys.Line(full[q] + "!");
  keys.Line("zz").Code(' ');
  ASSERT_EQ(0, Run(keys));
  std::string file = Folder(dir_)["ZZ-TRB.APP"];
  EXPECT_EQ(2703u, file.size());
  EXPECT_EQ(ExpectedApplicationFile(full), file);
}

TEST_F(FormTest, ExistingFileStaysUntilTheNewOneIsCompleteThenIsReplacedWhole) {
  const std::string earlier(5000, 'x');
  WriteFile(dir_ / "AB-TRB.APP", earlier);
  std::vector<std::string> answers(13);
  answers[0] = "new";
  Keys keys = AnswerAll(answers, "ab");

  // At the last page the new file is only an unnamed temporary one; the
  // folder holds the old file alone.
  Keys until_last_page = keys;
  until_last_page.list.pop_back();
  ASSERT_EQ(-1, Run(until_last_page));
  EXPECT_EQ((std::map<std::string, std::string>{{"AB-TRB.APP", earlier}}), Folder(dir_));
  // A run interrupted there leaves the folder as it was.
  pc::TextFileAbandon();
  EXPECT_EQ((std::map<std::string, std::string>{{"AB-TRB.APP", earlier}}), Folder(dir_));

  SetUp();
  WriteFile(dir_ / "AB-TRB.APP", earlier);
  ASSERT_EQ(0, Run(keys));
  EXPECT_EQ((std::map<std::string, std::string>{{"AB-TRB.APP", ExpectedApplicationFile(answers)}}),
            Folder(dir_));
}

// ---- Faults ---------------------------------------------------------------------------

enum class Setup { kNone, kCreateError, kMissingFolder, kReadOnly, kDiskSpace };

struct FaultCase {
  const char* name;
  Setup setup;
  int64_t disk_space;
  const char* abbreviation;
  int exit_code;
};

class FaultTest : public FormTest, public ::testing::WithParamInterface<FaultCase> {};

// Every failure ends the run with its number and one report; the earlier
// file is untouched and nothing else is left in the folder.
TEST_P(FaultTest, ExitsWithItsNumberAndLeavesTheEarlierFile) {
  const FaultCase& c = GetParam();
  const std::string earlier = "earlier application\r\n";
  WriteFile(dir_ / "AB-TRB.APP", earlier);
  pc::TextFileFaults faults;
  switch (c.setup) {
    case Setup::kCreateError:
      faults.create_error = 5;
      break;
    case Setup::kMissingFolder:
      pc::TextFileSetDirectory((dir_ / "missing").string());
      break;
    case Setup::kReadOnly:
      chmod((dir_ / "AB-TRB.APP").c_str(), 0444);
      break;
    case Setup::kDiskSpace:
      faults.disk_space = c.disk_space;
      break;
    case Setup::kNone:
      break;
  }
  pc::TextFileSetFaults(faults);
  std::vector<std::string> answers(13);
  ASSERT_EQ(c.exit_code, Run(AnswerAll(answers, c.abbreviation)));
  if (c.exit_code == 0) {
    EXPECT_EQ(ExpectedApplicationFile(answers), Folder(dir_)["AB-TRB.APP"]);
    return;
  }
  ASSERT_EQ(1u, Pc().runtime_errors.size());
  EXPECT_EQ((std::map<std::string, std::string>{{"AB-TRB.APP", earlier}}), Folder(dir_));
  if (c.setup != Setup::kDiskSpace) {
    // A failed creation: the last page stays, without the file name.
    EXPECT_EQ(LastPageScreen[(12 * 80 + 12) * 2], sim::CharAt(13, 13));
    EXPECT_EQ(LastPageScreen[(12 * 80 + 12) * 2 + 1], sim::AttrAt(13, 13));
  } else {
    EXPECT_EQ(0x20, sim::CharAt(13, 13));  // the cleared text screen
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FaultTest,
    ::testing::Values(FaultCase{"CreationRefused", Setup::kCreateError, 0, "ab", 5},
                      FaultCase{"MissingFolder", Setup::kMissingFolder, 0, "ab", ENOENT},
                      FaultCase{"ReadOnlyExistingFile", Setup::kReadOnly, 0, "ab", EACCES},
                      FaultCase{"SlashInName", Setup::kNone, 0, "/x", EINVAL},
                      FaultCase{"BackslashInName", Setup::kNone, 0, "\\", EINVAL},
                      FaultCase{"DriveColonInName", Setup::kNone, 0, "c:", EINVAL},
                      FaultCase{"DiskFullAtOnce", Setup::kDiskSpace, 0, "ab", 101},
                      FaultCase{"DiskFullAfter1000Bytes", Setup::kDiskSpace, 1000, "ab", 101},
                      FaultCase{"DiskFullOneByteShort", Setup::kDiskSpace, 2185, "ab", 101},
                      FaultCase{"DiskExactlyBigEnough", Setup::kDiskSpace, 2186, "ab", 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
