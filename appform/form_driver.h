// The form's control flow: four screens with fades, fourteen questions in
// fixed places, the branch on the board question, and the application file.
#pragma once

#include <cstdint>

#include "appform/strings.h"

// The applicant's answers, named by the question that fills them. All start
// empty; each is filled at most once.
struct FormAnswers {
  FormString Handle;
  FormString RealName;
  FormString Phone;
  FormString LivesAt;
  FormString InetAddress;
  FormString Software;
  FormString ModdingTime;
  FormString ModsPerMonth;
  FormString CurrentAffils;
  FormString PreviousAffils;
  FormString RunsBoard;
  FormString BoardName;
  FormString BoardNumber;
};

extern FormAnswers Answers;
// The two-letter abbreviation that names the application file.
extern FormString Abbreviation;
// "-TRB.APP", length-prefixed.
extern const uint8_t AppFileSuffix[9];

// One question: positions are (column, row), counted from 1.
struct Question {
  const uint8_t* Prompt;  // length-prefixed
  uint8_t PromptColumn;
  uint8_t PromptRow;
  // A prompt that fills its row goes on with this text on the next row,
  // from the prompt's column; nullptr for the others.
  const uint8_t* Continuation;
  uint8_t InputColumn;
  uint8_t InputRow;
  int16_t MaxLength;
  uint8_t* Slot;  // the length-prefixed string that receives the answer
};

// The last page's line that names the file and where to send it: the
// abbreviation, the suffix and SubmissionAddress, on row 13.
constexpr uint8_t kSendRow = 13;
constexpr uint8_t kAbbreviationColumn = 11;
constexpr uint8_t kSuffixColumn = 13;
constexpr uint8_t kAddressColumn = 40;

constexpr uint8_t kQuestionCount = 14;
extern const Question QuestionTable[kQuestionCount];

// Fade out, copy the 4000-byte text screen image to the text buffer while the
// palette is black, fade in.
void ShowScreen(const uint8_t* image);
// Lights the prompt up in white on grey and reads the answer in blue.
void AskQuestion(const Question& question);
// The program: runs the whole form and ends with exit code 0.
void FormDriver();
