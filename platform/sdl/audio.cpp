#include "platform/sdl/audio.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/pc/clock.h"

namespace sdl {

AudioEngine::AudioEngine(int device_rate, SDL_AudioFormat device_format, int device_channels) {
  stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, pc::kOplRateHzRounded, device_format,
                               static_cast<Uint8>(device_channels), device_rate);
}

void AudioEngine::Connect(pc::Machine* machine, void (*deliver_tick)()) {
  machine_ = machine;
  deliver_tick_ = deliver_tick;
}

AudioEngine::~AudioEngine() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

void AudioEngine::Fill(uint8_t* out, int bytes) {
  constexpr uint64_t kChunk = 256;
  int16_t samples[kChunk];
  if (!machine_) {
    std::memset(out, 0, bytes);
    return;
  }
  pc::OplDevice& chip = machine_->opl_device;
  while (SDL_AudioStreamAvailable(stream_) < bytes) {
    uint64_t n = kChunk;
    {
      std::unique_lock<std::mutex> lock(machine_->opl_mutex);
      if (deliver_tick_) {
        const uint64_t next_tick = pc::OplSampleOfTick(ticks_ + 1);
        if (chip.Position() >= next_tick) {
          lock.unlock();
          ++ticks_;
          deliver_tick_();
          continue;
        }
        n = std::min(n, next_tick - chip.Position());
      }
      chip.Pull(samples, static_cast<size_t>(n));
    }
    SDL_AudioStreamPut(stream_, samples, static_cast<int>(n * sizeof(int16_t)));
  }
  int got = SDL_AudioStreamGet(stream_, out, bytes);
  if (got < bytes) std::memset(out + std::max(got, 0), 0, bytes - std::max(got, 0));
}

bool SoundDevice::Open(std::string* why) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = SDL_GetError();
    return false;
  }
  subsystem_up_ = true;
  SDL_AudioSpec want{};
  want.freq = 48000;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;
  // SDL calls this on its audio thread with the device lock held, only once
  // the device is unpaused.
  want.callback = [](void* userdata, Uint8* stream, int len) {
    static_cast<SoundDevice*>(userdata)->engine_->Fill(stream, len);
  };
  want.userdata = this;
  id_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (id_ == 0) {
    *why = SDL_GetError();
    Close();
    return false;
  }
  engine_ = std::make_unique<AudioEngine>(have_.freq, have_.format, have_.channels);
  if (!engine_->Ok()) {
    *why = SDL_GetError();
    Close();
    return false;
  }
  return true;
}

void SoundDevice::Play(pc::Machine* machine, void (*deliver_tick)()) {
  {
    std::lock_guard<std::mutex> lock(machine->opl_mutex);
    machine->opl_device.Listen(true);
  }
  // The callback runs under the device's lock.
  SDL_LockAudioDevice(id_);
  engine_->Connect(machine, deliver_tick);
  SDL_UnlockAudioDevice(id_);
  Pause(false);
}

void SoundDevice::Pause(bool paused) {
  if (id_) SDL_PauseAudioDevice(id_, paused ? 1 : 0);
}

void SoundDevice::Close() {
  if (id_) {
    SDL_CloseAudioDevice(id_);
    id_ = 0;
  }
  engine_.reset();
  if (subsystem_up_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystem_up_ = false;
  }
}

}  // namespace sdl
