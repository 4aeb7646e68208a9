#include "appform/engine/form_engine.h"

#include "appform/form_driver.h"
#include "appform/palette_fader.h"
#include "platform/console.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "platform/video.h"

// Initialised, so that a program file holds the block (with its magic) for
// the maker to patch.
FormContentBlock FormContent = {
    .Magic = {kFormMagic[0], kFormMagic[1], kFormMagic[2], kFormMagic[3], kFormMagic[4],
              kFormMagic[5], kFormMagic[6], kFormMagic[7]},
    .Version = kFormBlockVersion};
FormMedium FormRunMedium = FormMedium::kLocal;
FormString FormEngineAnswers[kFormQuestions];

namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kFirstCharacter = 32;
// The second code of an extended key: its PC scan code.
constexpr uint8_t kScanUp = 72;
constexpr uint8_t kScanShiftTab = 15;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kNoScreen = 0xFE;
constexpr uint8_t kColumns = 80;
constexpr uint8_t kRows = 25;
constexpr uint8_t kReviewFirstRow = 3;
constexpr uint8_t kReviewRows = 20;
constexpr uint16_t kScreenChangeDelay_ms = 100;

// Whether each question was asked on the way to where the form stands.
bool g_asked[kFormQuestions];
uint8_t g_shown = kNoScreen;
bool g_cursor_shown = false;

void Check(uint16_t error) {
  if (error != 0) RunTimeError(error);
}

void Write(const uint8_t* text, uint16_t length) {
  Check(ConsoleWrite(text, length));
}

void Colours(uint8_t attribute) {
  ConsoleForeground(attribute & 0x0F);
  ConsoleBackground((attribute >> 4) & 0x07);
}

// `text` (length-prefixed) at (column, row), cut or padded with spaces to
// `width` cells when width is not 0.
void WriteAt(uint8_t column, uint8_t row, const uint8_t* text, uint8_t width) {
  static const uint8_t kSpace[1] = {' '};
  ConsoleGoto(column, row);
  uint8_t length = text[0];
  if (width != 0 && length > width) length = width;
  Write(text + 1, length);
  for (uint8_t i = length; i < width; ++i) Write(kSpace, 1);
}

void UpperCase(uint8_t* text) {
  for (uint16_t i = 1; i <= text[0]; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<uint8_t>(text[i] - 'a' + 'A');
  }
}

const FormLastPage& LastPage() {
  return FormContent.LastPages[static_cast<uint8_t>(FormRunMedium)];
}

uint8_t ScreenOf(uint8_t q) {
  const uint8_t screen = FormContent.Questions[q].Screen;
  return screen == kFormLastPage ? LastPage().Screen : screen;
}

bool Switch(uint8_t which) {
  return (FormContent.Switches & which) != 0;
}

void SetCursor(bool shown) {
  if (shown == g_cursor_shown) return;
  if (shown) {
    ShowCursor();
  } else {
    HideCursor();
  }
  g_cursor_shown = shown;
}

void WritePrompt(const FormQuestionEntry& question) {
  Colours(FormContent.PromptAttribute);
  WriteAt(question.PromptColumn, question.PromptRow, question.Prompt, 0);
  if (question.More[0] > 0) WriteAt(question.MoreColumn, question.MoreRow, question.More, 0);
}

// The answer as the field editor leaves it: a space, then the text; with
// long bars the whole field (space and maximum) in the answer colour.
void WriteAnswer(uint8_t q) {
  const FormQuestionEntry& question = FormContent.Questions[q];
  Colours(FormContent.AnswerAttribute);
  static const uint8_t kSpace[2] = {1, ' '};
  if (Switch(kSwitchLongBars)) {
    WriteAt(question.InputColumn, question.InputRow, kSpace,
            static_cast<uint8_t>(question.MaxLength + 1));
  }
  WriteAt(question.InputColumn, question.InputRow, kSpace, 0);
  Write(FormEngineAnswers[q] + 1, FormEngineAnswers[q][0]);
}

// Shows `screen` and, when it is shown again, the answers given on it.
void ShowFormScreen(uint8_t screen) {
  if (screen == g_shown) return;
  const bool cursor = g_cursor_shown;
  SetCursor(false);
  ShowScreen(FormContent.Screens[screen]);
  g_shown = screen;
  for (uint8_t q = 0; q < FormContent.QuestionCount; ++q) {
    if (!g_asked[q] || ScreenOf(q) != screen) continue;
    WritePrompt(FormContent.Questions[q]);
    WriteAnswer(q);
  }
  SetCursor(cursor);
}

