// Figures of the WebAssembly build, measured in the browser (not part of
// the site): one intro loop frame, and the chip's real-time factor while it
// plays the built-in song.
#include <emscripten.h>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/player/player.h"
#include "platform/pc/clock.h"
#include "platform/web/backend.h"

namespace {

constexpr uint32_t kChipSeconds = 60;
int16_t g_samples[kChipSeconds * pc::kOplRateHzRounded];

}  // namespace

extern "C" {

// Microseconds per intro loop frame over `frames` frames, after 100 frames
// that bring the smoke and the text to a steady state.
EMSCRIPTEN_KEEPALIVE double bench_frame_us(int frames) {
  web::StartMachine();
  IntroResetState();
  for (int i = 0; i < 100; ++i) LoopFrameStep();
  const double start = emscripten_get_now();
  for (int i = 0; i < frames; ++i) LoopFrameStep();
  return (emscripten_get_now() - start) * 1000.0 / frames;
}

// The chip's output for the built-in song: seconds of sound per second of
// computing, over 60 s of the song in virtual time.
EMSCRIPTEN_KEEPALIVE double bench_chip_realtime_factor() {
  web::StartMachine();
  web::SetPacing(web::Pacing::kVirtual, 0);
  web::CaptureAudio(g_samples, kChipSeconds * pc::kOplRateHzRounded);
  PlayerInit(ModuleImage);
  TickHookInstall();
  const double start = emscripten_get_now();
  // A frame at a time, as the intro waits, so the capture pulls the chip's
  // samples as they are made.
  for (pc::Time t = 0; t < kChipSeconds * pc::kUnitsPerSecond; t += pc::kFramePeriod) {
    pc::Current().backend->WaitUntil(t + pc::kFramePeriod);
  }
  const double elapsed_s = (emscripten_get_now() - start) / 1000.0;
  return kChipSeconds / elapsed_s;
}

}  // extern "C"
