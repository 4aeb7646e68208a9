// The trace that FASTTEST.EXE HASH prints from the DOS build's pieces and
// dos_fast_expected from the portable core's: every frame of the intro
// (seed while `frame` is at most kTraceSeededFrames, smoke, text, compositor)
// folds the smoke field and the window into running hashes (FNV-1a over
// 32-bit words); every 128th frame and the last print them with RandomSeed
// and TextBrightness. Equal traces mean equal bytes in every frame, with
// near certainty.
#pragma once

#include <cstdint>

#include "advert/intro/intro.h"

// The generator's whole cycle (2,048 x 1,760 steps is 55 x 65,536), then
// the frames after a key, which no longer seed.
constexpr uint32_t kTraceSeededFrames = 2048;
constexpr uint32_t kTraceFrames = kTraceSeededFrames + 50;
constexpr uint32_t kTraceWindowBytes = 320 * kWindowRows;

struct TraceState {
  uint32_t smoke = 2166136261u;
  uint32_t window = 2166136261u;
};

inline uint32_t HashWords(uint32_t h, const uint8_t* data, uint32_t bytes) {
  for (uint32_t i = 0; i < bytes; i += 4) {
    uint32_t w;
    __builtin_memcpy(&w, data + i, 4);
    h = (h ^ w) * 16777619u;
  }
  return h;
}

// Runs frame `frame` with the given pieces and folds it into `state`; true
// when the frame is one to print.
inline bool TraceFrame(TraceState& state, uint32_t frame, const uint8_t* window, void (*seed)(),
                       void (*diffuse)(), void (*composite)()) {
  if (frame <= kTraceSeededFrames) seed();
  diffuse();
  TextStep();
  composite();
  state.smoke = HashWords(state.smoke, SmokeField, kSmokeFieldBytes);
  state.window = HashWords(state.window, window, kTraceWindowBytes);
  return frame % 128 == 0 || frame == kTraceFrames;
}
