// advert on a web page: the page's start screen in the intro's own style,
// then the intro itself, in real time (paced by the audio device) or, in
// the page's test mode, in virtual time with snapshots of chosen loop frames,
// the end screen's cells and the first seconds of the chip's output.
#include <emscripten.h>

#include <cstring>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/script/script.h"
#include "platform/pc/clock.h"
#include "platform/video.h"
#include "platform/web/backend.h"

EM_JS(void, advert_snapshot, (int frame, const uint32_t* rgba, int width, int height), {
  const pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
  if (Module.onSnapshot) Module.onSnapshot(frame, pixels, width, height);
});
EM_JS(void, advert_end_screen, (const uint8_t* cells, int bytes), {
  if (Module.onEndScreen) Module.onEndScreen(HEAPU8.slice(cells, cells + bytes));
});
// A run that starts at a later page (the maker's preview): the page asked
// whether it still wants the run, and told the chip sample from which it
// goes on in real time.
EM_JS(void, advert_still_wanted, (), {
  if (Module.clockSamples) Module.clockSamples();
});
EM_JS(void, advert_real_time, (double sample), {
  if (Module.onRealTime) Module.onRealTime(sample);
});

namespace {

constexpr int kTextRows = 28;
// The music's first ten seconds from the first tick, and the time before it.
constexpr uint32_t kCaptureSamples = 11 * pc::kOplRateHzRounded;
constexpr int kMaxSnaps = 32;
// How far the PC may run ahead of the audio device: the music queued for
// it, which covers a main thread stalled (garbage collection, a busy tab)
// for up to about this long.
constexpr uint32_t kLeadSamples = 6000;  // 121 ms

int16_t g_audio[kCaptureSamples];
long g_snaps[kMaxSnaps];
int g_snap_count = 0;
double g_fade_sample = 0;  // chip sample of the fade's first frame
long g_jump_to = -1;       // the stream offset of the page a run starts at

// Text stream codes (advert/intro/text.cpp) that pages are counted by.
constexpr uint8_t kStreamEnd = 0;
constexpr uint8_t kPageEnd = 4;
constexpr uint8_t kMoveDown = 6;  // followed by the rows to move

// Where page `page` (from 0) begins in the text stream; -1 past the last.
long PageStart(int page) {
  long start = 0;
  for (long p = 0; p < static_cast<long>(sizeof TextStream); ++p) {
    const uint8_t c = TextStream[p];
    if (c == kStreamEnd) return page == 0 && p > start ? start : -1;
    if (c == kMoveDown) ++p;
    if (c != kPageEnd) continue;
    if (page-- == 0) return start;
    start = p + 1;
  }
  return -1;
}

void OnRetrace(uint64_t retrace) {
  // A run for a later page goes in virtual time up to that page: to the
  // frame whose next step clears the page before it.
  if (g_jump_to >= 0) {
    advert_still_wanted();
    if (TextPos == g_jump_to && PageFading && PageTimer <= 0) {
      g_jump_to = -1;
      web::SetPacing(web::Pacing::kRealTime, kLeadSamples);
      advert_real_time(static_cast<double>(pc::OplSampleAt(pc::RetraceStart(retrace))));
    }
  }
  const long frame = script::AtRetrace(retrace);
  if (script::LoopOver() && g_fade_sample == 0) {
    // The fade's first retrace.
    g_fade_sample = static_cast<double>(pc::OplSampleAt(pc::RetraceStart(retrace)));
  }
  if (frame == 0) return;
  for (int i = 0; i < g_snap_count; ++i) {
    if (g_snaps[i] != frame) continue;
    int width = 0, height = 0;
    const uint32_t* rgba = web::RenderLatest(&width, &height);
    advert_snapshot(static_cast<int>(frame), rgba, width, height);
  }
}

void OnEnd(uint8_t /*code*/) {
  advert_end_screen(VideoTextBuffer(), 80 * 2 * kTextRows);
}

void DrawLine(const char* text, uint16_t y) {
  uint16_t x = static_cast<uint16_t>((320 - 8 * std::strlen(text)) / 2);
  for (const char* c = text; *c; ++c) {
    x = *c == ' ' ? static_cast<uint16_t>(x + 8) : DrawGlyph(static_cast<uint8_t>(*c), x, y);
  }
}

}  // namespace

extern "C" {

// The start screen: the intro's finished opening, its smoke and its font,
// in the driver's palette.
EMSCRIPTEN_KEEPALIVE void advert_title() {
  web::StartMachine();
  VideoSetMode(kGraphicsMode);
  SendPalette();
  DrawOpeningEnd();
  for (int i = 0; i < 90; ++i) {
    SeedSmoke();
    DiffuseSmoke();
  }
  TextBrightness = kFinishedLevel;
  DrawLine("Click or press a key", 84);
  DrawLine("to start", 104);
  CompositeFrame();
  web::Present();
  IntroResetState();
}

// The intro's content block (advert/assets/assets.h), which a page may
// overwrite with a content file of the same layout before the start screen.
EMSCRIPTEN_KEEPALIVE uint8_t* advert_content() {
  return reinterpret_cast<uint8_t*>(&IntroAssets);
}
EMSCRIPTEN_KEEPALIVE int advert_content_size() {
  return static_cast<int>(sizeof IntroAssets);
}

// Test mode: loop frames to hand to the page as RGBA snapshots.
EMSCRIPTEN_KEEPALIVE void advert_add_snap(int frame) {
  if (g_snap_count < kMaxSnaps) g_snaps[g_snap_count++] = frame;
}

// Runs the intro to its end (an asynchronous call). In virtual time a key
// arrives at loop frame `key_frame` (if > 0); in real time from the page.
EMSCRIPTEN_KEEPALIVE void advert_run(int virtual_time, int key_frame) {
  web::SetPacing(virtual_time ? web::Pacing::kVirtual : web::Pacing::kRealTime, kLeadSamples);
  script::Start({key_frame, 0}, &web::Pc());
  web::SetRetraceHook(OnRetrace);
  web::SetEndHook(OnEnd);
  web::CaptureAudio(g_audio, kCaptureSamples);
  script::RunIntro();
}

// The number of text pages.
EMSCRIPTEN_KEEPALIVE int advert_pages() {
  int pages = 0;
  while (PageStart(pages) >= 0) ++pages;
  return pages;
}

// Runs the intro in real time as advert_run does, but from text page
// `page` (from 0): the frames before it go in virtual time, silent, and
// the page's onRealTime hears at which chip sample real time begins.
EMSCRIPTEN_KEEPALIVE void advert_run_from_page(int page) {
  g_jump_to = page > 0 ? PageStart(page) : -1;
  if (g_jump_to < 0) advert_real_time(0);
  advert_run(g_jump_to >= 0 ? 1 : 0, -1);
}

// The chip sample at which the fade's first frame is shown (0 before it).
EMSCRIPTEN_KEEPALIVE double advert_fade_sample() {
  return g_fade_sample;
}

EMSCRIPTEN_KEEPALIVE const int16_t* advert_audio() {
  return g_audio;
}
EMSCRIPTEN_KEEPALIVE int advert_audio_samples() {
  return static_cast<int>(web::CapturedSamples());
}

}  // extern "C"
