// The timer interrupt's clock in the SDL runtime: the sound device, whose
// callback generates the chip's samples and delivers each tick at its
// sample position, or, with no sound device, the monotonic clock on a
// thread of its own.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sdl/audio.h"

namespace sdl {

class TickSource {
 public:
  TickSource() = default;
  ~TickSource() { Stop(); }
  TickSource(const TickSource&) = delete;
  TickSource& operator=(const TickSource&) = delete;

  // Starts the ticks: `tick` runs once per timer period on the clock's own
  // thread. `chip` (may be null) plays through the sound device under
  // `chip_mutex`. Returns false, with the reason, when no sound device
  // opened: the ticks then come from the monotonic clock, in silence.
  bool Start(Chip* chip, std::mutex* chip_mutex, void (*tick)(), std::string* why_silent);
  // No tick runs after this returns.
  void Stop();

  // A register write reaching the chip at machine time `at` (see
  // AudioEngine), with the chip lock held. Without a sound device nothing
  // is heard: a write then goes to the chip at once.
  void OplWrite(uint8_t reg, uint8_t value, pc::Time at);

  // The listener's volume, applied to the device's samples after the chip
  // (0..100 %), and muting; from any thread.
  void SetVolumePercent(int percent) { volume_percent_.store(percent); }
  void SetMuted(bool muted) { muted_.store(muted); }

 private:
  bool OpenAudio(Chip* chip, std::mutex* chip_mutex, void (*tick)());
  void ClockThread(void (*tick)());

  void FillDevice(uint8_t* out, int bytes);

  Chip* chip_ = nullptr;
  SDL_AudioDeviceID device_ = 0;
  std::atomic<int> volume_percent_{100};
  std::atomic<bool> muted_{false};
  std::unique_ptr<AudioEngine> engine_;
  bool audio_up_ = false;
  std::thread clock_thread_;
  std::mutex clock_mutex_;
  std::condition_variable clock_cv_;
  bool clock_stop_ = false;  // guarded by clock_mutex_
};

}  // namespace sdl
