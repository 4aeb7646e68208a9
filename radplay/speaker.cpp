#include "radplay/speaker.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "advert/player/player.h"
#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"
#include "platform/sdl/audio.h"
#include "radplay/live_view.h"
#include "radplay/now_playing.h"

namespace radplay {
namespace {

// The synthesizer behind the audio engine; the view reads its envelopes.
class SpeakerChip : public sdl::Chip {
 public:
  void Write(uint8_t reg, uint8_t value) override { chip.Write(reg, value); }
  void WriteAt(uint64_t sample, uint8_t reg, uint8_t value) override {
    chip.WriteAt(sample, reg, value);
  }
  void Generate(int16_t* out, uint32_t samples) override { chip.Generate(out, samples); }
  opl2::Chip chip;
};

// One tick's register writes, each with the chip sample its bus time falls
// in, and where the song stands once they have been made.
struct TimedWrite {
  uint64_t sample;
  uint8_t reg, value;
};
struct TickBatch {
  std::vector<TimedWrite> writes;
  radplay::Moment moment;
};

constexpr int kVolumeStep = 10;  // percent

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

class SpeakerSink;
SpeakerSink* g_sink = nullptr;

class SpeakerSink : public Sink {
 public:
  SpeakerSink(const uint8_t* module, size_t size, const std::string& name)
      : song_(module, size), name_(name), heard_(song_.Now()) {}
  ~SpeakerSink() override { Close(); }

  bool Open(std::string* error) {
    // The sound library's own complaints (ALSA prints several lines when
    // there is no sound card) stay out of the terminal: radplay says what
    // failed in its one line.
    snd_lib_error_set_handler(SilentAlsa);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      *error = std::string("no sound device (") + SDL_GetError() + "); try --wav FILE";
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = [](void*, Uint8* out, int len) { g_sink->Fill(out, len); };
    device_ =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (device_ == 0) {
      *error = std::string("no sound device (") + SDL_GetError() + "); try --wav FILE";
      SDL_Quit();
      return false;
    }
    g_sink = this;
    engine_ = new sdl::AudioEngine(&chip_, &chip_mutex_, DeliverTick, have.freq, have.format,
                                   have.channels);
    SDL_LockAudioDevice(device_);
    SDL_UnlockAudioDevice(device_);
    view_ = std::make_unique<radplay::LiveView>(&song_, name_);
    return true;
  }

  void WriteAt(pc::Time at, uint64_t, uint8_t reg, uint8_t value) override {
    batch_.writes.push_back({pc::OplSampleAt(at), reg, value});
  }

  void TickEnd(uint64_t tick) override {
    song_.Tick(tick);
    batch_.moment = song_.Now();
    Push();
    if (!device_started_) {
      SDL_PauseAudioDevice(device_, 0);
      device_started_ = true;
    }
    // Stay a few ticks ahead of the sound: the player runs as the speakers
    // need it, and a key acts within a fifth of a second.
    std::unique_lock<std::mutex> lock(queue_mutex_);
    while (queue_.size() > 3 || paused_) {
      queue_cv_.wait_for(lock, std::chrono::milliseconds(20));
      lock.unlock();
      if (!Listen(tick)) {
        stopped_ = true;
        throw SpeakerStopped{radplay::LiveView::StopSignal()};
      }
      lock.lock();
    }
  }

  bool PlayOn() override { return looping_; }

  bool Finish(std::string*) override {
    batch_.moment = song_.Now();
    Push();
    // Let the last ticks and the silence play out, unless stopped.
    while (!stopped_) {
      {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        if (queue_.empty()) break;
      }
      if (!Listen(0)) stopped_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (view_) view_->Close(State());
    Close();
    return true;
  }

 private:
  static void DeliverTick() { g_sink->Deliver(); }

  // The device callback: the engine's samples at the listener's volume.
  void Fill(Uint8* out, int len) {
    engine_->Fill(out, len);
    int volume = volume_percent_.load();
    if (volume == 100) return;
    int16_t* samples = reinterpret_cast<int16_t*>(out);
    for (int i = 0; i < len / 2; ++i) samples[i] = static_cast<int16_t>(samples[i] * volume / 100);
  }

  // On the audio thread, at tick n's sample: tick n's writes are queued for
  // their samples (the set-up writes, already past, go first).
  void Deliver() {
    TickBatch batch;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (queue_.empty()) return;
      batch = std::move(queue_.front());
      queue_.pop_front();
      heard_ = batch.moment;
    }
    queue_cv_.notify_all();
    std::lock_guard<std::mutex> lock(chip_mutex_);
    for (const TimedWrite& w : batch.writes) chip_.WriteAt(w.sample, w.reg, w.value);
  }

  void Push() {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    queue_.push_back(std::move(batch_));
    batch_ = TickBatch{};
  }

  // The listener's keys, between ticks (after tick `tick`; 0 once the song
  // is over), and the view redrawn. Returns false to stop.
  bool Listen(uint64_t tick) {
    if (radplay::LiveView::StopSignal() != 0) return false;
    for (radplay::Command command; (command = view_->ReadCommand()) != radplay::Command::kNone;) {
      switch (command) {
        case radplay::Command::kQuit:
          return false;
        case radplay::Command::kPause:
          paused_ = !paused_;
          SDL_PauseAudioDevice(device_, paused_ ? 1 : 0);
          break;
        case radplay::Command::kPreviousOrder:
        case radplay::Command::kNextOrder:
          if (tick == 0) break;
          radplay::SeekOrder(song_, command == radplay::Command::kNextOrder ? 1 : -1);
          song_.Restart(tick);
          break;
        case radplay::Command::kLouder:
        case radplay::Command::kQuieter: {
          int step = command == radplay::Command::kLouder ? kVolumeStep : -kVolumeStep;
          volume_percent_ = std::clamp(volume_percent_.load() + step, 0, 100);
          break;
        }
        case radplay::Command::kLoop:
          looping_ = !looping_;
          break;
        case radplay::Command::kNone:
          break;
      }
    }
    view_->Show(State());
    return true;
  }

  radplay::ViewState State() {
    radplay::ViewState state;
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      state.now = heard_;
    }
    {
      std::lock_guard<std::mutex> lock(chip_mutex_);
      radplay::ChannelLevels(chip_.chip, state.levels);
    }
    state.paused = paused_;
    state.looping = looping_;
    state.volume_percent = volume_percent_.load();
    return state;
  }

  void Close() {
    if (device_) {
      SDL_CloseAudioDevice(device_);
      device_ = 0;
      delete engine_;
      engine_ = nullptr;
      SDL_Quit();
    }
    view_.reset();
  }

  radplay::NowPlaying song_;
  std::string name_;
  SpeakerChip chip_;
  std::mutex chip_mutex_;
  SDL_AudioDeviceID device_ = 0;
  sdl::AudioEngine* engine_ = nullptr;
  bool device_started_ = false;
  std::mutex queue_mutex_;
  std::condition_variable queue_cv_;
  std::deque<TickBatch> queue_;  // guarded by queue_mutex_
  radplay::Moment heard_;        // guarded by queue_mutex_
  TickBatch batch_;              // the tick being collected (main thread)
  bool stopped_ = false;
  bool paused_ = false;
  bool looping_ = false;
  std::atomic<int> volume_percent_{100};
  std::unique_ptr<radplay::LiveView> view_;
};

}  // namespace

std::unique_ptr<Sink> OpenSpeakerSink(const uint8_t* module, size_t size, const std::string& name,
                                      std::string* error) {
  auto sink = std::make_unique<SpeakerSink>(module, size, name);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace radplay
