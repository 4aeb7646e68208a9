#include "platform/sdl/ticks.h"

#include <chrono>

#include "platform/pc/clock.h"

namespace sdl {

bool TickSource::Start(Chip* chip, std::mutex* chip_mutex, void (*tick)(),
                       std::string* why_silent) {
  chip_ = chip;
  if (OpenAudio(chip, chip_mutex, tick)) {
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  *why_silent = SDL_GetError();
  clock_thread_ = std::thread(&TickSource::ClockThread, this, tick);
  return false;
}

bool TickSource::OpenAudio(Chip* chip, std::mutex* chip_mutex, void (*tick)()) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  audio_up_ = true;
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  // SDL calls this on its audio thread with the device lock held, only once
  // the device is unpaused.
  want.callback = [](void* userdata, Uint8* stream, int len) {
    static_cast<TickSource*>(userdata)->FillDevice(stream, len);
  };
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0) return false;
  engine_ =
      std::make_unique<AudioEngine>(chip, chip_mutex, tick, have.freq, have.format, have.channels);
  if (!engine_->Ok()) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    engine_.reset();
    return false;
  }
  // The engine exists only now; the device is still paused. Taking the
  // device lock once orders the engine's construction before the first
  // callback, which runs under that lock.
  SDL_LockAudioDevice(device_);
  SDL_UnlockAudioDevice(device_);
  return true;
}

void TickSource::FillDevice(uint8_t* out, int bytes) {
  engine_->Fill(out, bytes);
  int volume = muted_.load() ? 0 : volume_percent_.load();
  if (volume >= 100) return;
  // The device was opened for 16-bit samples (SDL converts for it).
  int16_t* samples = reinterpret_cast<int16_t*>(out);
  for (int i = 0; i < bytes / 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * volume / 100);
}

void TickSource::OplWrite(uint8_t reg, uint8_t value, pc::Time at) {
  if (engine_) {
    engine_->OplWrite(reg, value, at);
  } else if (chip_) {
    chip_->Write(reg, value);
  }
}

void TickSource::ClockThread(void (*tick)()) {
  auto origin = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(clock_mutex_);
  for (uint64_t n = 1;; ++n) {
    auto due = origin + std::chrono::nanoseconds(pc::TimeToNs(n * pc::kTickPeriod));
    if (clock_cv_.wait_until(lock, due, [this] { return clock_stop_; })) return;
    lock.unlock();
    tick();
    lock.lock();
  }
}

void TickSource::Stop() {
  if (device_) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  engine_.reset();
  if (audio_up_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_up_ = false;
  }
  if (clock_thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(clock_mutex_);
      clock_stop_ = true;
    }
    clock_cv_.notify_all();
    clock_thread_.join();
  }
}

}  // namespace sdl
