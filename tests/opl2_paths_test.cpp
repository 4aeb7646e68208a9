// The music is the same on every path that plays it: radplay's WAV, made
// tick by tick from the player alone, advert's own run on the simulated PC
// (the capture, advert --record), and the window's sound engine, whose
// ticks run on the sound device's clock, give the same samples from the
// first tick on. Each pulls them from the machine's chip, where every write
// lands at its bus time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/record.h"
#include "advert/intro/intro.h"
#include "advert/player/player.h"
#include "platform/pc/backend.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sim/sim.h"
#include "support/wav.h"
#include "radplay/play.h"
#include "radplay/wav_sink.h"

namespace {

constexpr uint64_t kTicks = 120;  // 6.6 s

// radplay --wav of the built-in song's first kTicks ticks.
std::vector<int16_t> RadplayWav() {
  const std::string path = testing::TempDir() + "opl2_paths_" + std::to_string(getpid()) + ".wav";
  std::string error;
  support::WavSound sound;
  std::unique_ptr<radplay::Sink> wav = radplay::OpenWavSink(path, &error);
  EXPECT_TRUE(wav) << error;
  if (!wav) return {};
  radplay::PlayOptions options;
  options.limit_ticks = true;
  options.ticks = kTicks;
  EXPECT_TRUE(radplay::Play(ModuleImage, options, {wav.get()}).accepted);
  EXPECT_TRUE(wav->Finish(&error)) << error;
  EXPECT_TRUE(wav->Commit(&error)) << error;
  EXPECT_TRUE(support::ReadWav(path, &sound, &error)) << error;
  std::remove(path.c_str());
  EXPECT_EQ(sound.samples.size(), radplay::WavSamplesOfTicks(kTicks));
  return sound.samples;
}

// Counts the samples of `wav` that `other`, from `origin` on, does not
// match; and checks that the music is there at all.
void ExpectSameFrom(const std::vector<int16_t>& wav, const std::vector<int16_t>& other,
                    size_t origin) {
  ASSERT_GE(other.size(), origin + wav.size());
  size_t differ = 0;
  for (size_t i = 0; i < wav.size(); ++i) differ += wav[i] != other[origin + i];
  EXPECT_EQ(differ, 0u) << "of " << wav.size();
  int peak = 0;
  for (int16_t v : wav) peak = std::max(peak, std::abs(int(v)));
  EXPECT_GT(peak, 4000);
}

pc::Machine* g_machine = nullptr;

// The window runtime's PC backend as far as the sound goes: the chip is the
// machine's, the timer the sound device's clock.
class SoundBackend final : public pc::Backend {
 public:
  pc::Time Now() override { return 0; }
  void WaitUntil(pc::Time) override { ADD_FAILURE() << "the player waited"; }
  void WaitForKey() override { ADD_FAILURE() << "the player waited for a key"; }
  [[noreturn]] void ExitProgram(uint8_t) override { std::abort(); }
  [[noreturn]] void ExitRunTimeError(uint16_t) override { std::abort(); }
};

TEST(Opl2Paths, RadplayWavEqualsTheWindowsSoundFromTheFirstTick) {
  const std::vector<int16_t> wav = RadplayWav();
  ASSERT_FALSE(wav.empty());

  // The player on a PC whose timer is the sound device's clock, as in the
  // window: set up in the foreground, then one PlayerTick per timer tick.
  // A device at the chip's own rate, mono, gets the chip's samples as they
  // are.
  auto* machine = new pc::Machine;
  SoundBackend backend;
  sdl::AudioEngine engine(pc::kOplRateHzRounded, AUDIO_S16SYS, 1);
  ASSERT_TRUE(engine.Ok());
  machine->opl_device.Listen(true);
  engine.Connect(machine, [] { g_machine->TimerTick(); });
  g_machine = machine;
  pc::Attach(machine, &backend);
  PlayerResetState();
  ASSERT_TRUE(PlayerInit(ModuleImage));
  TickHookInstall();
  std::vector<int16_t> heard;
  std::vector<int16_t> buffer(1000);  // 20 ms of device sound
  while (engine.Ticks() <= kTicks + 1) {
    engine.Fill(reinterpret_cast<uint8_t*>(buffer.data()),
                static_cast<int>(buffer.size() * sizeof(int16_t)));
    heard.insert(heard.end(), buffer.begin(), buffer.end());
  }
  machine->StopTicks();
  sim::Reset();  // the simulated PC is the attached one again
  delete machine;

  ExpectSameFrom(wav, heard, pc::OplSampleOfTick(1));
}

TEST(Opl2Paths, RadplayWavEqualsAdvertsOwnRunFromTheFirstTick) {
  const std::vector<int16_t> wav = RadplayWav();
  ASSERT_FALSE(wav.empty());

  // advert --record over those ticks and two more; the capture starts at
  // power-on, so the player's first tick is the PC's first timer tick.
  RecordOptions options;
  options.dir = testing::TempDir() + "opl2_paths_record_" + std::to_string(getpid());
  options.seconds = (kTicks + 2) * pc::kTickPeriod;
  options.raw_size = true;
  std::filesystem::remove_all(options.dir);
  // A fresh advert process: the player's state as at start-up, not as the
  // radplay run above left it (its keyed-off channels keep their block and
  // F-number, and a silent channel still runs at its frequency).
  PlayerResetState();
  ASSERT_EQ(RunRecord(options), 0);
  support::WavSound capture;
  std::string error;
  ASSERT_TRUE(support::ReadWav(options.dir + "/advert.wav", &capture, &error)) << error;
  std::filesystem::remove_all(options.dir);
  ExpectSameFrom(wav, capture.samples, pc::OplSampleOfTick(1));
}

}  // namespace
