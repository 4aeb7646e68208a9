// The SDL runtime as a backend of the PC machine.
//
// Threads:
// - the program's own code (the foreground) runs on a thread of its own and
//   owns the machine's display memory, colour table and keyboard buffer. It
//   paces itself on the retrace signal in real time and hands each finished
//   frame over at its retrace start;
// - the main thread owns the window: it shows the latest frame handed over
//   and collects key presses, so a slow display never holds the program
//   back (a frame it cannot show in time is skipped, as a monitor would
//   never skip one, but the program's count of frames keeps the VGA's
//   70.086 Hz);
// - timer interrupts run on the audio thread (or on a clock thread when
//   there is no sound device); the machine keeps them apart from the
//   foreground (see platform/pc/machine.h). The machine's chip is written
//   and pulled only under its chip lock (platform/pc/opl_device.h).
#include "platform/sdl/runtime.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/host/terminal_session.h"
#include "platform/pc/backend.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/program.h"
#include "platform/sdl/frame_times.h"
#include "platform/sdl/text_ansi.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"

namespace sdl {
namespace {

using Clock = std::chrono::steady_clock;

// The program's name for messages on the terminal (the title is the
// window's).
const char* ProgramName() {
  return program_invocation_short_name;
}

// A finished frame as the display shows it.
struct Frame {
  pc::Video video;
  pc::Dac dac;
  uint64_t number = 0;  // retraces since the start, for the blink phases
};

// Everything the runtime holds while a program runs.
struct Runtime final : pc::Backend {
  RuntimeOptions options;
  pc::Machine machine;  // the program thread's
  Window window;        // the main thread's
  TickSource ticks;
  FrameTimes frame_times;  // the main thread's
  // Machine time 0; retraces fall at whole frame periods after it.
  Clock::time_point origin = Clock::now();
  uint32_t frame_event = 0;  // SDL user events: a frame is waiting,
  uint32_t end_event = 0;    // the program has ended
  std::thread program;

  // Between the program thread and the main thread.
  std::mutex mutex;
  std::unique_ptr<Frame> frame = std::make_unique<Frame>();  // guarded by mutex
  bool frame_waiting = false;                                // guarded by mutex
  std::deque<pc::Key> typed;                                 // guarded by mutex
  bool ended = false;                                        // guarded by mutex
  int exit_code = 0;                                         // guarded by mutex
  std::string message;                                       // guarded by mutex

  Clock::time_point At(pc::Time t) const {
    return origin + std::chrono::nanoseconds(pc::TimeToNs(t));
  }

  // ---- The machine's backend, on the program thread ------------------------

  pc::Time Now() override {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - origin);
    return pc::NsToTime(static_cast<uint64_t>(since.count()));
  }

  void WaitUntil(pc::Time t) override {
    // One nanosecond past the deadline, so that the clock read on waking is
    // never short of `t`.
    std::this_thread::sleep_until(At(t) + std::chrono::nanoseconds(1));
  }

  void RetraceStarted(pc::Time t) override {
    std::lock_guard<std::mutex> lock(mutex);
    frame->video = machine.video;
    frame->dac = machine.dac;
    frame->number = pc::RetracesBy(t);
    if (!frame_waiting) {
      frame_waiting = true;
      Notify(frame_event);
    }
  }

  void PollKeys() override {
    std::lock_guard<std::mutex> lock(mutex);
    // Keys pressed while the BIOS buffer is full are dropped, as on the PC.
    while (!typed.empty()) {
      machine.keyboard.Push(typed.front());
      typed.pop_front();
    }
  }

  // A console program waiting for a key still shows its screen, frame by
  // frame.
  void WaitForKey() override {
    pc::Time next = pc::NextRetraceStart(Now());
    WaitUntil(next);
    RetraceStarted(next);
    PollKeys();
  }

  [[noreturn]] void ExitProgram(uint8_t code) override { End(code, ""); }

  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    End(error & 0xFF, pc::RunTimeErrorLine(error));
  }

  // Hands the end to the main thread, which closes everything and ends the
  // process; this thread waits for that.
  [[noreturn]] void End(int code, const std::string& why) {
    std::unique_lock<std::mutex> lock(mutex);
    ended = true;
    exit_code = code;
    message = why;
    Notify(end_event);
    std::condition_variable never;
    for (;;) never.wait(lock);
  }

  static void Notify(uint32_t type) {
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
  }

  // ---- The window, on the main thread ----------------------------------------

