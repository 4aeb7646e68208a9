// appform on Linux: the form in a terminal window.
//
//   appform [--help] [--version]
//
// The form itself takes no arguments; the command line only answers --help
// and --version, and refuses anything else before the terminal is touched.

#include <cstdio>
#include <string>

#include "appform/form_driver.h"
#include "platform/term/terminal.h"
#include "support/cli.h"

namespace {

constexpr const char* kDescription =
    "The TRB membership application form, in this terminal (at least 80x25).\n"
    "It shows a title page and asks up to 14 questions on three pages, then\n"
    "writes the answers to the application file XX-TRB.APP in the current\n"
    "folder, XX being the two-letter abbreviation asked last.\n"
    "\n"
    "Keys: any key leaves the title page. Type each answer; Backspace corrects.\n"
    "Enter, Esc or Tab end the field and keep what was typed; there is no way\n"
    "back to an earlier field. A cursor key, Home, End, Insert, Delete, Page\n"
    "Up/Down or a function key also ends the field, and its PC scan code then\n"
    "arrives as a typed character in the next field: the up arrow types H,\n"
    "down P, left K, right M, Home G, Delete S, F1 a semicolon (Shift-Tab ends\n"
    "the next field too). Pressed at the title page, such a key types its\n"
    "letter into the first field; pressed in the last field, it also ends the\n"
    "form at once. After the abbreviation the page shows the file name and\n"
    "where to send it; any key then ends the form. Ctrl-C quits at any time.\n"
    "Stopped from the shell (SIGTSTP), the form gives the terminal back and\n"
    "redraws it when continued; SIGQUIT, SIGTERM and SIGHUP end it by the\n"
    "signal, the terminal given back.\n"
    "\n"
    "The file is written only after that last key: XX-TRB.APP, 42 lines in\n"
    "code page 437 with CR LF line ends (iconv -f cp437 -t utf-8 XX-TRB.APP\n"
    "shows it). A file of that name is replaced only then; a run that is\n"
    "quit or fails leaves it as it was.\n";

constexpr const char* kExitCodes =
    "Exit codes: 0 the file is written; 1 not a terminal of at least 80x25\n"
    "(nothing shown or written); 2 usage error; otherwise the error number of\n"
    "a failed write, reported as one line \"Runtime error N\" (101: the disk\n"
    "is full).";

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(kDescription, "appform");
  support::AddVersion(app, "appform");
  app.footer(kExitCodes);
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "appform"); exit_code >= 0) {
    return exit_code;
  }

  term::Start();
  FormDriver();
  return 0;  // not reached: the form ends the program itself
}
