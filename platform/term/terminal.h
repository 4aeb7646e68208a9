// The PC text screen, keyboard and program end on a Linux terminal: the
// platform services of a text-mode program.
//
// The terminal shows the emulated 80x25 colour text screen; the VGA colour
// table and the retrace signal (70.086 Hz, in real time) are emulated, so a
// palette fade is redrawn step by step at the display's pace. Keys typed in
// raw mode reach the program as the PC's key codes.
#pragma once

#include <cstdint>

namespace term {

// Checks that standard input and output are a terminal of at least 80x25,
// and takes it over (platform/host/terminal_session.h): raw mode, the
// alternate screen, given back on SIGINT, SIGTERM, SIGHUP and SIGQUIT (the
// program then ends by the signal) and around a stop (SIGTSTP; taken again
// and redrawn on SIGCONT). On a bad terminal it prints why (a line that
// starts with `program`, as its run-time errors do) and ends the program
// with exit code 1 before anything is shown or written.
void Start(const char* program);

}  // namespace term
