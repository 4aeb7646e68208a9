#include "platform/web/backend.h"

#include <emscripten.h>

#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/pc/cp437.h"
#include "platform/pc/text_render.h"

// ---- The page's side -------------------------------------------------------

// The page's clock in chip samples: what the audio device has taken, or
// the page's own time.
EM_JS(double, web_clock_samples, (), { return Module.clockSamples ? Module.clockSamples() : 0; });
// A chunk of chip samples for the audio device.
EM_JS(void, web_post_audio, (const int16_t* samples, uint32_t count), {
  if (Module.onAudio) Module.onAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});
EM_JS(void, web_program_ended, (int code, const char* message), {
  if (Module.onProgramEnd) Module.onProgramEnd(code, message ? UTF8ToString(message) : null);
});
// The program's call stays suspended: its stack is simply never resumed.
EM_ASYNC_JS(void, web_suspend_forever, (), { await new Promise(function(){}); });

namespace web {
namespace {

constexpr uint32_t kChunkSamples = 4096;
constexpr int kRingFrames = 16;
constexpr uint8_t kGraphicsMode = 0x13;
constexpr int kMaxTextRows = 50;  // the 8-line font in 400 scan lines
constexpr int kCellBytes = 2;     // character, attribute
// Chip samples per displayed frame, for the page's clock: 49,715.9 / 70.086.
constexpr double kSamplesPerFrame =
    static_cast<double>(pc::kOplClockHz) / pc::kOplClocksPerSample / pc::kFramesPerSecond;

struct Frame {
  uint64_t serial;  // 0: empty
  uint64_t sample;  // chip sample at which it is shown
  uint64_t retrace;
  uint8_t mode;
  uint8_t rows;
  uint8_t cursor_row, cursor_column, cursor_start, cursor_end;
  uint8_t dac[768];
  uint8_t memory[pc::kGraphicsWidth * pc::kGraphicsHeight];  // framebuffer, or text cells
};

class WebBackend final : public pc::Backend {
 public:
  pc::Time Now() override { return now_; }
  void WaitUntil(pc::Time t) override;
  void RetraceStarted(pc::Time t) override;
  uint16_t ShowText() override;
  void PollKeys() override;
  void WaitForKey() override;
  void OplWrite(const pc::OplPorts::Write& write, pc::Time at) override;
  [[noreturn]] void ExitProgram(uint8_t code) override { End(code, nullptr); }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    End(static_cast<uint8_t>(error), pc::RunTimeErrorLine(error).c_str());
  }

  void Pace(pc::Time t);
  void AdvanceTo(pc::Time t);
  void FlushAudio();
  void GenerateToNow() { GenerateTo(pc::OplSampleAt(now_)); }
  void StoreFrame(pc::Time t);
  [[noreturn]] void End(uint8_t code, const char* message);

  Pacing pacing = Pacing::kRealTime;
  uint32_t lead_samples = 0;

 private:
  void GenerateTo(uint64_t sample);
  void SendChunk();

