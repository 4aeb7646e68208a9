// dos_fast_expected: the trace of tests/dos/fast_trace.h from the portable
// core on the simulated PC, one line per printed frame. The DOS test
// compares it with what FASTTEST.EXE HASH prints from the hand-written
// loops in DOSBox.
#include <cstdio>

#include "advert/intro/intro.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "tests/dos/fast_trace.h"

int main() {
  sim::Reset();
  const uint8_t* window = VideoFramebuffer() + 320 * kWindowFirstRow;
  TraceState state;
  for (uint32_t frame = 1; frame <= kTraceFrames; ++frame) {
    if (TraceFrame(state, frame, window, SeedSmoke, DiffuseSmoke, CompositeFrame)) {
      std::printf("frame %u seed %u smoke %u window %u brightness %u\n", frame, RandomSeed,
                  state.smoke, state.window, TextBrightness);
    }
  }
  return 0;
}
