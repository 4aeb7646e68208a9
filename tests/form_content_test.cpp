// Form content: the kit's own form as a content folder (its block gives the
// kit's screens and, run by the form engine, the kit's application files
// byte for byte), a maker's form with ANSI screens and its switches, and
// broken contents with the words their problems are reported in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appform/engine/form_engine.h"
#include "appform/form_driver.h"
#include "appform/screens/screens.h"
#include "content/form/form_source.h"
#include "platform/pc/textfile_posix.h"
#include "platform/sim/sim.h"
#include "tests/support/typed_keys.h"

namespace {

namespace fs = std::filesystem;
using form::Bytes;
using form::Files;
using form::Problems;
using sim::Pc;

using typed::Keys;

Bytes B(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text of row `row` (from 1), columns `column` to column + length - 1.
std::string ScreenText(int column, int row, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text.push_back(static_cast<char>(Pc().video.text[((row - 1) * 80 + column - 1 + i) * 2]));
  }
  return text;
}

uint8_t ScreenAttribute(int column, int row) {
  return Pc().video.text[((row - 1) * 80 + column - 1) * 2 + 1];
}

class FormContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    FormEngineResetState();
    std::memset(&Answers, 0, sizeof Answers);
    std::memset(Abbreviation, 0, sizeof Abbreviation);
    FormRunMedium = FormMedium::kLocal;
    char pattern[] = "/tmp/form_content_test_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    pc::TextFileSetDirectory(dir_.string());
  }
  void TearDown() override {
    pc::TextFileAbandon();
    fs::remove_all(dir_);
  }

  // Runs `entry` with every key typed; the exit code, or -1 when it waited
  // for more keys.
  int Run(void (*entry)(), const Keys& keys) {
    for (const pc::Key& key : keys.list) sim::ScheduleKeyAt(0, key);
    try {
      return sim::Run(entry);
    } catch (const sim::OutOfKeys&) {
      return -1;
    }
  }

  void Load(const Bytes& block) {
    ASSERT_EQ(sizeof FormContent, block.size());
    std::memcpy(&FormContent, block.data(), block.size());
    ASSERT_TRUE(FormContentUsable());
  }

  // The one file the run left, name and bytes.
  std::pair<std::string, std::string> TheFile() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
    if (files.size() != 1) return {"(" + std::to_string(files.size()) + " files)", ""};
    return {files[0].filename().string(), ReadFile(files[0])};
  }

  fs::path dir_;
};

// ---- The kit's own form -------------------------------------------------------

TEST_F(FormContentTest, KitContentCarriesTheKitsScreensAndAddress) {
  Problems problems;
  Bytes block;
  ASSERT_TRUE(form::Compile(form::KitFiles(), &block, &problems))
      << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(block, form::KitBlock());
  Load(block);
  EXPECT_EQ(4, FormContent.ScreenCount);
  const uint8_t* kit[] = {TitleScreen, PageOneScreen, PageTwoScreen, LastPageScreen};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(0, std::memcmp(FormContent.Screens[s], kit[s], kFormScreenBytes)) << "screen " << s;
  }
  EXPECT_EQ(0, std::memcmp(FormContent.Address, SubmissionAddress, sizeof SubmissionAddress));
  EXPECT_EQ(kQuestionCount, FormContent.QuestionCount);
  EXPECT_EQ(42, FormContent.FileLineCount);
  EXPECT_EQ(0, FormContent.Switches);
}

struct KitRun {
  const char* name;
  Keys keys;
};

// The form engine with the kit's content writes what the kit's own program
// writes, name and bytes, on every path: the board branch taken (a lower-case
// y), skipped, an extended key whose scan code types into the next field, an
// empty abbreviation.
TEST_F(FormContentTest, EngineWithKitContentWritesTheKitsFile) {
  Keys yes, no, extended, empty;
  yes.Type(" ");
  for (const char* a :
       {"Moltrix", "Ann Example", "555-0199", "Turku", "ann.example.net", "Fast Tracker", "3 years",
        "2", "none", "TRB", "y", "Night Owl", "555-0100", "ab"}) {
    yes.Line(a);
  }
  yes.Type("x");
  no.Type(" ").Line("Zed");
  for (int i = 0; i < 9; ++i) no.Line("");
  no.Line("n").Line("zq").Type("x");
  extended.Up().Line("ey");
  for (int i = 0; i < 9; ++i) extended.Line("-");
  extended.Line("N").Line("é").Type("x");
  empty.Type(" ");
  for (int i = 0; i < 11; ++i) empty.Line("");
  empty.Line("").Type("x");
  for (const KitRun& run : {KitRun{"yes", yes}, KitRun{"no", no}, KitRun{"extended", extended},
                            KitRun{"empty", empty}}) {
    SCOPED_TRACE(run.name);
    SetUp();
    ASSERT_EQ(0, Run(FormDriver, run.keys));
    const auto kit = TheFile();
    SetUp();
    Load(form::KitBlock());
    ASSERT_EQ(0, Run(FormEngine, run.keys));
    const auto engine = TheFile();
    EXPECT_EQ(kit.first, engine.first);
    EXPECT_EQ(kit.second, engine.second);
    EXPECT_FALSE(kit.second.empty());
  }
}

