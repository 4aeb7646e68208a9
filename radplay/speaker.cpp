#include "radplay/speaker.h"

#include <SDL.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/sdl/audio.h"
#include "radplay/live_view.h"
#include "radplay/now_playing.h"

namespace radplay {
namespace {

// The player runs this many ticks ahead of what is heard: as the speakers
// need it, and a key acts within a fifth of a second.
constexpr uint64_t kLeadTicks = 3;

void SilentAlsa(const char*, int, const char*, int, const char*, ...) {}

// Where the song stands from a chip sample on, and the channel levels then.
struct Heard {
  uint64_t sample = 0;
  Moment moment;
  uint8_t levels[kChannels] = {};
};

class SpeakerSink : public Sink {
 public:
  SpeakerSink(const uint8_t* module, size_t size, const std::string& name)
      : song_(module, size), name_(name) {
    heard_.moment = song_.Now();
  }
  ~SpeakerSink() override { Close(); }

  bool Open(std::string* error) {
    // The sound library's own complaints (ALSA prints several lines when
    // there is no sound card) stay out of the terminal: radplay says what
    // failed in its one line.
    snd_lib_error_set_handler(SilentAlsa);
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    std::string why;
    if (!sound_.Open(&why)) {
      *error = "no sound device (" + why + "); try --wav FILE";
      return false;
    }
    view_ = std::make_unique<LiveView>(&song_, name_);
    return true;
  }

  // The speakers hear the simulated PC's chip.
  void Started(pc::Machine& pc) override {
    pc_ = &pc;
    std::lock_guard<std::mutex> lock(pc.opl_mutex);
    pc.opl_device.Listen(true);
  }

  void TickEnd(uint64_t tick) override {
    song_.Tick(tick);
    // Tick n's writes sound from its start on.
    Mark(pc::OplSampleOfTick(tick));
    if (!playing_) {
      sound_.Play(pc_, nullptr);
      playing_ = true;
    }
    while (Ahead() > pc::OplSampleOfTick(kLeadTicks) || paused_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!Listen(tick)) {
        stopped_ = true;
        throw SpeakerStopped{LiveView::StopSignal()};
      }
    }
  }

  bool PlayOn() override { return looping_; }

  bool Finish(std::string*) override {
    if (pc_) {
      std::lock_guard<std::mutex> lock(pc_->opl_mutex);
      MarkLocked(pc_->opl_device.Rendered());
    }
    if (!playing_ && pc_) {
      sound_.Play(pc_, nullptr);
      playing_ = true;
    }
    // Let the last ticks and the silence play out, unless stopped.
    while (!stopped_ && Ahead() > 0) {
      if (!Listen(0)) stopped_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (view_) view_->Close(State());
    Close();
    return true;
  }

 private:
  // Samples rendered that the speakers have not taken yet.
  uint64_t Ahead() {
    if (!pc_) return 0;
    std::lock_guard<std::mutex> lock(pc_->opl_mutex);
    return pc_->opl_device.Waiting();
  }

  // The song as it stands now is heard from chip sample `sample` on.
  void Mark(uint64_t sample) {
    std::lock_guard<std::mutex> lock(pc_->opl_mutex);
    MarkLocked(sample);
  }
  void MarkLocked(uint64_t sample) {
    Heard heard;
    heard.sample = sample;
    heard.moment = song_.Now();
    ChannelLevels(pc_->opl_device.Chip(), heard.levels);
    marks_.push_back(heard);
  }

  // The listener's keys, between ticks (after tick `tick`; 0 once the song
  // is over), and the view redrawn. Returns false to stop.
  bool Listen(uint64_t tick) {
    if (LiveView::StopSignal() != 0) return false;
    for (Command command; (command = view_->ReadCommand()) != Command::kNone;) {
      switch (command) {
        case Command::kQuit:
          return false;
        case Command::kPause:
          paused_ = !paused_;
          sound_.Pause(paused_);
          break;
        case Command::kPreviousOrder:
        case Command::kNextOrder:
          if (tick == 0) break;
          SeekOrder(song_, command == Command::kNextOrder ? 1 : -1);
          song_.Restart(tick);
          break;
        case Command::kLouder:
        case Command::kQuieter:
          if (pc_) pc_->opl_device.StepVolume(command == Command::kLouder ? 1 : -1);
          break;
        case Command::kLoop:
          looping_ = !looping_;
          break;
        case Command::kNone:
          break;
      }
    }
    view_->Show(State());
    return true;
  }

  // What the speakers play now: the newest mark they have reached.
  ViewState State() {
    if (pc_) {
      std::lock_guard<std::mutex> lock(pc_->opl_mutex);
      const uint64_t position = pc_->opl_device.Position();
      while (!marks_.empty() && marks_.front().sample <= position) {
        heard_ = marks_.front();
        marks_.pop_front();
      }
    }
    ViewState state;
    state.now = heard_.moment;
    std::copy(heard_.levels, heard_.levels + kChannels, state.levels);
    state.paused = paused_;
    state.looping = looping_;
    state.volume_percent = pc_ ? pc_->opl_device.VolumePercent() : 100;
    return state;
  }

  void Close() {
    sound_.Close();
    view_.reset();
  }

  NowPlaying song_;
  std::string name_;
  sdl::SoundDevice sound_;
  pc::Machine* pc_ = nullptr;
  bool playing_ = false;
  std::deque<Heard> marks_;  // ahead of the speakers, in sample order
  Heard heard_;
  bool stopped_ = false;
  bool paused_ = false;
  bool looping_ = false;
  std::unique_ptr<LiveView> view_;
};

}  // namespace

std::unique_ptr<Sink> OpenSpeakerSink(const uint8_t* module, size_t size, const std::string& name,
                                      std::string* error) {
  auto sink = std::make_unique<SpeakerSink>(module, size, name);
  if (!sink->Open(error)) return nullptr;
  return sink;
}

}  // namespace radplay
