#include "platform/sdl/audio.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/clock.h"

namespace sdl {

AudioEngine::AudioEngine(Chip* chip, std::mutex* chip_mutex, void (*deliver_tick)(),
                         int device_rate, SDL_AudioFormat device_format, int device_channels)
    : chip_(chip), chip_mutex_(chip_mutex), deliver_tick_(deliver_tick) {
  stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 1, pc::kOplRateHzRounded, device_format,
                               static_cast<Uint8>(device_channels), device_rate);
}

AudioEngine::~AudioEngine() {
  if (stream_) SDL_FreeAudioStream(stream_);
}

void AudioEngine::Fill(uint8_t* out, int bytes) {
  constexpr uint32_t kChunk = 256;
  int16_t samples[kChunk];
  while (SDL_AudioStreamAvailable(stream_) < bytes) {
    uint64_t next_tick = pc::OplSampleOfTick(ticks_ + 1);
    if (chip_samples_ >= next_tick) {
      ++ticks_;
      deliver_tick_();
      continue;
    }
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, next_tick - chip_samples_));
    {
      std::lock_guard<std::mutex> lock(*chip_mutex_);
      if (chip_) {
        chip_->Generate(samples, n);
      } else {
        std::memset(samples, 0, n * sizeof(int16_t));
      }
      chip_samples_ += n;
    }
    SDL_AudioStreamPut(stream_, samples, static_cast<int>(n * sizeof(int16_t)));
  }
  int got = SDL_AudioStreamGet(stream_, out, bytes);
  if (got < bytes) std::memset(out + std::max(got, 0), 0, bytes - std::max(got, 0));
}

void AudioEngine::OplWrite(uint8_t reg, uint8_t value, pc::Time at) {
  // A write whose sample the chip has made already sounds at the next one.
  if (chip_) chip_->WriteAt(pc::OplSampleAt(at), reg, value);
}

}  // namespace sdl
