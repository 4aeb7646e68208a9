// FASTTEST.EXE [N]: the hand-written SeedSmoke, DiffuseSmoke and
// CompositeFrame against the portable core's, on the target. From the same
// start state, frames of the intro (seed, smoke, text, compositor) run with
// each; the smoke field, RandomSeed, the window and TextBrightness must agree
// byte for byte after every piece of every frame. N frames are seeded (250
// unless given), then 50 are not, as after a key, while the smoke fades.
// Prints PASS or FAIL lines; exits with the number of failures.
//
// FASTTEST.EXE HASH: the hand-written pieces alone over the generator's
// whole cycle, printing the trace of fast_trace.h, which the host's
// dos_fast_expected prints from the portable core (the core on the target
// would take some 50 s of DOSBox per 1,000 frames).
#include <cstdint>

#include "advert/intro/intro.h"
#include "platform/dos/dos.h"
#include "tests/dos/print.h"
#include "advert/dos/fast.h"
#include "platform/program.h"
#include "platform/video.h"
#include "tests/dos/fast_trace.h"

namespace {

constexpr uint32_t kWindowBytes = 320 * kWindowRows;
constexpr uint32_t kFadeFrames = 50;

// The state before a piece, and the core's result, for one piece at a time.
uint8_t g_before[kSmokeFieldBytes];
uint8_t g_core[kSmokeFieldBytes];

const uint8_t* CommandTail() {
  return Linear<const uint8_t>(static_cast<uint32_t>(dos_psp_segment) * 16 + 0x80);
}

uint32_t FramesFromCommandTail() {
  const uint8_t* tail = CommandTail();
  uint32_t value = 0;
  for (uint8_t i = 1; i <= tail[0]; ++i) {
    if (tail[i] >= '0' && tail[i] <= '9') value = value * 10 + (tail[i] - '0');
  }
  return value == 0 ? 250 : value;
}

bool HashRequested() {
  const uint8_t* tail = CommandTail();
  for (uint8_t i = 1; i + 3 <= tail[0]; ++i) {
    if (tail[i] == 'H' && tail[i + 1] == 'A' && tail[i + 2] == 'S' && tail[i + 3] == 'H')
      return true;
  }
  return false;
}

[[noreturn]] void PrintTrace(const uint8_t* window) {
  TraceState state;
  for (uint32_t frame = 1; frame <= kTraceFrames; ++frame) {
    if (TraceFrame(state, frame, window, DosFastSeedSmoke, DosFastDiffuseSmoke,
                   DosFastCompositeFrame)) {
      Print("frame ");
      PrintNumber(frame);
      Print(" seed ");
      PrintNumber(RandomSeed);
      Print(" smoke ");
      PrintNumber(state.smoke);
      Print(" window ");
      PrintNumber(state.window);
      Print(" brightness ");
      PrintNumber(TextBrightness);
      Print("\r\n");
    }
  }
  VideoSetMode(0x03);
  ProgramExit(0);
}

// Runs `core` and then `fast` on the same `bytes` at `data` (and the same
// `scalar`); true when both leave the same bytes and scalar.
template <typename Scalar>
bool SameResult(uint8_t* data, uint32_t bytes, Scalar& scalar, void (*core)(), void (*fast)()) {
  const Scalar scalar_before = scalar;
  __builtin_memcpy(g_before, data, bytes);
  core();
  const Scalar scalar_core = scalar;
  __builtin_memcpy(g_core, data, bytes);
  __builtin_memcpy(data, g_before, bytes);
  scalar = scalar_before;
  fast();
  return __builtin_memcmp(g_core, data, bytes) == 0 && scalar == scalar_core;
}

void Report(uint32_t failures, const char* what, uint32_t frames) {
  Print(failures == 0 ? "PASS " : "FAIL ");
  Print(what);
  Print(" equal in ");
  PrintNumber(frames);
  Print(" frames");
}

}  // namespace

void DosProgram() {
  const uint32_t seeded = FramesFromCommandTail();
  VideoSetMode(0x13);
  uint8_t* window = VideoFramebuffer() + 320 * kWindowFirstRow;
  if (HashRequested()) PrintTrace(window);
  uint32_t seed_failures = 0;
  uint32_t smoke_failures = 0;
  uint32_t window_failures = 0;
  uint32_t fading_frames = 0;
  for (uint32_t frame = 1; frame <= seeded + kFadeFrames; ++frame) {
    if (frame <= seeded &&
        !SameResult(SmokeField, kSmokeFieldBytes, RandomSeed, SeedSmoke, DosFastSeedSmoke)) {
      ++seed_failures;
    }
    if (!SameResult(SmokeField, kSmokeFieldBytes, RandomSeed, DiffuseSmoke, DosFastDiffuseSmoke)) {
      ++smoke_failures;
    }
    TextStep();
    if (PageFading) ++fading_frames;
    // Both compositors from the same framebuffer and text state.
    if (!SameResult(window, kWindowBytes, TextBrightness, CompositeFrame, DosFastCompositeFrame)) {
      ++window_failures;
    }
  }
  VideoSetMode(0x03);
  Report(seed_failures, "seeding", seeded);
  Print("\r\n");
  Report(smoke_failures, "smoke pass", seeded + kFadeFrames);
  Print(", the last ");
  PrintNumber(kFadeFrames);
  Print(" unseeded\r\n");
  Report(window_failures, "compositor", seeded + kFadeFrames);
  Print(", ");
  PrintNumber(fading_frames);
  Print(" of them fading\r\n");
  ProgramExit(
      static_cast<uint8_t>((seed_failures != 0) + (smoke_failures != 0) + (window_failures != 0)));
}
