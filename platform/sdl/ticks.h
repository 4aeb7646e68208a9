// The timer interrupt's clock in the SDL runtime: the sound device, which
// plays the machine's chip and delivers each tick at its sample position
// (audio.h), or, with no sound device, the monotonic clock on a thread of
// its own.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/pc/machine.h"
#include "platform/sdl/audio.h"

namespace sdl {

class TickSource {
 public:
  TickSource() = default;
  ~TickSource() { Stop(); }
  TickSource(const TickSource&) = delete;
  TickSource& operator=(const TickSource&) = delete;

  // Starts the ticks: `tick` runs once per timer period on the clock's own
  // thread, and `machine`'s chip plays through the sound device. Returns
  // false, with the reason, when no sound device opened: the ticks then
  // come from the monotonic clock, and nobody hears the chip. Without
  // `sound` no device is opened at all (so the sound system's own
  // complaints about a missing card stay unprinted) and the result is true.
  bool Start(pc::Machine* machine, void (*tick)(), bool sound, std::string* why_silent);
  // No tick runs after this returns.
  void Stop();

 private:
  void ClockThread(void (*tick)());

  SoundDevice sound_;
  std::thread clock_thread_;
  std::mutex clock_mutex_;
  std::condition_variable clock_cv_;
  bool clock_stop_ = false;  // guarded by clock_mutex_
};

}  // namespace sdl
