// advert's command line: which runtime runs the intro, and its options.
#pragma once

#include <string>

#include "advert/host/headless.h"
#include "advert/host/record.h"
#include "advert/intro/intro.h"
#include "support/cli.h"

// The exit codes.
enum class Exit : int {
  kDone = 0,  // the frame limit ended a headless run; a capture was written
  kNotWritten = support::kExitNotWritten,  // an output could not be written (no file is
                                           // changed), or no window
  kUsage = support::kExitUsage,            // the command line is wrong
  kSnapMissed = 3,                         // a listed snapshot frame was never reached
  kKey = kIntroExitCode,                   // a key ended the intro, as in DOS
};

enum class Runtime {
  kWindow,    // the intro in a window with its music
  kHeadless,  // on the simulated PC, no display
  kRecord,    // on the simulated PC, captured to files
  kAnsi,      // no run: the end screen written as an ANSI file (--ansi)
};

// The window's options (sdl::RuntimeOptions).
struct WindowOptions {
  bool fullscreen = false;
  int scale = 0;  // 0: fit the screen; N: N x 320 x 240
  int volume_percent = 100;
  bool muted = false;
};

struct CommandLine {
  Runtime runtime = Runtime::kWindow;
  WindowOptions window;
  HeadlessOptions headless;
  RecordOptions record;
  std::string ansi;  // --ansi FILE
};

// Parses the command line. Returns -1 when the program is to run, or the
// exit code once --help or --version has been printed (0) or a usage error
// reported as one line (2). `window_keys` is the help's paragraph on the
// window's keys, from the window runtime. `name` is the program's name in
// the help and the messages (makeadvert preview takes the same options).
int ParseCommandLine(int argc, char** argv, CommandLine* line, const char* window_keys = "",
                     const char* name = "advert");
