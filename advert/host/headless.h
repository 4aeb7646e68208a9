// The intro on the simulated PC, in virtual time, without a display
// (advert --headless; the command line is in command_line.h).
//
//   frames      ends the loop after loop frame N (if no key ended it first),
//               through the normal fade and end screen.
//   key_frame   a key becomes waiting when loop frame K begins: at the
//               retrace that ends frame K - 1 (retrace 221 + K). Frame
//               K - 1's exit logic runs right after that retrace, so when
//               K - 1 is a query frame (6, 11, 16, ...) its query already
//               sees the key.
//   snaps       loop frames; each is written after its compositing as
//               OUT_DIR/frame-NNNNN.png, 8-bit indexed, with the palette as
//               it stood (6-bit DAC values scaled by v * 255 / 63, rounded):
//               320 x 200, or 640 x 480 with snap_4x3 (aspect.h).
//   end_screen  the final 80 x 28 text buffer, 4,480 bytes of character and
//               attribute.
//
// Every file appears, complete, only when the run has ended and all of them
// are complete; on a failure no file is changed.
#pragma once

#include <set>
#include <string>
#include <vector>

struct HeadlessOptions {
  long frames = -1;     // loop frame limit; -1: none
  long key_frame = -1;  // key waiting from the start of this loop frame; -1: none
  std::set<long> snaps;
  std::string out_dir;
  bool snap_4x3 = false;
  std::string end_screen;
  std::vector<std::string> inputs;  // files the run's content came from; no output replaces one
};

// Returns the process exit code (command_line.h's Exit): 69 when a key ended
// the frame loop, 0 when the frame limit did, 1 when an output could not be
// written, 3 when a listed snapshot frame was never reached.
int RunHeadless(const HeadlessOptions& options);
