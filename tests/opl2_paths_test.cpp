// The music is the same on every path that plays it: radplay's WAV, made
// tick by tick from the player alone, advert's own run on the simulated PC
// (the capture, advert --record), where each write is fed to the chip as it
// happens, and the window's sound engine, whose ticks and writes run on the
// sound device's clock, give the same samples from the first tick on. Each
// takes the time a write reaches the chip from the machine's bus clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/record.h"
#include "advert/intro/intro.h"
#include "advert/player/player.h"
#include "platform/opl2/opl2.h"
#include "platform/pc/backend.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/opl2_chip.h"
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

// The window's sound chip, keeping what it makes.
class KeepingChip : public sdl::Chip {
 public:
  void Write(uint8_t reg, uint8_t value) override { chip_.Write(reg, value); }
  void WriteAt(uint64_t sample, uint8_t reg, uint8_t value) override {
    chip_.WriteAt(sample, reg, value);
  }
  void Generate(int16_t* out, uint32_t n) override {
    chip_.Generate(out, n);
    samples.insert(samples.end(), out, out + n);
  }
  std::vector<int16_t> samples;

 private:
  opl2::Chip chip_;
};

std::mutex g_chip_mutex;
pc::Machine* g_machine = nullptr;
sdl::AudioEngine* g_engine = nullptr;

// The window runtime's sound side of the PC backend: the machine hands
// each write, with its bus time, to the sound engine.
class SoundBackend final : public pc::Backend {
 public:
  pc::Time Now() override { return 0; }
  void WaitUntil(pc::Time) override { ADD_FAILURE() << "the player waited"; }
  void WaitForKey() override { ADD_FAILURE() << "the player waited for a key"; }
  void OplWrite(const pc::OplPorts::Write& w, pc::Time at) override {
    g_engine->OplWrite(w.reg, w.value, at);
  }
  [[noreturn]] void ExitProgram(uint8_t) override { std::abort(); }
  [[noreturn]] void ExitRunTimeError(uint16_t) override { std::abort(); }
};

TEST(Opl2Paths, RadplayWavEqualsTheWindowsSoundFromTheFirstTick) {
  const std::vector<int16_t> wav = RadplayWav();
  ASSERT_FALSE(wav.empty());

  // The player on a PC whose timer is the sound device's clock, as in the
  // window: set up in the foreground, then one PlayerTick per timer tick.
  auto* machine = new pc::Machine;
  SoundBackend backend;
  KeepingChip chip;
  sdl::AudioEngine engine(
      &chip, &g_chip_mutex, [] { g_machine->TimerTick(); }, 48000, AUDIO_S16SYS, 2);
  ASSERT_TRUE(engine.Ok());
  g_machine = machine;
  g_engine = &engine;
  pc::Attach(machine, &backend);
  PlayerResetState();
  ASSERT_TRUE(PlayerInit(ModuleImage));
  TickHookInstall();
  std::vector<uint8_t> buffer(960 * 4);  // 20 ms of device sound
  while (engine.Ticks() <= kTicks + 1) engine.Fill(buffer.data(), static_cast<int>(buffer.size()));
  machine->StopTicks();
  g_engine = nullptr;
  sim::Reset();  // the simulated PC is the attached one again
  delete machine;

  ExpectSameFrom(wav, chip.samples, pc::OplSampleOfTick(1));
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
  sdl::Opl2Chip chip;
  // A fresh advert process: the player's state as at start-up, not as the
  // radplay run above left it (its keyed-off channels keep their block and
  // F-number, and a silent channel still runs at its frequency).
  PlayerResetState();
  ASSERT_EQ(RunRecord(options, &chip), 0);
  support::WavSound capture;
  std::string error;
  ASSERT_TRUE(support::ReadWav(options.dir + "/advert.wav", &capture, &error)) << error;
  std::filesystem::remove_all(options.dir);
  ExpectSameFrom(wav, capture.samples, pc::OplSampleOfTick(1));
}

}  // namespace