enum class FieldEnd : uint8_t { kNext, kBack };

// The field editor over the question's answer, which it goes on from (an
// answer given before is shown and can be corrected). Without the way back
// an extended key ends the field and its scan code waits for the next read,
// as in the kit's own form; with it, Up and Shift-Tab go back and the scan
// code of any other extended key is taken.
FieldEnd EditAnswer(uint8_t q) {
  static const uint8_t kErase[3] = {kBackspace, ' ', kBackspace};
  uint8_t* answer = FormEngineAnswers[q];
  const uint8_t max_length = FormContent.Questions[q].MaxLength;
  WriteAnswer(q);
  uint8_t key;
  do {
    key = ConsoleGetKey();
    if (key >= kFirstCharacter) {
      if (answer[0] < max_length) {
        answer[++answer[0]] = key;
        Write(&key, 1);
      }
    } else if (key == kBackspace && answer[0] > 0) {
      Write(kErase, 3);
      --answer[0];
    }
  } while (key == kBackspace || key >= kFirstCharacter);
  if (key == 0 && Switch(kSwitchBack)) {
    const uint8_t scan = ConsoleGetKey();
    if (scan == kScanUp || scan == kScanShiftTab) return FieldEnd::kBack;
  }
  return FieldEnd::kNext;
}

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

// name@host.domain: one @, something before it, a dot inside the part after
// it, no spaces.
bool IsEmail(const uint8_t* text) {
  uint8_t at = 0, ats = 0, dot_after = 0;
  for (uint8_t i = 1; i <= text[0]; ++i) {
    if (text[i] == ' ') return false;
    if (text[i] == '@') {
      at = i;
      ++ats;
    } else if (text[i] == '.' && ats == 1 && i > at + 1 && i < text[0]) {
      dot_after = i;
    }
  }
  return ats == 1 && at > 1 && dot_after != 0;
}

constexpr auto kNeedAnswer = MakeLengthPrefixed("Please answer this question.");
constexpr auto kNeedNumber = MakeLengthPrefixed("Please give a number: digits only.");
constexpr auto kNeedEmail = MakeLengthPrefixed("Please give an e-mail address: name@host.net");
constexpr auto kNeedYesNo = MakeLengthPrefixed("Please answer Y or N.");
constexpr auto kNoMessage = MakeLengthPrefixed("");

// Why the answer of question q is refused, or nullptr.
const uint8_t* Refusal(uint8_t q) {
  const FormQuestionEntry& question = FormContent.Questions[q];
  const uint8_t* answer = FormEngineAnswers[q];
  if (answer[0] == 0) return (question.Flags & kAnswerRequired) != 0 ? kNeedAnswer.Bytes : nullptr;
  switch (static_cast<AnswerKind>(question.Kind)) {
    case AnswerKind::kNumber:
      for (uint8_t i = 1; i <= answer[0]; ++i) {
        if (!IsDigit(answer[i])) return kNeedNumber.Bytes;
      }
      return nullptr;
    case AnswerKind::kEmail:
      return IsEmail(answer) ? nullptr : kNeedEmail.Bytes;
    case AnswerKind::kYesNo:
      return answer[0] == 1 && (answer[1] == 'Y' || answer[1] == 'N') ? nullptr : kNeedYesNo.Bytes;
    case AnswerKind::kText:
      break;
  }
  return nullptr;
}

void ShowMessage(const uint8_t* text) {
  const FormField& field = FormContent.Message;
  if (field.Width == 0) return;
  Colours(FormContent.PromptAttribute);
  WriteAt(field.Column, field.Row, text, field.Width);
}

bool ConditionHolds(uint8_t q) {
  const uint8_t on = FormContent.Questions[q].Condition;
  if (on == 0) return true;
  const uint8_t* answer = FormEngineAnswers[on - 1];
  return g_asked[on - 1] && answer[0] == 1 && answer[1] == 'Y';
}

// Asks question q until its answer passes the checks; kBack when the
// applicant goes back instead.
FieldEnd Ask(uint8_t q) {
  const FormQuestionEntry& question = FormContent.Questions[q];
  ShowFormScreen(ScreenOf(q));
  SetCursor(true);
  g_asked[q] = true;
  for (;;) {
    WritePrompt(question);
    const FieldEnd end = EditAnswer(q);
    if ((question.Flags & kAnswerUpperCase) != 0) UpperCase(FormEngineAnswers[q]);
    if (end == FieldEnd::kBack || !Switch(kSwitchChecks)) return end;
    const uint8_t* refusal = Refusal(q);
    ShowMessage(refusal != nullptr ? refusal : kNoMessage.Bytes);
    if (refusal == nullptr) return FieldEnd::kNext;
  }
}

