// The form engine: any form content (FormContent) run the way the kit's own
// form runs. The title page and a key; each question lit up in the prompt
// colour on its page and typed in the answer colour; a question asked only
// after a "Y" to the question it follows from; the medium's last page with
// the file's name, the address and the handle; the application file written
// after the last key. With the content's switches: a way back, a review
// page, answer bars drawn their full length, and checked answers.
#pragma once

#include <cstdint>

#include "appform/engine/form_content.h"
#include "appform/strings.h"

// The answers, one per question of FormContent, in its order.
extern FormString FormEngineAnswers[kFormQuestions];

// Puts the engine's state back to its start values (FormContent and
// FormRunMedium are left as they are).
void FormEngineResetState();
// True when FormContent holds a form the engine can run: its magic, its
// version and counts within the limits, every index in range.
bool FormContentUsable();
// The program: runs the form of FormContent and ends with exit code 0.
void FormEngine();
