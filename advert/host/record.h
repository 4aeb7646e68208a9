// Capture of the intro to files, on the simulated PC in virtual time
// (advert --record DIR; the command line is in command_line.h):
//
// DIR/advert.gif (the display, one frame per retrace), DIR/advert.wav (the
// music, 16-bit mono at the chip's 49,716 Hz) covering the first `seconds`,
// and DIR/endscreen.png (the text screen the program leaves). A key is
// pressed at `key_at` (default: at `seconds`); the run goes on to the
// program's end for the end screen, past `seconds` if need be. `every` keeps
// every Nth frame (for small GIFs). The GIF and the end screen are
// stretched to 4:3, 640 x 480 (aspect.h), unless `raw_size`.
//
// The GIF and the WAV are written as the run goes, so memory does not grow
// with the length. The three files appear, complete, only at the end; on a
// failure no file is changed.
#pragma once

#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/sdl/audio.h"

struct RecordOptions {
  std::string dir;
  pc::Time seconds = 20 * pc::kUnitsPerSecond;
  pc::Time key_at = 0;
  bool have_key_at = false;
  int every = 1;
  bool raw_size = false;
  std::vector<std::string> inputs;  // files the run's content came from; no output replaces one
};

// `chip` renders the music; the run starts a fresh simulated PC. Returns the
// process exit code: 0, or 1 when a file could not be written.
int RunRecord(const RecordOptions& options, sdl::Chip* chip);