// The question before q that was asked, or q itself when there is none.
uint8_t PreviousAsked(uint8_t q) {
  for (uint8_t p = q; p > 0; --p) {
    if (g_asked[p - 1]) return static_cast<uint8_t>(p - 1);
  }
  return q;
}

// Asks the questions from `first` to before `end` in order, each only when
// its condition holds (else its answer is emptied); with the way back the
// applicant may go back as far as question 0.
void AskQuestions(uint8_t first, uint8_t end) {
  uint8_t q = first;
  while (q < end) {
    if (!ConditionHolds(q)) {
      g_asked[q] = false;
      FormEngineAnswers[q][0] = 0;
      ++q;
      continue;
    }
    if (Ask(q) == FieldEnd::kBack) {
      q = PreviousAsked(q);
    } else {
      ++q;
    }
  }
}

uint8_t FirstLastPageQuestion() {
  for (uint8_t q = 0; q < FormContent.QuestionCount; ++q) {
    if (FormContent.Questions[q].Screen == kFormLastPage) return q;
  }
  return FormContent.QuestionCount;
}

// A plain page of every answer so far, A to T; a letter asks that question
// again, Enter goes on.
void Review(uint8_t end) {
  constexpr auto kTitle = MakeLengthPrefixed("Your answers");
  constexpr auto kHelp =
      MakeLengthPrefixed("Press a letter to change that answer, or Enter to go on.");
  for (;;) {
    SetCursor(false);
    FadeOut();
    uint8_t* text = VideoTextBuffer();
    for (uint16_t i = 0; i < kFormScreenBytes; i += 2) {
      text[i] = ' ';
      text[i + 1] = FormContent.PromptAttribute;
    }
    g_shown = kNoScreen;
    FadeIn();
    Colours(FormContent.PromptAttribute);
    WriteAt(3, 1, kTitle.Bytes, 0);
    uint8_t row = kReviewFirstRow, listed[kReviewRows];
    uint8_t count = 0;
    for (uint8_t q = 0; q < end && count < kReviewRows; ++q) {
      if (!g_asked[q]) continue;
      const uint8_t letter[2] = {1, static_cast<uint8_t>('A' + count)};
      Colours(FormContent.PromptAttribute);
      WriteAt(3, row, letter, 0);
      WriteAt(6, row, FormContent.Questions[q].Prompt, 36);
      Colours(FormContent.AnswerAttribute);
      WriteAt(43, row, FormEngineAnswers[q], 36);
      listed[count++] = q;
      ++row;
    }
    Colours(FormContent.PromptAttribute);
    WriteAt(3, kRows - 1, kHelp.Bytes, 0);
    uint8_t key = ConsoleGetKey();
    if (key == 0) key = ConsoleGetKey() == 0 ? 0 : 1;  // an extended key chooses nothing
    if (key == kEnter) return;
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    if (key >= 'A' && key < 'A' + count) {
      const uint8_t q = listed[key - 'A'];
      while (Ask(q) == FieldEnd::kBack) {
      }
      // A changed branch answer asks the questions it opens and drops the
      // ones it closes.
      for (uint8_t p = static_cast<uint8_t>(q + 1); p < end; ++p) {
        if (!ConditionHolds(p)) {
          g_asked[p] = false;
          FormEngineAnswers[p][0] = 0;
        } else if (!g_asked[p]) {
          while (Ask(p) == FieldEnd::kBack) {
          }
        }
      }
    }
  }
}

// The file's name: the name question's answer, then the suffix.
void FileName(uint8_t* name) {
  const uint8_t* answer = FormEngineAnswers[FormContent.NameQuestion - 1];
  uint8_t length = 0;
  for (uint8_t i = 1; i <= answer[0] && length < 255; ++i) name[1 + length++] = answer[i];
  for (uint8_t i = 1; i <= FormContent.NameSuffix[0] && length < 255; ++i) {
    name[1 + length++] = FormContent.NameSuffix[i];
  }
  name[0] = length;
}

void ShowField(const FormField& field, const uint8_t* text) {
  if (field.Width == 0) return;
  WriteAt(field.Column, field.Row, text, field.Width);
}

void EndFileLine() {
  Check(TextFileLineEnd());
}

void WriteFile() {
  for (uint8_t i = 0; i < FormContent.FileLineCount; ++i) {
    const FormFileLine& line = FormContent.FileLines[i];
    TextFileWrite(line.Text + 1, line.Text[0]);
    if (line.Question != 0) {
      const uint8_t* answer = FormEngineAnswers[line.Question - 1];
      TextFileWrite(answer + 1, answer[0]);
    }
    EndFileLine();
  }
  Check(TextFileClose());
}