// ---- A maker's form -----------------------------------------------------------

// An ANSI screen: `text` placed at (column, row) pairs on a blank screen.
std::string Ansi(const std::vector<std::tuple<int, int, std::string>>& texts) {
  std::string art = "\x1b[0m\x1b[2J";
  for (const auto& [column, row, text] : texts) {
    art += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" + text;
  }
  return art;
}

// A small form made with a text editor: three questions and a branch, ANSI
// screens (the title with a SAUCE record), a 40-character address, another
// tag, a caller's last page of its own.
Files MakersForm(const std::string& extra = "") {
  const std::string text =
      "title title.ans\n"
      "page questions.ans\n"
      "ask nick \"Nick:\" at 3,3 answer 8,3 20 required\n"
      "ask member \"Member elsewhere?\" at 3,5 answer 20,5 1 yes-no\n"
      "ask group \"Which group:\" at 3,6 answer 15,6 30 if member\n"
      "ask mail \"E-mail:\" at 3,8 answer 10,8 40 email\n"
      "last local end.ans name 3,10 20 address 3,11 40 handle 3,12 20\n"
      "last caller end-caller.ans address 11,4 40 handle 20,6 20\n"
      "ask tag \"Tag:\" at 3,3 answer 7,3 3 upper\n"
      "file-name tag -NOVA.APP\n"
      "address applications@nova-collective.example.org\n"
      "handle nick\n"
      "message 3,20 60\n" +
      extra +
      "file\n"
      "|NOVA APPLiCATiON|\n"
      "|Nick: |nick\n"
      "|Group: |group\n"
      "|Mail: |mail\n";
  return {
      {"form.txt", B(text)},
      {"title.ans", B(Ansi({{30, 12, "NOVA \xDB\xB2\xB1\xB0"}}) + "\x1a" + std::string(128, ' '))},
      {"questions.ans", B(Ansi({{3, 3, "Nick:"}, {3, 5, "Member elsewhere?"}}))},
      {"end.ans", B(Ansi({{3, 3, "Tag:"}}))},
      {"end-caller.ans", B(Ansi({{3, 3, "Tag:"}, {3, 4, "Sent to"}}))}};
}

TEST_F(FormContentTest, MakersFormRunsWithItsOwnQuestionsFileAndLastPage) {
  Files files = MakersForm();
  // A SAUCE record is read as ANSI editors write it.
  files["title.ans"] = B(Ansi({{30, 12, "NOVA"}}));
  Bytes block;
  Problems problems;
  ASSERT_TRUE(form::Compile(files, &block, &problems)) << problems[0];
  Load(block);
  Keys keys;
  keys.Type(" ").Line("Vex").Line("y").Line("Fairlight").Line("vex@nova.example").Line("nv");
  ASSERT_EQ(-1, Run(FormEngine, keys));
  EXPECT_EQ("NV-NOVA.APP", ScreenText(3, 10, 11));
  EXPECT_EQ("applications@nova-collective.example.org", ScreenText(3, 11, 40));
  EXPECT_EQ("Vex", ScreenText(3, 12, 3));
  SetUp();
  Load(block);
  keys.Type("x");
  ASSERT_EQ(0, Run(FormEngine, keys));
  EXPECT_EQ(std::make_pair(std::string("NV-NOVA.APP"),
                           std::string("NOVA APPLiCATiON\r\nNick: Vex\r\nGroup: Fairlight\r\n"
                                       "Mail: vex@nova.example\r\n")),
            TheFile());
  // A caller sees the caller's last page, the same fields where it puts them.
  SetUp();
  Load(block);
  FormRunMedium = FormMedium::kCaller;
  keys.list.pop_back();
  ASSERT_EQ(-1, Run(FormEngine, keys));
  EXPECT_EQ("Sent to applications@nova-collective.example.org", ScreenText(3, 4, 48));
  EXPECT_EQ("Vex", ScreenText(20, 6, 3));
}

