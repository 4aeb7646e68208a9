// radplay on a web page: a module from the user, checked by the same
// checker as the command line, played live through the chip on the page's
// sound card and shown through radplay's model of what is playing; and its
// WAV and VGM files, rendered by radplay's own outputs with radplay's
// limits (in a worker of the page: player-render.js).
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "advert/assets/assets.h"
#include "advert/player/player.h"
#include "platform/interrupts.h"
#include "platform/port.h"
#include "platform/retrace.h"
#include "platform/web/backend.h"
#include "radplay/now_playing.h"
#include "radplay/play.h"
#include "content/rad/module_check.h"
#include "radplay/vgm_sink.h"
#include "radplay/wav_sink.h"

namespace {

// How far the PC may run ahead of the audio device (the music queued).
constexpr uint32_t kLeadSamples = 6000;  // 121 ms
constexpr int kRing = 32;

// The file from the user (one byte more than the largest module tells that
// it is too large), or the built-in song.
uint8_t g_file[rad::kMaxModuleBytes + 1];
const uint8_t* g_module = ModuleImage;
size_t g_module_size = ModuleImageSize;
std::string g_problem;
bool g_stop = false;

radplay::NowPlaying* g_song = nullptr;
uint64_t g_ticks = 0;

// What the page shows, per retrace the PC waits for, stamped with the chip
// sample at which it is heard.
struct View {
  double sample;
  radplay::Moment moment;
  uint8_t levels[radplay::kChannels];
};
View g_views[kRing];
uint64_t g_view_count = 0;
View g_shown;
double g_shown_numbers[5 + radplay::kChannels];
std::string g_text;

// The timer interrupt: one tick of the player, which the model follows.
void TimerTick() {
  PlayerTick();
  g_song->Tick(++g_ticks);
  PortOut(kPicCommandPort, kEndOfInterrupt);
}

void OnRetrace(uint64_t retrace) {
  View& v = g_views[g_view_count++ % kRing];
  v.sample = static_cast<double>(pc::OplSampleAt(pc::RetraceStart(retrace)));
  v.moment = g_song->Now();
  radplay::ChannelLevels(web::ChipNow(), v.levels);
}

EM_JS(void, web_render_progress, (double done), {
  if (Module.onProgress) Module.onProgress(done);
});

// Tells the page how far a render has come, as a fraction of its ticks.
class RenderProgress : public radplay::Sink {
 public:
  explicit RenderProgress(uint64_t ticks) : ticks_(ticks) {}
  void TickEnd(uint64_t tick) override {
    if (tick % 4096 == 0) web_render_progress(static_cast<double>(tick) / ticks_);
  }

 private:
  uint64_t ticks_;
};

}  // namespace