bool Within(uint8_t column, uint8_t row, uint16_t width) {
  return column >= 1 && row >= 1 && row <= kRows && column + width - 1 <= kColumns;
}

bool FieldUsable(const FormField& field) {
  return field.Width == 0 || Within(field.Column, field.Row, field.Width);
}

bool TextUsable(const uint8_t* text, uint8_t capacity) {
  return text[0] <= capacity;
}

bool QuestionUsable(uint8_t q) {
  const FormQuestionEntry& question = FormContent.Questions[q];
  if (question.Screen != kFormLastPage && question.Screen >= FormContent.ScreenCount) return false;
  if (question.Condition > q || question.Kind > static_cast<uint8_t>(AnswerKind::kEmail)) {
    return false;
  }
  if (!TextUsable(question.Prompt, kFormTextChars) || !TextUsable(question.More, kFormTextChars)) {
    return false;
  }
  if (question.MaxLength < 1 || question.MaxLength > kFormTextChars) return false;
  return Within(question.PromptColumn, question.PromptRow, question.Prompt[0]) &&
         (question.More[0] == 0 ||
          Within(question.MoreColumn, question.MoreRow, question.More[0])) &&
         Within(question.InputColumn, question.InputRow, question.MaxLength + 1u);
}

bool LastPagesUsable() {
  for (const FormLastPage& page : FormContent.LastPages) {
    if (page.Screen >= FormContent.ScreenCount || !FieldUsable(page.FileName) ||
        !FieldUsable(page.Address) || !FieldUsable(page.Handle)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void FormEngineResetState() {
  for (uint8_t q = 0; q < kFormQuestions; ++q) {
    FormEngineAnswers[q][0] = 0;
    g_asked[q] = false;
  }
  g_shown = kNoScreen;
  g_cursor_shown = false;
}

bool FormContentUsable() {
  const FormContentBlock& c = FormContent;
  for (uint8_t i = 0; i < kFormMagicBytes; ++i) {
    if (c.Magic[i] != kFormMagic[i]) return false;
  }
  if (c.Version != kFormBlockVersion || c.ScreenCount == 0 || c.ScreenCount > kFormScreens ||
      c.QuestionCount > kFormQuestions || c.FileLineCount > kFormFileLines) {
    return false;
  }
  if (c.NameQuestion == 0 || c.NameQuestion > c.QuestionCount ||
      c.HandleQuestion > c.QuestionCount || c.TitleScreen >= c.ScreenCount) {
    return false;
  }
  if (!TextUsable(c.NameSuffix, kFormSuffixChars) || !TextUsable(c.Address, kFormTextChars) ||
      !FieldUsable(c.Message) || !LastPagesUsable()) {
    return false;
  }
  for (uint8_t q = 0; q < c.QuestionCount; ++q) {
    if (!QuestionUsable(q)) return false;
  }
  for (uint8_t i = 0; i < c.FileLineCount; ++i) {
    if (c.FileLines[i].Question > c.QuestionCount ||
        !TextUsable(c.FileLines[i].Text, kFormLineChars)) {
      return false;
    }
  }
  return true;
}

void FormEngine() {
  SavePalette();
  HideCursor();
  ShowScreen(FormContent.Screens[FormContent.TitleScreen]);
  g_shown = FormContent.TitleScreen;
  // With the way back, an extended key's scan code is taken here too, so
  // that it types nothing into the first answer.
  if (ConsoleGetKey() == 0 && Switch(kSwitchBack)) ConsoleGetKey();

  const uint8_t last = FirstLastPageQuestion();
  AskQuestions(0, last);
  if (Switch(kSwitchReview)) Review(last);
  ShowFormScreen(LastPage().Screen);
  AskQuestions(last, FormContent.QuestionCount);

  uint8_t name[256];
  FileName(name);
  Check(TextFileCreate(name + 1, name[0]));

  Colours(FormContent.PromptAttribute);
  ShowField(LastPage().FileName, name);
  ShowField(LastPage().Address, FormContent.Address);
  if (FormContent.HandleQuestion != 0) {
    ShowField(LastPage().Handle, FormEngineAnswers[FormContent.HandleQuestion - 1]);
  }
  SetCursor(false);
  ConsoleGetKey();

  FadeOut();
  ConsoleDelay(kScreenChangeDelay_ms);
  SetTextMode();
  WriteFile();
  ProgramExit(0);
}
