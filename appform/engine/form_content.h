// A form's content as one block: its screens, questions, branch, last pages
// and application file, read by the form engine (FormEngine). A maker's form
// is this block patched into the engine's program (APPFORM.EXE), or loaded
// from a compiled form file by appform --form; the content compiler
// (content/form) writes it.
//
// Every field is a byte or an array of bytes, so the layout is the same in
// every build (Linux, DOS, the browser) and the block can be written and read
// as plain bytes. Positions are (column, row), counted from 1; texts are
// length-prefixed code page 437.
#pragma once

#include <cstdint>

constexpr uint8_t kFormBlockVersion = 1;
constexpr uint8_t kFormMagicBytes = 8;
// "TRB-FORM": where the block lies in a program file.
constexpr uint8_t kFormMagic[kFormMagicBytes] = {'T', 'R', 'B', '-', 'F', 'O', 'R', 'M'};

constexpr uint8_t kFormScreens = 8;
constexpr uint8_t kFormQuestions = 32;
constexpr uint8_t kFormFileLines = 80;
constexpr uint8_t kFormTextChars = 78;  // a prompt, the address
constexpr uint8_t kFormLineChars = 80;  // a line of the application file
constexpr uint8_t kFormSuffixChars = 12;
constexpr uint16_t kFormScreenBytes = 4000;

// Where the form runs: each has its own last page.
enum class FormMedium : uint8_t { kLocal = 0, kCaller = 1, kWeb = 2 };
constexpr uint8_t kFormMedia = 3;

// What an answer must be when the form checks answers.
enum class AnswerKind : uint8_t { kText = 0, kYesNo = 1, kNumber = 2, kEmail = 3 };

// Question flags.
constexpr uint8_t kAnswerUpperCase = 0x01;  // a..z become capitals once typed
constexpr uint8_t kAnswerRequired = 0x02;   // not empty (with kSwitchChecks)

// Content switches, each off in the kit's own form.
constexpr uint8_t kSwitchBack = 0x01;      // Up or Shift-Tab goes back a question
constexpr uint8_t kSwitchReview = 0x02;    // a review page before the last page
constexpr uint8_t kSwitchLongBars = 0x04;  // the answer bar is drawn its full length
constexpr uint8_t kSwitchChecks = 0x08;    // required answers, numbers, e-mail

// A question on the medium's last page rather than on Screens[Screen].
constexpr uint8_t kFormLastPage = 0xFF;

struct FormQuestionEntry {
  uint8_t Screen;     // index into Screens, or kFormLastPage
  uint8_t Kind;       // AnswerKind
  uint8_t Flags;      // kAnswer...
  uint8_t Condition;  // 0: always asked; N: only when question N (from 1) got "Y"
  uint8_t PromptColumn;
  uint8_t PromptRow;
  uint8_t MoreColumn;  // a second prompt text (the prompt goes on), when More[0] > 0
  uint8_t MoreRow;
  uint8_t InputColumn;
  uint8_t InputRow;
  uint8_t MaxLength;  // 1..78
  uint8_t Prompt[1 + kFormTextChars];
  uint8_t More[1 + kFormTextChars];
};

// A text the engine writes on a last page; Width 0 leaves it out.
struct FormField {
  uint8_t Column;
  uint8_t Row;
  uint8_t Width;
};

struct FormLastPage {
  uint8_t Screen;
  FormField FileName;
  FormField Address;
  FormField Handle;
};

// A line of the application file: Text, then the answer of question
// Question (from 1) when it is not 0.
struct FormFileLine {
  uint8_t Question;
  uint8_t Text[1 + kFormLineChars];
};

struct FormContentBlock {
  uint8_t Magic[kFormMagicBytes]{};
  uint8_t Version{};
  uint8_t ScreenCount{};
  uint8_t QuestionCount{};
  uint8_t FileLineCount{};
  uint8_t Switches{};
  uint8_t NameQuestion{};    // from 1: its answer, upper-cased, starts the file's name
  uint8_t HandleQuestion{};  // from 1, or 0: the handle field's text
  uint8_t PromptAttribute{};
  uint8_t AnswerAttribute{};
  uint8_t TitleScreen{};
  FormField Message{};  // where a refused answer is explained (kSwitchChecks)
  uint8_t NameSuffix[1 + kFormSuffixChars]{};
  uint8_t Address[1 + kFormTextChars]{};
  FormLastPage LastPages[kFormMedia]{};
  FormQuestionEntry Questions[kFormQuestions]{};
  FormFileLine FileLines[kFormFileLines]{};
  uint8_t Screens[kFormScreens][kFormScreenBytes]{};
};

// The form the engine runs: in a program file it carries its magic, the rest
// patched in by the maker; appform --form and the web page fill it before
// FormEngine starts.
extern FormContentBlock FormContent;
// Where this run takes place (chooses the last page); kLocal at start.
extern FormMedium FormRunMedium;
