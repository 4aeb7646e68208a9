// The sound of the SDL runtime: the OPL2 synthesizer's samples at the
// chip's own rate, resampled by SDL to the device's rate, with the timer's
// ticks delivered at their exact sample positions between samples. The
// sound card is the one clock of the timer interrupt.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

#include "platform/pc/clock.h"

namespace sdl {

// A sound chip that the runtime clocks: register writes between samples.
class Chip {
 public:
  virtual ~Chip() = default;
  virtual void Write(uint8_t reg, uint8_t value) = 0;
  // A write that reaches the chip just before output sample `sample` (the
  // sample its bus time falls in, counted from the chip's first sample).
  virtual void WriteAt(uint64_t /*sample*/, uint8_t reg, uint8_t value) { Write(reg, value); }
  virtual void Generate(int16_t* out, uint32_t samples) = 0;
};

// Fills device buffers from the chip. Between two ticks the chip generates
// samples; at a tick's sample position (platform/pc/clock.h's
// OplSampleOfTick) `deliver_tick` runs first (it takes the interrupt lock
// itself and may write the chip under `chip_mutex`).
class AudioEngine {
 public:
  AudioEngine(Chip* chip, std::mutex* chip_mutex, void (*deliver_tick)(), int device_rate,
              SDL_AudioFormat device_format, int device_channels);
  ~AudioEngine();
  AudioEngine(const AudioEngine&) = delete;
  AudioEngine& operator=(const AudioEngine&) = delete;

  bool Ok() const { return stream_ != nullptr; }
  // The device callback's work: exactly `bytes` bytes of device samples.
  void Fill(uint8_t* out, int bytes);
  uint64_t Ticks() const { return ticks_; }
  uint64_t ChipSamples() const { return chip_samples_; }

  // A completed register write, with the chip lock held, as the machine
  // hands it over (Backend::OplWrite): it reaches the chip at machine time
  // `at`, on the machine's OPL2 bus clock. Tick n's handler writes from
  // n x kTickPeriod on, the sample position at which Fill delivers it.
  void OplWrite(uint8_t reg, uint8_t value, pc::Time at);

 private:
  Chip* chip_;
  std::mutex* chip_mutex_;
  void (*deliver_tick_)();
  SDL_AudioStream* stream_;
  uint64_t ticks_ = 0;         // written by the filling thread only
  uint64_t chip_samples_ = 0;  // written under the chip lock
};

}  // namespace sdl