// The switches, each on its own: the way back, checked answers, answer bars
// drawn their full length, the review page.
TEST_F(FormContentTest, SwitchesGoBackCheckDrawBarsAndReview) {
  Bytes block;
  Problems problems;
  auto build = [&](const std::string& switches) {
    block.clear();
    ASSERT_TRUE(form::Compile(MakersForm("switches " + switches + "\n"), &block, &problems))
        << problems[0];
    Load(block);
  };
  // Back: Up from the mail question to the branch question, N drops the
  // group's answer; Up at the title page types nothing into the first field.
  build("back");
  Keys back;
  back.Up().Line("Vex").Line("y").Line("Fairlight").Up().Up().Type("\b").Line("n");
  back.Line("vex@nova.example").Line("nv").Type("x");
  ASSERT_EQ(0, Run(FormEngine, back));
  EXPECT_EQ("Nick: Vex\r\nGroup: \r\nMail: vex@nova.example\r\n", TheFile().second.substr(18));

  // Checks: an empty nick and a broken address are refused with the reason.
  SetUp();
  build("checks");
  Keys checks;
  checks.Type(" ").Line("");
  ASSERT_EQ(-1, Run(FormEngine, checks));
  EXPECT_EQ("Please answer this question.", ScreenText(3, 20, 28));
  SetUp();
  Load(block);
  checks.Line("Vex").Line("maybe");
  ASSERT_EQ(-1, Run(FormEngine, checks));
  EXPECT_EQ("Please answer Y or N.", ScreenText(3, 20, 21));
  SetUp();
  Load(block);
  checks.Type("\b").Line("n").Line("vex at nova");
  ASSERT_EQ(-1, Run(FormEngine, checks));
  EXPECT_EQ("Please give an e-mail address", ScreenText(3, 20, 29));
  SetUp();
  Load(block);
  for (int i = 0; i < 11; ++i) checks.Type("\b");
  checks.Line("vex@nova.example").Line("nv").Type("x");
  ASSERT_EQ(0, Run(FormEngine, checks));
  EXPECT_EQ("NV-NOVA.APP", TheFile().first);

  // Long bars: the whole field in the answer colour before anything is typed.
  SetUp();
  build("long-bars");
  Keys bars;
  bars.Type(" ");
  ASSERT_EQ(-1, Run(FormEngine, bars));
  for (int column = 8; column <= 28; ++column) EXPECT_EQ(0x71, ScreenAttribute(column, 3));

  // Review: B changes the branch answer to N, which drops the group.
  SetUp();
  build("review");
  Keys review;
  review.Type(" ").Line("Vex").Line("y").Line("Fairlight").Line("vex@nova.example");
  review.Type("b\b").Line("n").Type("\r").Line("nv").Type("x");
  ASSERT_EQ(0, Run(FormEngine, review));
  EXPECT_EQ("Nick: Vex\r\nGroup: \r\nMail: vex@nova.example\r\n", TheFile().second.substr(18));
}

// ---- Broken contents --------------------------------------------------------

struct BrokenCase {
  const char* name;
  const char* find;     // a line of the maker's form.txt to replace ("" appends)
  const char* replace;  // its replacement
  const char* problem;  // the one problem reported
};