  // Shows frames and collects keys until the program ends.
  void Display() {
    auto shown = std::make_unique<Frame>();
    for (;;) {
      SDL_Event event;
      if (!SDL_WaitEvent(&event)) continue;
      if (event.type == frame_event) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          std::swap(frame, shown);
          frame_waiting = false;
        }
        window.Show(shown->video, shown->dac, shown->number);
        frame_times.Presented(pc::RetraceStart(shown->number), Now());
        if (window.OverlayOn()) window.SetOverlayText(FrameTimesText());
      } else if (event.type == end_event) {
        return;
      } else {
        pc::Key key;
        const WindowInput input = window.Handle(event, &key);
        switch (input) {
          case WindowInput::kKey: {
            std::lock_guard<std::mutex> lock(mutex);
            typed.push_back(key);
            break;
          }
          case WindowInput::kMute:
            if (options.muted) {
              window.Notice("no sound: started with --mute");
              break;
            }
            machine.opl_device.SetMuted(!machine.opl_device.Muted());
            ShowVolume();
            break;
          case WindowInput::kLouder:
          case WindowInput::kQuieter:
            machine.opl_device.StepVolume(input == WindowInput::kLouder ? 1 : -1);
            ShowVolume();
            break;
          case WindowInput::kNone:
            break;
        }
      }
    }
  }

  void ShowVolume() {
    const pc::OplDevice& chip = machine.opl_device;
    window.Notice(chip.Muted() ? "sound off"
                               : "volume " + std::to_string(chip.VolumePercent()) + "%");
  }

  std::string FrameTimesText() const {
    char line[64];
    std::snprintf(line, sizeof line, "%5.1f fps (VGA %.3f)  late %llu of %llu",
                  frame_times.FramesPerSecond(), pc::kFramesPerSecond,
                  static_cast<unsigned long long>(frame_times.Late()),
                  static_cast<unsigned long long>(frame_times.PresentedFrames()));
    return line;
  }

  [[noreturn]] void Shutdown() {
    int code;
    std::string why;
    {
      std::lock_guard<std::mutex> lock(mutex);
      code = exit_code;
      why = message;
    }
    // The program thread has ended: the machine's display is the main
    // thread's to read now. The last text screen stays in the window a
    // moment, blinking, as the end screen stood under the DOS prompt,
    // unless a key comes first.
    bool text_mode = machine.video.mode != kGraphicsMode;
    if (text_mode && why.empty()) {
      Clock::time_point until = Clock::now() + std::chrono::milliseconds(options.end_screen_ms);
      bool key = false;
      while (!key && Clock::now() < until) {
        pc::Time next = pc::NextRetraceStart(Now());
        std::this_thread::sleep_until(At(next));
        window.Show(machine.video, machine.dac, pc::RetracesBy(next));
        SDL_Event event;
        pc::Key typed_key;
        while (SDL_PollEvent(&event)) {
          key = window.Handle(event, &typed_key) == WindowInput::kKey || key;
        }
      }
    }
    machine.StopTicks();
    ticks.Stop();
    window.Close();
    if (!why.empty()) {
      std::fprintf(stderr, "%s\n", why.c_str());
    } else if (text_mode) {
      // The screen the program left, rows 0..24, with the prompt below it.
      bool colour = host::ColourWanted(STDOUT_FILENO);
      std::string screen = TextRowsToAnsi(machine.video.text, kTextModeRows, colour);
      std::fwrite(screen.data(), 1, screen.size(), stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
  }
};

Runtime* g_runtime = nullptr;

void DeliverTick() {
  g_runtime->machine.TimerTick();
}

}  // namespace

int RunInWindow(void (*entry)(), const RuntimeOptions& options) {
  // The runtime lives until the process exits.
  auto* runtime = new Runtime();
  runtime->options = options;
  std::string why;
  if (!runtime->window.Open(options.title, options.scale, options.fullscreen, &why)) {
    std::fprintf(stderr, "%s: %s %s\n", ProgramName(), why.c_str(), options.no_display_hint);
    delete runtime;
    return 1;
  }
  runtime->frame_event = SDL_RegisterEvents(2);
  runtime->end_event = runtime->frame_event + 1;
  g_runtime = runtime;
  pc::Attach(&runtime->machine, runtime);
  runtime->window.Show(runtime->machine.video, runtime->machine.dac, 0);
  runtime->origin = Clock::now();
  std::string why_silent;
  runtime->machine.opl_device.SetVolumePercent(options.volume_percent);
  runtime->machine.opl_device.SetMuted(options.muted);
  if (!runtime->ticks.Start(&runtime->machine, DeliverTick, !options.muted, &why_silent)) {
    std::fprintf(stderr, "%s: no sound (%s); the music is silent.\n", ProgramName(),
                 why_silent.c_str());
  }
  runtime->program = std::thread([entry] {
    entry();
    ProgramExit(0);
  });
  runtime->Display();
  runtime->Shutdown();
}

}  // namespace sdl
