// Program termination (DOS INT 21h AH=4Ch).
#pragma once

#include <cstdint>

[[noreturn]] void ProgramExit(uint8_t code);

// What the run-time error report says before the error's number.
constexpr char kRunTimeErrorText[] = "Runtime error ";

// The run-time error report: one line naming the error number, then exit
// with that number as the return code. An unfinished output file is removed.
[[noreturn]] void RunTimeError(uint16_t error);
