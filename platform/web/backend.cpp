// The browser backend (platform/web/backend.h): machine time paced by the
// page's clock, keys from the page, and the program's end at a DOS prompt.
// Its frames, sound and exports are in frames.cpp, audio.cpp and
// exports.cpp (parts.h).
#include "platform/web/backend.h"

#include <emscripten.h>

#include "platform/pc/text_render.h"
#include "platform/web/parts.h"

// ---- The page's side -------------------------------------------------------

// The page's clock in chip samples: what the audio device has taken, or
// the page's own time.
EM_JS(double, web_clock_samples, (), { return Module.clockSamples ? Module.clockSamples() : 0; });
EM_JS(void, web_program_ended, (int code, const char* message), {
  if (Module.onProgramEnd) Module.onProgramEnd(code, message ? UTF8ToString(message) : null);
});
// The program's call stays suspended: its stack is simply never resumed.
EM_ASYNC_JS(void, web_suspend_forever, (), { await new Promise(function(){}); });

namespace web {
namespace {

class WebBackend final : public pc::Backend {
 public:
  pc::Time Now() override { return now_; }
  void WaitUntil(pc::Time t) override;
  void RetraceStarted(pc::Time t) override;
  uint16_t ShowText() override;
  void PollKeys() override;
  void WaitForKey() override;
  [[noreturn]] void ExitProgram(uint8_t code) override { End(code, nullptr); }
  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    End(static_cast<uint8_t>(error), pc::RunTimeErrorLine(error).c_str());
  }

  void Pace(pc::Time t);
  void AdvanceTo(pc::Time t);
  [[noreturn]] void End(uint8_t code, const char* message);

  uint32_t lead_samples = 0;

 private:
  pc::Time now_ = 0;
};

WebBackend g_backend;
RetraceHook g_retrace_hook = nullptr;
EndHook g_end_hook = nullptr;

// ---- Time ------------------------------------------------------------------

void WebBackend::Pace(pc::Time t) {
  if (g_pacing == Pacing::kVirtual) {
    // Lets the page breathe now and then.
    static uint32_t calls = 0;
    if ((++calls & 0x3FF) == 0) emscripten_sleep(0);
    return;
  }
  const double needed = static_cast<double>(pc::OplSampleAt(t));
  for (;;) {
    const double clock = web_clock_samples();
    if (needed <= clock + lead_samples) return;
    FlushAudio(now_);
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
  if (g_pacing == Pacing::kVirtual) FlushAudio(now_);
}

// ---- Presentation ----------------------------------------------------------

void WebBackend::RetraceStarted(pc::Time t) {
  StoreFrame(t);
  if (g_retrace_hook) g_retrace_hook(pc::RetracesBy(t));
  FlushAudio(now_);
}

uint16_t WebBackend::ShowText() {
  StoreFrame(now_);
  return 0;
}

// ---- Keys ------------------------------------------------------------------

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
  if (g_pacing == Pacing::kVirtual) End(0, "out of keys");
  // Keys come from the page's events while the program sleeps; time runs
  // on meanwhile.
  FlushAudio(now_);
  emscripten_sleep(10);
  AdvanceTo(static_cast<pc::Time>(web_clock_samples() *
                                  (static_cast<double>(pc::kUnitsPerSecond) / pc::kOplRateHz)));
  MoveTypedKeys();
  StoreFrame(now_);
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
  FlushAudio(now_);
  ShowPrompt();
  StoreFrame(now_);
  web_program_ended(code, message);
  for (;;) web_suspend_forever();
}

}  // namespace

pc::Machine g_machine;
Pacing g_pacing = Pacing::kRealTime;
std::deque<pc::Key> g_typed;

pc::Time MachineNow() {
  return g_backend.Now();
}

void StartMachine() {
  pc::Attach(&g_machine, &g_backend);
}
pc::Machine& Pc() {
  return g_machine;
}

void SetPacing(Pacing pacing, uint32_t lead_samples) {
  g_pacing = pacing;
  g_backend.lead_samples = lead_samples;
  ListenForPacing();
}

void SetRetraceHook(RetraceHook hook) {
  g_retrace_hook = hook;
}
void SetEndHook(EndHook hook) {
  g_end_hook = hook;
}

}  // namespace web
