// The sound device: SDL's default output, filled from the machine's OPL2
// (platform/pc/opl_device.h). The chip's samples at its own rate are
// resampled by SDL to the device's rate. For the window the device is
// also the clock of the timer interrupt: each tick is delivered at its
// exact sample position between samples.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/machine.h"

namespace sdl {

// Fills device buffers from the machine's chip (silence until it is
// connected to one). With `deliver_tick`, tick n runs when n's sample
// position (platform/pc/clock.h's OplSampleOfTick) has been pulled and
// before any sample after it; it takes the interrupt lock itself and
// writes the chip through the machine's ports.
class AudioEngine {
 public:
  AudioEngine(int device_rate, SDL_AudioFormat device_format, int device_channels);
  // Before the first Fill, or under the device's lock.
  void Connect(pc::Machine* machine, void (*deliver_tick)());
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  bool Ok() const { return stream_ != nullptr; }
  // The device callback's work: exactly `bytes` bytes of device samples.
  void Fill(uint8_t* out, int bytes);
  uint64_t Ticks() const { return ticks_; }

 private:
  pc::Machine* machine_ = nullptr;
  void (*deliver_tick_)() = nullptr;
  SDL_AudioStream* stream_;
  uint64_t ticks_ = 0;  // written by the filling thread only
};

class SoundDevice {
 public:
  SoundDevice() = default;
  ~SoundDevice() { Close(); }
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  // Opens the default output, paused. Returns false, with SDL's reason,
  // when there is none.
  bool Open(std::string* why);
  // The device plays `machine`'s chip from now on, which it listens to;
  // with `deliver_tick`, it also clocks the timer (AudioEngine).
  void Play(pc::Machine* machine, void (*deliver_tick)());
  void Pause(bool paused);
  // No callback runs after this returns.
  void Close();

 private:
  SDL_AudioDeviceID id_ = 0;
  SDL_AudioSpec have_{};
  std::unique_ptr<AudioEngine> engine_;
  bool subsystem_up_ = false;
};

}  // namespace sdl