extern "C" {

// Where the page puts a file's first bytes (up to 65,537).
EMSCRIPTEN_KEEPALIVE uint8_t* player_buffer() {
  return g_file;
}
// Checks the `size` bytes in the buffer, the start of a file of
// `file_size` bytes; returns "" when they make a playable module (which is
// then the one played), else the checker's one-line reason.
EMSCRIPTEN_KEEPALIVE const char* player_check(int size, double file_size) {
  g_problem = rad::CheckModule(g_file, static_cast<size_t>(size), static_cast<uint64_t>(file_size));
  if (g_problem.empty()) {
    g_module = g_file;
    g_module_size = static_cast<size_t>(size);
  }
  return g_problem.c_str();
}

// Plays the module live until player_stop (an asynchronous call).
EMSCRIPTEN_KEEPALIVE void player_run() {
  web::StartMachine();
  web::SetPacing(web::Pacing::kRealTime, kLeadSamples);
  static radplay::NowPlaying song(g_module, g_module_size);
  g_song = &song;
  PlayerInit(g_module);
  web::SetRetraceHook(OnRetrace);
  InterruptsDisable();
  const FarPointer entry = InterruptEntry(TimerTick);
  InterruptVectorTable()[kTimerOffsetWord] = entry.Offset;
  InterruptVectorTable()[kTimerSegmentWord] = entry.Segment;
  InterruptsEnable();
  while (!g_stop) WaitRetrace();
}
// Ends player_run at its next retrace; the page's clock for this instance
// then no longer holds it back.
EMSCRIPTEN_KEEPALIVE void player_stop() {
  g_stop = true;
}

// The view of the newest retrace that the page's clock has reached: 14
// numbers (ticks, order, pattern, line, speed, nine levels 0..255), or 0.
EMSCRIPTEN_KEEPALIVE const double* player_view(double clock) {
  const View* best = nullptr;
  for (uint64_t i = g_view_count > kRing ? g_view_count - kRing : 0; i < g_view_count; ++i) {
    const View& v = g_views[i % kRing];
    if (v.sample <= clock) best = &v;
  }
  if (!best) return nullptr;
  g_shown = *best;
  const radplay::Moment& m = g_shown.moment;
  double* n = g_shown_numbers;
  n[0] = static_cast<double>(m.tick);
  n[1] = m.order;
  n[2] = m.pattern;
  n[3] = m.line;
  n[4] = m.speed;
  for (int ch = 0; ch < radplay::kChannels; ++ch) n[5 + ch] = g_shown.levels[ch];
  return n;
}
// The time played of the view last returned, "m:ss.s".
EMSCRIPTEN_KEEPALIVE const char* player_clock() {
  g_text = g_shown.moment.Clock();
  return g_text.c_str();
}

// A pattern's 64 lines as a tracker shows them (UTF-8, one line each:
// the line number and the nine cells).
EMSCRIPTEN_KEEPALIVE const char* player_pattern(int pattern) {
  radplay::PatternGrid grid;
  g_song->DecodePattern(static_cast<uint8_t>(pattern), &grid);
  g_text.clear();
  for (int line = 0; line < radplay::kPatternLines; ++line) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", line);
    g_text += number;
    for (const radplay::Cell& cell : grid.lines[line]) g_text += " " + radplay::CellText(cell);
    g_text += '\n';
  }
  return g_text.c_str();
}

// The module's description text (UTF-8 lines), empty when it has none.
EMSCRIPTEN_KEEPALIVE const char* player_description() {
  g_text.clear();
  for (const std::string& line : radplay::NowPlaying(g_module, g_module_size).Description()) {
    g_text += line + '\n';
  }
  return g_text.c_str();
}

// Renders one pass of the module as radplay --wav `name` (kind 0) or --vgm
// (1) does: refused, with radplay's message, when the pass is longer than
// the format holds; else written by radplay's own outputs, which hand the
// file to the page in chunks as they go. Returns "" once the file is
// complete, else the one-line reason.
EMSCRIPTEN_KEEPALIVE const char* player_render(int kind, const char* name) {
  const bool wav = kind == 0;
  const radplay::PlayOptions one_pass;
  const uint64_t ticks = radplay::Play(g_module, one_pass, {}).ticks;
  if (!(wav ? radplay::WavHoldsTicks(ticks) : radplay::VgmHoldsTicks(ticks))) {
    g_problem = radplay::RunTooLong(name, ticks, wav ? "WAV" : "VGM");
    return g_problem.c_str();
  }
  std::unique_ptr<radplay::Sink> sink =
      wav ? radplay::OpenWavSink(name, &g_problem) : radplay::OpenVgmSink(name, &g_problem);
  if (!sink) return g_problem.c_str();
  RenderProgress progress(ticks);
  if (!radplay::Play(g_module, one_pass, {sink.get(), &progress}).accepted) {
    g_problem = std::string(name) + ": the player rejected the module";
  } else if (sink->Finish(&g_problem) && sink->Commit(&g_problem)) {
    g_problem.clear();
  }
  return g_problem.c_str();
}

}  // extern "C"
