// Runs the intro as a parsed command line asks: headless, captured or in a
// window with its music. advert and makeadvert preview both start it here.
#pragma once

#include "advert/host/command_line.h"

struct LaunchText {
  const char* title;            // the window's title
  const char* no_display_hint;  // printed when no window can be opened
};

// Returns the exit code (the window's run ends the process itself).
int LaunchIntro(const CommandLine& line, const LaunchText& text);