  pc::Time now_ = 0;
};

pc::Machine g_machine;
WebBackend g_backend;
RetraceHook g_retrace_hook = nullptr;
EndHook g_end_hook = nullptr;

opl2::Chip g_chip;
uint64_t g_chip_samples = 0;  // samples generated so far
int16_t g_chunk[kChunkSamples];
uint32_t g_chunk_fill = 0;
// Keys from the page wait here while the BIOS buffer is full, as typed-ahead
// input waits in the browser's event queue.
std::deque<pc::Key> g_typed;
int16_t* g_capture = nullptr;
uint32_t g_capture_size = 0;

Frame g_ring[kRingFrames];
uint64_t g_serial = 0;
uint64_t g_shown_serial = 0;
uint64_t g_shown_blink = ~uint64_t{0};
uint32_t g_rgba[pc::kTextPixelWidth * kMaxTextRows * pc::kGlyphHeight];
int g_width = 0, g_height = 0;

// ---- Time ------------------------------------------------------------------

void WebBackend::Pace(pc::Time t) {
  if (pacing == Pacing::kVirtual) {
    // Lets the page breathe now and then.
    static uint32_t calls = 0;
    if ((++calls & 0x3FF) == 0) emscripten_sleep(0);
    return;
  }
  const double needed = static_cast<double>(pc::OplSampleAt(t));
  for (;;) {
    const double clock = web_clock_samples();
    if (needed <= clock + lead_samples) return;
    FlushAudio();
    const double wait_ms = (needed - clock - lead_samples) * 1000 / pc::kOplRateHz;
    emscripten_sleep(wait_ms < 1 ? 1 : wait_ms > 50 ? 50 : static_cast<unsigned>(wait_ms));
  }
}

// Runs machine time up to `t`, with the timer's ticks at their times.
void WebBackend::AdvanceTo(pc::Time t) {
  pc::AdvanceVirtualTime(g_machine, &now_, t, nullptr);
}

void WebBackend::WaitUntil(pc::Time t) {
  Pace(t);
  AdvanceTo(t);
}

void MoveTypedKeys() {
  while (!g_typed.empty() && !g_machine.keyboard.Full()) {
    g_machine.keyboard.Push(g_typed.front());
    g_typed.pop_front();
  }
}

void WebBackend::PollKeys() {
  MoveTypedKeys();
}

void WebBackend::WaitForKey() {
  MoveTypedKeys();
  if (g_machine.keyboard.Waiting()) return;
  // In virtual time no key can come: the run is over.
  if (pacing == Pacing::kVirtual) End(0, "out of keys");
  // Keys come from the page's events while the program sleeps; time runs
  // on meanwhile.
  FlushAudio();
  emscripten_sleep(10);
  AdvanceTo(static_cast<pc::Time>(web_clock_samples() *
                                  (static_cast<double>(pc::kUnitsPerSecond) / pc::kOplRateHz)));
  MoveTypedKeys();
  StoreFrame(now_);
}

// ---- Presentation ----------------------------------------------------------

void WebBackend::StoreFrame(pc::Time t) {
  const pc::Video& video = g_machine.video;
  Frame& f = g_ring[++g_serial % kRingFrames];
  f.serial = g_serial;
  f.sample = pc::OplSampleAt(t);
  f.retrace = pc::RetracesBy(t);
  f.mode = video.mode;
  f.rows = video.rows < kMaxTextRows ? video.rows : kMaxTextRows;
  f.cursor_row = video.cursor_row;
  f.cursor_column = video.cursor_column;
  f.cursor_start = video.cursor_start;
  f.cursor_end = video.cursor_end;
  std::memcpy(f.dac, g_machine.dac.Entries(), sizeof f.dac);
  if (f.mode == kGraphicsMode) {
    std::memcpy(f.memory, video.framebuffer, sizeof f.memory);
  } else {
    std::memcpy(f.memory, video.text, pc::kTextColumns * kCellBytes * f.rows);
  }
}

void WebBackend::RetraceStarted(pc::Time t) {
  StoreFrame(t);
  if (g_retrace_hook) g_retrace_hook(pc::RetracesBy(t));
  if (pacing == Pacing::kRealTime) FlushAudio();
}

uint16_t WebBackend::ShowText() {
  StoreFrame(now_);
  return 0;
}

// The canvas takes bytes red, green, blue, alpha: 0xAABBGGRR words.
void ToCanvasOrder(int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const uint32_t rgb = g_rgba[i];
    g_rgba[i] = 0xFF000000u | (rgb & 0x0000FF00u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFFu) << 16;
  }
}

void Render(const Frame& f, uint64_t retrace) {
  if (f.mode == kGraphicsMode) {
    g_width = pc::kGraphicsWidth;
    g_height = pc::kGraphicsHeight;
    pc::DrawGraphicsScreen(f.memory, f.dac, g_rgba);
  } else {
    static pc::Video video;
    std::memcpy(video.text, f.memory, pc::kTextColumns * kCellBytes * f.rows);
    video.rows = f.rows;
    video.cursor_row = f.cursor_row;
    video.cursor_column = f.cursor_column;
    video.cursor_start = f.cursor_start;
    video.cursor_end = f.cursor_end;
    g_width = pc::kTextPixelWidth;
    g_height = f.rows * pc::kGlyphHeight;
    pc::DrawTextScreen(video, f.dac, f.rows, retrace, g_rgba);
  }
  ToCanvasOrder(g_width * g_height);
}

// ---- Sound -----------------------------------------------------------------

void WebBackend::SendChunk() {
  if (g_chunk_fill == 0) return;
  if (pacing == Pacing::kRealTime) web_post_audio(g_chunk, g_chunk_fill);
  g_chunk_fill = 0;
}

// Runs the chip up to (not including) output sample `sample`.
void WebBackend::GenerateTo(uint64_t sample) {
  while (g_chip_samples < sample) {
    const bool capturing = g_chip_samples < g_capture_size;
    // In virtual time only a capture needs the samples.
    if (pacing == Pacing::kVirtual && !capturing) {
      g_chip_samples = sample;
      return;
    }
    uint64_t n = sample - g_chip_samples;
    if (n > kChunkSamples - g_chunk_fill) n = kChunkSamples - g_chunk_fill;
    if (capturing && n > g_capture_size - g_chip_samples) n = g_capture_size - g_chip_samples;
    int16_t* out = g_chunk + g_chunk_fill;
    g_chip.Generate(out, static_cast<size_t>(n));
    if (capturing) std::memcpy(g_capture + g_chip_samples, out, n * sizeof(int16_t));
    g_chip_samples += n;
    g_chunk_fill += static_cast<uint32_t>(n);
    if (g_chunk_fill == kChunkSamples) SendChunk();
  }
}

// The chip takes the value at its bus time (the machine's OPL2 bus clock).
void WebBackend::OplWrite(const pc::OplPorts::Write& write, pc::Time at) {
  GenerateTo(pc::OplSampleAt(at));
  g_chip.Write(write.reg, write.value);
}

void WebBackend::FlushAudio() {
  GenerateTo(pc::OplSampleAt(now_));
  SendChunk();
}

// ---- Program end -----------------------------------------------------------

