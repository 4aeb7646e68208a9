#include "appform/form_driver.h"

#include "appform/application_file.h"
#include "appform/field_editor.h"
#include "appform/palette_fader.h"
#include "appform/screens/screens.h"
#include "platform/console.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

constexpr uint8_t kWhite = 15;
constexpr uint8_t kBlue = 1;
constexpr uint8_t kLightGrey = 7;
constexpr uint16_t kScreenChangeDelay_ms = 100;

constexpr auto kHandlePrompt = MakeLengthPrefixed("What is your handle:");
constexpr auto kRealNamePrompt = MakeLengthPrefixed("What is your real name:");
constexpr auto kPhonePrompt = MakeLengthPrefixed("What is your phone number:");
constexpr auto kLivesAtPrompt = MakeLengthPrefixed("Where do you live:");
constexpr auto kInetAddressPrompt = MakeLengthPrefixed("What is your inet address:");
constexpr auto kSoftwarePrompt = MakeLengthPrefixed("What software do you mod:");
constexpr auto kModdingTimePrompt = MakeLengthPrefixed("How long have you been modding:");
constexpr auto kModsPerMonthPrompt =
    MakeLengthPrefixed("How many mod's will you be able to produce for TRB each month");
constexpr auto kModsPerMonthColon = MakeLengthPrefixed(":");
constexpr auto kCurrentAffilsPrompt = MakeLengthPrefixed("Current affils:");
constexpr auto kPreviousAffilsPrompt = MakeLengthPrefixed("Previous affils:");
constexpr auto kRunsBoardPrompt = MakeLengthPrefixed("Do you run a board:");
constexpr auto kBoardNamePrompt = MakeLengthPrefixed("Board name:");
constexpr auto kBoardNumberPrompt = MakeLengthPrefixed("Board number:");
constexpr auto kAbbreviationPrompt = MakeLengthPrefixed("Two letter Abbreviation:");

void Check(uint16_t error) {
  if (error != 0) RunTimeError(error);
}

// Writes a length-prefixed text at the cursor and ends the line.
void WriteLine(const uint8_t* text) {
  Check(ConsoleWrite(text + 1, text[0]));
  Check(ConsoleLineEnd());
}

// a..z become capitals; every other code stays.
void UpperCase(uint8_t* text) {
  for (uint16_t i = 1; i <= text[0]; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<uint8_t>(text[i] - 'a' + 'A');
  }
}

void WaitForKey() {
  ConsoleGetKey();
}

}  // namespace

FormAnswers Answers;
FormString Abbreviation;
const uint8_t AppFileSuffix[9] = {8, '-', 'T', 'R', 'B', '.', 'A', 'P', 'P'};

const Question QuestionTable[kQuestionCount] = {
    {kHandlePrompt.Bytes, 6, 9, nullptr, 26, 9, 35, Answers.Handle},
    {kRealNamePrompt.Bytes, 6, 10, nullptr, 29, 10, 42, Answers.RealName},
    {kPhonePrompt.Bytes, 6, 11, nullptr, 32, 11, 35, Answers.Phone},
    {kLivesAtPrompt.Bytes, 6, 12, nullptr, 24, 12, 43, Answers.LivesAt},
    {kInetAddressPrompt.Bytes, 6, 13, nullptr, 32, 13, 40, Answers.InetAddress},
    {kSoftwarePrompt.Bytes, 6, 14, nullptr, 31, 14, 38, Answers.Software},
    {kModdingTimePrompt.Bytes, 6, 15, nullptr, 37, 15, 31, Answers.ModdingTime},
    {kModsPerMonthPrompt.Bytes, 6, 16, kModsPerMonthColon.Bytes, 7, 17, 59, Answers.ModsPerMonth},
    {kCurrentAffilsPrompt.Bytes, 6, 10, nullptr, 21, 10, 50, Answers.CurrentAffils},
    {kPreviousAffilsPrompt.Bytes, 6, 11, nullptr, 22, 11, 50, Answers.PreviousAffils},
    {kRunsBoardPrompt.Bytes, 6, 13, nullptr, 25, 13, 1, Answers.RunsBoard},
    {kBoardNamePrompt.Bytes, 6, 15, nullptr, 17, 15, 48, Answers.BoardName},
    {kBoardNumberPrompt.Bytes, 6, 16, nullptr, 19, 16, 45, Answers.BoardNumber},
    {kAbbreviationPrompt.Bytes, 6, 11, nullptr, 30, 11, 2, Abbreviation},
};

void ShowScreen(const uint8_t* image) {
  FadeOut();
  ConsoleDelay(kScreenChangeDelay_ms);
  // The palette is black now, so the change of picture is never seen.
  uint8_t* text_buffer = VideoTextBuffer();
  for (uint16_t i = 0; i < kTextScreenImageBytes; ++i) text_buffer[i] = image[i];
  FadeIn();
  ConsoleDelay(kScreenChangeDelay_ms);
}

void AskQuestion(const Question& question) {
  ConsoleGoto(question.PromptColumn, question.PromptRow);
  ConsoleForeground(kWhite);
  ConsoleBackground(kLightGrey);
  WriteLine(question.Prompt);
  if (question.Continuation != nullptr) {
    ConsoleGoto(question.PromptColumn, static_cast<uint8_t>(question.PromptRow + 1));
    ConsoleForeground(kWhite);
    ConsoleBackground(kLightGrey);
    WriteLine(question.Continuation);
  }
  ConsoleGoto(question.InputColumn, question.InputRow);
  ConsoleForeground(kBlue);
  FieldEditor(question.Slot, question.MaxLength);
}

void FormDriver() {
  SavePalette();
  HideCursor();
  ShowScreen(TitleScreen);
  WaitForKey();

  // Page 1: questions 1 to 8, the cursor shown from the first prompt on.
  ShowScreen(PageOneScreen);
  ConsoleGoto(QuestionTable[0].PromptColumn, QuestionTable[0].PromptRow);
  ShowCursor();
  for (uint8_t q = 0; q < 8; ++q) AskQuestion(QuestionTable[q]);

  // Page 2: affiliations and the board; name and number only after "Y".
  HideCursor();
  ShowScreen(PageTwoScreen);
  ShowCursor();
  for (uint8_t q = 8; q < 11; ++q) AskQuestion(QuestionTable[q]);
  UpperCase(Answers.RunsBoard);
  if (Answers.RunsBoard[0] == 1 && Answers.RunsBoard[1] == 'Y') {
    AskQuestion(QuestionTable[11]);
    AskQuestion(QuestionTable[12]);
    HideCursor();
  }

  // Last page: the abbreviation names the file, which is created at once so
  // that a name the system refuses shows here, with the page still up.
  ShowScreen(LastPageScreen);
  AskQuestion(QuestionTable[13]);
  UpperCase(Abbreviation);
  CreateApplicationFile(Abbreviation);

  ConsoleGoto(kAbbreviationColumn, kSendRow);
  ConsoleForeground(kWhite);
  ConsoleBackground(kLightGrey);
  WriteLine(Abbreviation);
  // The suffix starts at column 13 whatever the abbreviation's length.
  ConsoleGoto(kSuffixColumn, kSendRow);
  WriteLine(AppFileSuffix);
  ConsoleGoto(kAddressColumn, kSendRow);
  WriteLine(SubmissionAddress);
  WaitForKey();

  FadeOut();
  ConsoleDelay(kScreenChangeDelay_ms);
  SetTextMode();
  WriteApplicationFile();
  ProgramExit(0);
}