class BrokenContentTest : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenContentTest, IsRefusedWithItsProblem) {
  const BrokenCase& c = GetParam();
  Files files = MakersForm();
  std::string text(files["form.txt"].begin(), files["form.txt"].end());
  if (*c.find == '\0') {
    text += std::string(c.replace) + "\n";
  } else {
    const size_t at = text.find(c.find);
    ASSERT_NE(std::string::npos, at) << c.find;
    text.replace(at, std::strlen(c.find), c.replace);
  }
  files["form.txt"] = B(text);
  Bytes block;
  Problems problems;
  EXPECT_FALSE(form::Compile(files, &block, &problems));
  EXPECT_EQ(std::vector<std::string>{c.problem}, problems);
  EXPECT_TRUE(block.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Form, BrokenContentTest,
    ::testing::Values(
        BrokenCase{"misspelt_line", "handle nick", "handel nick",
                   "form.txt:12: \"handel\" is not a line a form knows (did you mean "
                   "\"handle\"?)"},
        BrokenCase{"missing_screen", "page questions.ans", "page question.ans",
                   "form.txt:2: the screen question.ans is not in the content folder"},
        BrokenCase{"screen_outside", "page questions.ans", "page ../questions.ans",
                   "form.txt:2: the screen ../questions.ans must be a file in the content "
                   "folder itself"},
        BrokenCase{"past_column_80", "answer 10,8 40", "answer 50,8 40",
                   "form.txt:6: the answer of \"mail\" (a space, then 40 characters from "
                   "column 50) runs past column 80"},
        BrokenCase{"prompt_on_answer", "at 3,8 answer", "at 12,3 answer",
                   "form.txt:6: on questions.ans, the prompt of \"mail\" (row 3, columns 12 "
                   "to 18) overlaps the answer of \"nick\" (line 3)"},
        BrokenCase{"prompt_on_art", "\"Member elsewhere?\"", "\"Member anywhere?\"",
                   "form.txt:4: questions.ans shows \"Member elsewhere\" at row 5, column 3, "
                   "where the prompt of \"member\" goes: the screen must show the prompt "
                   "itself there, or leave the place blank"},
        BrokenCase{"field_on_question", "handle 3,12 20", "handle 3,3 20",
                   "form.txt:7: on end.ans, the handle field (row 3, columns 3 to 22) overlaps "
                   "the prompt of \"tag\" (line 9)"},
        BrokenCase{"branch_misspelt", "if member", "if membr",
                   "form.txt:5: there is no question \"membr\" (did you mean \"member\"?)"},
        BrokenCase{"branch_not_yes_no", "if member", "if nick",
                   "form.txt:5: \"group\" follows from \"nick\", which must be a yes-no "
                   "question"},
        BrokenCase{"address_too_long", "address 3,11 40", "address 3,11 30",
                   "form.txt:11: the address has 40 characters; the last page for local runs "
                   "holds 30 (line 7)"},
        BrokenCase{"name_field_too_small", "name 3,10 20", "name 3,10 8",
                   "form.txt:7: the last page for local runs holds 8 characters of the file "
                   "name, which may have 12"},
        BrokenCase{"suffix_with_path", "-NOVA.APP", "/NOVA.APP",
                   "form.txt:10: the file name's ending \"/NOVA.APP\" must be 1 to 12 letters, "
                   "digits, '-', '_' or '.', as -TRB.APP"},
        BrokenCase{"file_line_answer", "|Mail: |mail", "|Mail: |mial",
                   "form.txt:18: there is no question \"mial\" (did you mean \"mail\"?)"},
        BrokenCase{"question_twice", "", "ask nick \"Nick:\" at 3,18 answer 8,18 5",
                   "form.txt:19: the question name \"nick\" is taken by line 3"},
        BrokenCase{"not_cp437", "\"Nick:\" at", "\"Nick ✓:\" at",
                   "form.txt:3: the prompt has '✓' (U+2713), which a DOS screen cannot show"},
        BrokenCase{"unknown_switch", "", "switches reveiw",
                   "form.txt:19: \"reveiw\" is no switch: back, review, long-bars or checks "
                   "(did you mean \"review\"?)"},
        BrokenCase{"no_title", "title title.ans\n", "",
                   "form.txt: the form has no \"title\" line"}),
    [](const ::testing::TestParamInfo<BrokenCase>& info) { return std::string(info.param.name); });

// Every problem at once, in the order of form.txt's lines and then the
// form's whole.
TEST(FormContentProblems, ContentWithSeveralFaultsReportsAll) {
  Files files = MakersForm();
  files.erase("end-caller.ans");
  std::string text(files["form.txt"].begin(), files["form.txt"].end());
  text.replace(text.find("answer 8,3 20"), 13, "answer 8,3 99");
  text.replace(text.find("file-name tag"), 13, "file-name tga");
  files["form.txt"] = B(text);
  Bytes block;
  Problems problems;
  EXPECT_FALSE(form::Compile(files, &block, &problems));
  EXPECT_EQ((std::vector<std::string>{
                "form.txt:3: the answer's length (after its place) must be 1 to 78 characters",
                "form.txt:8: the screen end-caller.ans is not in the content folder",
                "form.txt:10: there is no question \"tga\" (did you mean \"tag\"?)",
            }),
            problems);
}

// The block goes into the engine's program at its magic, once.
TEST(FormContentProblems, PatchesTheOneBlockOfAProgram) {
  const Bytes& block = form::KitBlock();
  Bytes program(100, 0x90);
  Bytes empty(block.size(), 0);
  std::memcpy(empty.data(), kFormMagic, kFormMagicBytes);
  empty[kFormMagicBytes] = kFormBlockVersion;
  program.insert(program.end(), empty.begin(), empty.end());
  program.insert(program.end(), 50, 0x90);
  Bytes out;
  std::string reason;
  ASSERT_TRUE(form::PatchProgram(program, block, &out, &reason)) << reason;
  EXPECT_EQ(0, std::memcmp(out.data() + 100, block.data(), block.size()));
  EXPECT_EQ(program.size(), out.size());
  program.insert(program.end(), empty.begin(), empty.end());
  EXPECT_FALSE(form::PatchProgram(program, block, &out, &reason));
  EXPECT_EQ("it holds more than one form block", reason);
}

}  // namespace