// Back at the DOS prompt: COMMAND.COM starts a new line unless the cursor
// is at its start, and prints "C:\>".
void ShowPrompt() {
  pc::Video& v = g_machine.video;
  if (v.mode == kGraphicsMode) return;
  uint8_t row = v.cursor_row, column = v.cursor_column;
  if (column != 0) {
    column = 0;
    if (row + 1 < v.rows) ++row;
  }
  for (const char c : {'C', ':', '\\', '>'}) {
    uint8_t* cell = v.text + (row * pc::kTextColumns + column++) * kCellBytes;
    cell[0] = static_cast<uint8_t>(c);
    cell[1] = 0x07;
  }
  v.cursor_row = row;
  v.cursor_column = column;
}

void WebBackend::End(uint8_t code, const char* message) {
  if (g_end_hook) g_end_hook(code);
  FlushAudio();
  ShowPrompt();
  StoreFrame(now_);
  web_program_ended(code, message);
  for (;;) web_suspend_forever();
}

}  // namespace

void StartMachine() {
  pc::Attach(&g_machine, &g_backend);
}
pc::Machine& Pc() {
  return g_machine;
}

void SetPacing(Pacing pacing, uint32_t lead_samples) {
  g_backend.pacing = pacing;
  g_backend.lead_samples = lead_samples;
}

const opl2::Chip& ChipNow() {
  g_backend.GenerateToNow();
  return g_chip;
}

void Present() {
  g_backend.StoreFrame(0);
}

const uint32_t* RenderLatest(int* width, int* height) {
  const Frame& f = g_ring[g_serial % kRingFrames];
  Render(f, f.retrace);
  g_shown_serial = 0;
  *width = g_width;
  *height = g_height;
  return g_rgba;
}

void SetRetraceHook(RetraceHook hook) {
  g_retrace_hook = hook;
}
void SetEndHook(EndHook hook) {
  g_end_hook = hook;
}

void CaptureAudio(int16_t* buffer, uint32_t samples) {
  g_capture = buffer;
  g_capture_size = samples;
}
uint32_t CapturedSamples() {
  return g_chip_samples < g_capture_size ? static_cast<uint32_t>(g_chip_samples) : g_capture_size;
}

}  // namespace web

// ---- Exports for the page --------------------------------------------------

extern "C" {

// The newest frame that the page's clock (`clock`, in chip samples) has
// reached, as RGBA pixels; 0 when nothing new is to be shown. `retrace`
// drives the text mode's blink (the page's frame count).
EMSCRIPTEN_KEEPALIVE const uint32_t* web_show(double clock, double retrace) {
  const web::Frame* best = nullptr;
  for (const web::Frame& f : web::g_ring) {
    if (f.serial != 0 && static_cast<double>(f.sample) <= clock &&
        (!best || f.serial > best->serial)) {
      best = &f;
    }
  }
  if (!best) return nullptr;
  const uint64_t blink = retrace >= 0 ? static_cast<uint64_t>(retrace) : best->retrace;
  // Text is drawn again whenever a blink phase may have changed.
  const uint64_t phase =
      best->mode == web::kGraphicsMode ? 0 : blink / (pc::kCursorBlinkFrames / 2);
  if (best->serial == web::g_shown_serial && phase == web::g_shown_blink) return nullptr;
  web::g_shown_serial = best->serial;
  web::g_shown_blink = phase;
  web::Render(*best, blink);
  return web::g_rgba;
}
EMSCRIPTEN_KEEPALIVE int web_width() {
  return web::g_width;
}
EMSCRIPTEN_KEEPALIVE int web_height() {
  return web::g_height;
}
// A key from the page's input: its ASCII code (0 for an extended key) and
// scan code.
EMSCRIPTEN_KEEPALIVE void web_key(int ascii, int scan) {
  web::g_typed.push_back(pc::Key{static_cast<uint8_t>(ascii), static_cast<uint8_t>(scan)});
}
// A typed character (a Unicode code point) as the PC's keyboard gives it:
// its code page 437 code; nothing for a character the PC cannot type.
EMSCRIPTEN_KEEPALIVE void web_key_char(int code_point) {
  const int code = pc::Cp437FromUnicode(static_cast<uint32_t>(code_point));
  if (code > 0) web::g_typed.push_back(pc::Key{static_cast<uint8_t>(code), 0});
}
// The Unicode character that a code page 437 code shows (file names).
EMSCRIPTEN_KEEPALIVE int web_cp437_to_unicode(int code) {
  return static_cast<int>(pc::Cp437ToUnicode(static_cast<uint8_t>(code)));
}
// Chip samples per displayed frame (the page's blink clock).
EMSCRIPTEN_KEEPALIVE double web_samples_per_frame() {
  return web::kSamplesPerFrame;
}
// Retrace starts that machine time has passed (the program's frame clock).
EMSCRIPTEN_KEEPALIVE double web_retraces() {
  return static_cast<double>(pc::RetracesBy(web::g_backend.Now()));
}
EMSCRIPTEN_KEEPALIVE double web_chip_samples() {
  return static_cast<double>(web::g_chip_samples);
}

}  // extern "C"
