// A scripted run of the intro, on any backend built on the PC machine (the
// simulated PC, the browser): which loop frame each retrace ends, a key
// that becomes waiting as loop frame K begins, and a frame limit after
// which the intro shuts down as a key would have made it. The end of the
// loop is the driver's own: FrameLoopPass returning false, or the limit.
//
// Used by advert --headless (and makeadvert preview --headless), the web
// page's test mode and the benchmarks.
#pragma once

#include <cstdint>

namespace pc {
class Machine;
}

namespace script {

struct Script {
  long key_frame = 0;    // > 0: the space key becomes waiting as loop frame K begins
  long frame_limit = 0;  // > 0: the loop is left after loop frame N
};

// Sets up a run on `machine` (whose keyboard gets the key). The intro's
// state is the caller's to reset (IntroResetState).
void Start(const Script& script, pc::Machine* machine);

// The intro under the script, as a program's entry: IntroDriver's parts,
// the loop left at the frame limit. Ends, as IntroDriver does, in
// ProgramExit.
[[noreturn]] void RunIntro();

// For the backend's retrace hook, at every retrace start: puts the key in
// when it is due. Returns the loop frame whose WaitRetrace meets this
// retrace (the frame is finished on the screen), or 0 for a retrace of the
// opening or the shut-down. Loop frame N ends at retrace
// kOpeningRetraces + N.
long AtRetrace(uint64_t retrace);

// The loop has been left (the shut-down runs); set before the fade's first
// retrace.
bool LoopOver();
// The frame limit, not a key, ended the loop.
bool LimitReached();
// Loop frames run so far.
long FramesDone();

}  // namespace script
