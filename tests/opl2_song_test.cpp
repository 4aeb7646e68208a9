// radplay's --wav and --vgm outputs of the built-in song: the WAV is music,
// not silence, the VGM is well formed, its writes sit at their exact bus
// times, a note struck again within a tick is keyed off and on at different
// moments in both, and playing the VGM through the chip gives the WAV's
// loudness course.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"
#include "platform/pc/opl_device.h"
#include "support/wav.h"
#include "radplay/play.h"
#include "radplay/vgm_sink.h"
#include "radplay/wav_sink.h"

namespace {

struct Write {
  uint64_t tick;
  pc::Time at;
  uint8_t reg, value;
};

class Recorder : public radplay::Sink {
 public:
  void WriteAt(pc::Time at, uint64_t tick, uint8_t reg, uint8_t value) override {
    writes.push_back({tick, at, reg, value});
  }
  std::vector<::Write> writes;
};

// The key-offs of a channel that a key-on of the same channel follows within
// one tick (a note struck again): indices of the two writes in `writes`.
template <typename W, typename SameTick>
std::vector<std::pair<size_t, size_t>> Restrikes(const std::vector<W>& writes, SameTick same_tick) {
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t i = 0; i < writes.size(); ++i) {
    const W& off = writes[i];
    if ((off.reg & 0xF0) != 0xB0 || off.reg > 0xB8 || (off.value & 0x20)) continue;
    for (size_t j = i + 1; j < writes.size() && same_tick(i, j); ++j) {
      if (writes[j].reg == off.reg) {
        if (writes[j].value & 0x20) out.push_back({i, j});
        break;
      }
    }
  }
  return out;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

struct VgmCommand {
  uint64_t sample;  // 44,100 Hz
  size_t offset;    // file offset of the command
  uint8_t reg, value;
};

// The writes of a VGM file with their times; fails on unknown commands.
std::vector<VgmCommand> ParseVgm(const std::vector<uint8_t>& f, uint64_t* total) {
  std::vector<VgmCommand> out;
  uint64_t t = 0;
  size_t at = 0x34 + Le32(f, 0x34);
  while (at < f.size()) {
    const uint8_t c = f[at];
    if (c == 0x66) break;
    if (c == 0x5A) {
      out.push_back({t, at, f[at + 1], f[at + 2]});
      at += 3;
    } else if (c == 0x61) {
      t += f[at + 1] | (f[at + 2] << 8);
      at += 3;
    } else if (c >= 0x70 && c <= 0x7F) {
      t += (c & 15) + 1;
      at += 1;
    } else {
      ADD_FAILURE() << "unexpected VGM command " << int(c) << " at " << at;
      break;
    }
  }
  EXPECT_EQ(at, f.size() - 1) << "the end command closes the file";
  *total = t;
  return out;
}

// Loudness course: RMS per 20 ms frame.
std::vector<double> Loudness(const std::vector<int16_t>& s, size_t frame) {
  std::vector<double> out;
  for (size_t i = 0; i + frame <= s.size(); i += frame) {
    double sum = 0;
    for (size_t j = i; j < i + frame; ++j) sum += double(s[j]) * s[j];
    out.push_back(std::sqrt(sum / frame));
  }
  return out;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  const size_t n = std::min(a.size(), b.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
  ma /= n;
  mb /= n;
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < n; ++i) {
    sab += (a[i] - ma) * (b[i] - mb);
    saa += (a[i] - ma) * (a[i] - ma);
    sbb += (b[i] - mb) * (b[i] - mb);
  }
  return sab / std::sqrt(saa * sbb);
}

class SongOutputs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each test may run in a process of its own, side by side with others.
    const std::string stem = testing::TempDir() + "opl2_song_" + std::to_string(getpid());
    wav_path_ = stem + ".wav";
    vgm_path_ = stem + ".vgm";
    std::string error;
    std::unique_ptr<radplay::Sink> wav = radplay::OpenWavSink(wav_path_, &error);
    std::unique_ptr<radplay::Sink> vgm = radplay::OpenVgmSink(vgm_path_, &error);
    ASSERT_TRUE(wav && vgm) << error;
    recorder_ = new Recorder;
    const radplay::PlayResult r =
        radplay::Play(ModuleImage, radplay::PlayOptions{}, {wav.get(), vgm.get(), recorder_});
    ASSERT_TRUE(r.accepted);
    ticks_ = r.ticks;
    ASSERT_TRUE(wav->Finish(&error)) << error;
    ASSERT_TRUE(vgm->Finish(&error)) << error;
    ASSERT_TRUE(wav->Commit(&error)) << error;
    ASSERT_TRUE(vgm->Commit(&error)) << error;
  }
  static void TearDownTestSuite() {
    delete recorder_;
    std::remove(wav_path_.c_str());
    std::remove(vgm_path_.c_str());
  }

  static std::string wav_path_, vgm_path_;
  static Recorder* recorder_;
  static uint64_t ticks_;
};
std::string SongOutputs::wav_path_, SongOutputs::vgm_path_;
Recorder* SongOutputs::recorder_;
uint64_t SongOutputs::ticks_;

std::vector<int16_t> WavSamples(const std::string& path) {
  support::WavSound sound;
  std::string error;
  EXPECT_TRUE(support::ReadWav(path, &sound, &error)) << error;
  return sound.samples;
}

TEST_F(SongOutputs, WavIsMonoPcmAtTheChipRateAndSoundsThroughout) {
  support::WavSound sound;
  std::string error;
  ASSERT_TRUE(support::ReadWav(wav_path_, &sound, &error)) << error;
  EXPECT_EQ(sound.channels, 1);
  EXPECT_EQ(sound.rate_hz, 49716u);
  // Exactly as long as the ticks played: 2,688 ticks, 147.6 s.
  EXPECT_EQ(sound.samples.size(), radplay::WavSamplesOfTicks(ticks_));
  EXPECT_EQ(radplay::WavSamplesOfTicks(ticks_), pc::OplSampleOfTick(ticks_ + 1) - 2730);
  EXPECT_NEAR(ticks_ * 65536.0 / 1193182.0, 147.6, 0.1);

  const std::vector<int16_t>& s = sound.samples;
  // Music all the way: every 5 s stretch is well above silence, and
  // nothing clips.
  const std::vector<double> loud = Loudness(s, 5 * 49716);
  for (size_t i = 0; i < loud.size(); ++i) EXPECT_GT(loud[i], 500.0) << "stretch " << i;
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
  EXPECT_LT(peak, 32767);
}

TEST_F(SongOutputs, VgmHeaderWritesAndLoop) {
  const std::vector<uint8_t> f = ReadFile(vgm_path_);
  ASSERT_GE(f.size(), 0x81u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "Vgm ");
  EXPECT_EQ(Le32(f, 0x04), f.size() - 4);
  EXPECT_EQ(Le32(f, 0x08), 0x151u);
  EXPECT_EQ(Le32(f, 0x34), 0x80u - 0x34);
  EXPECT_EQ(Le32(f, 0x50), 3579545u);
  uint64_t total = 0;
  const std::vector<VgmCommand> cmds = ParseVgm(f, &total);
  EXPECT_EQ(Le32(f, 0x18), total);
  EXPECT_EQ(total, radplay::TickEndSample(ticks_, 44100));

  // The same writes in the same order. The player's writes each take 30
  // port accesses (index, 6 status reads, data, 22 status reads): the k-th
  // write of tick n reaches the chip at n tick periods + 30 k + 8 accesses,
  // and sits at that time rounded down to 44,100 Hz, counted from tick 1.
  // PlayerInit's writes come at 0. The song loops, so the final silencing
  // is left out.
  std::vector<Write> played;
  for (const Write& w : recorder_->writes) {
    if (w.tick == 0 && !played.empty() && played.back().tick > 0) break;
    played.push_back(w);
  }
  ASSERT_EQ(cmds.size(), played.size());
  uint64_t k = 0;
  for (size_t i = 0; i < cmds.size(); ++i) {
    ASSERT_EQ(cmds[i].reg, played[i].reg) << i;
    ASSERT_EQ(cmds[i].value, played[i].value) << i;
    const uint64_t tick = played[i].tick;
    k = i > 0 && played[i - 1].tick == tick ? k + 1 : 0;
    if (tick == 0) {
      ASSERT_EQ(cmds[i].sample, 0u) << i;
      continue;
    }
    const pc::Time at = tick * pc::kTickPeriod + (30 * k + 8) * pc::kOplPortAccess;
    ASSERT_EQ(played[i].at, at) << i;
    ASSERT_EQ(cmds[i].sample, pc::MulDiv(at - pc::kTickPeriod, 44100, pc::kUnitsPerSecond)) << i;
  }
  // One pass ends where order position 0 line 0 comes round again: the
  // loop starts at tick 1's first write, after the 217 set-up writes.
  ASSERT_GT(cmds.size(), 217u);
  EXPECT_EQ(played[217].tick, 1u);
  EXPECT_EQ(0x1C + Le32(f, 0x1C), cmds[217].offset);
  EXPECT_EQ(Le32(f, 0x20), total);
}

TEST_F(SongOutputs, TheWavIsTheCardsOutputStageAppliedToTheRawSum) {
  const std::string raw_path = wav_path_ + ".raw.wav";
  std::string error;
  std::unique_ptr<radplay::Sink> raw = radplay::OpenWavSink(raw_path, &error);
  ASSERT_TRUE(raw) << error;
  radplay::PlayOptions options;
  options.raw_sum = true;
  ASSERT_TRUE(radplay::Play(ModuleImage, options, {raw.get()}).accepted);
  ASSERT_TRUE(raw->Finish(&error)) << error;
  ASSERT_TRUE(raw->Commit(&error)) << error;
  const std::vector<int16_t> card = WavSamples(wav_path_), sum = WavSamples(raw_path);
  std::remove(raw_path.c_str());
  ASSERT_EQ(card.size(), sum.size());
  size_t changed = 0;
  for (size_t i = 0; i < sum.size(); ++i) {
    ASSERT_EQ(card[i], pc::OplDevice::OutputStage(sum[i])) << i;
    changed += card[i] != sum[i];
  }
  EXPECT_GT(changed, sum.size() / 10);  // the song is loud enough to be rounded
}

TEST_F(SongOutputs, VgmPlayedThroughTheChipFollowsTheWav) {
  const std::vector<int16_t> wav = WavSamples(wav_path_);
  uint64_t total = 0;
  const std::vector<VgmCommand> cmds = ParseVgm(ReadFile(vgm_path_), &total);
  // A VGM player's way: each write at its 44,100 Hz time, scaled to the
  // chip's rate. The chip's vibrato, tremolo and envelope clock run free
  // from power-on: they start here where the WAV's chip was at tick 1.
  opl2::Chip chip;
  std::vector<int16_t> out(wav.size());
  chip.Generate(out.data(), pc::OplSampleOfTick(1));
  uint64_t at = 0;
  for (const VgmCommand& c : cmds) {
    const uint64_t when = std::min<uint64_t>(c.sample * 49716 / 44100, out.size());
    chip.Generate(out.data() + at, when - at);
    at = when;
    chip.Write(c.reg, c.value);
  }
  chip.Generate(out.data() + at, out.size() - at);
  const size_t frame = 49716 / 50;
  EXPECT_GT(Correlation(Loudness(wav, frame), Loudness(out, frame)), 0.99);
}

TEST_F(SongOutputs, NotesStruckAgainAreKeyedOffAndOnAtLeastASampleApart) {
  // On the chip: both writes at their bus times.
  const std::vector<Write>& writes = recorder_->writes;
  const auto chip_pairs =
      Restrikes(writes, [&](size_t i, size_t j) { return writes[i].tick == writes[j].tick; });
  ASSERT_GT(chip_pairs.size(), 500u);
  uint64_t closest = ~0ull;
  for (auto [off, on] : chip_pairs) {
    if (writes[off].tick == 0) continue;
    closest = std::min(closest, pc::OplSampleAt(writes[on].at) - pc::OplSampleAt(writes[off].at));
  }
  EXPECT_GE(closest, 1u);

  // In the VGM: the waits between them add up to a sample or more.
  uint64_t total = 0;
  const std::vector<VgmCommand> cmds = ParseVgm(ReadFile(vgm_path_), &total);
  ASSERT_LE(cmds.size(), writes.size());
  const auto vgm_pairs =
      Restrikes(cmds, [&](size_t i, size_t j) { return writes[i].tick == writes[j].tick; });
  ASSERT_GT(vgm_pairs.size(), 500u);
  closest = ~0ull;
  for (auto [off, on] : vgm_pairs) {
    if (writes[off].tick > 0) closest = std::min(closest, cmds[on].sample - cmds[off].sample);
  }
  EXPECT_GE(closest, 1u);
}

TEST(SongOutputsShort, VgmOfAPartialRunHasNoLoopAndEndsSilenced) {
  const std::string path = testing::TempDir() + "opl2_part_" + std::to_string(getpid()) + ".vgm";
  std::string error;
  std::unique_ptr<radplay::Sink> vgm = radplay::OpenVgmSink(path, &error);
  ASSERT_TRUE(vgm) << error;
  radplay::PlayOptions options;
  options.limit_ticks = true;
  options.ticks = 101;  // ends between two line ticks of the first pattern
  ASSERT_TRUE(radplay::Play(ModuleImage, options, {vgm.get()}).accepted);
  ASSERT_TRUE(vgm->Finish(&error)) << error;
  ASSERT_TRUE(vgm->Commit(&error)) << error;
  const std::vector<uint8_t> f = ReadFile(path);
  std::remove(path.c_str());
  EXPECT_EQ(Le32(f, 0x1C), 0u);
  EXPECT_EQ(Le32(f, 0x20), 0u);
  uint64_t total = 0;
  const std::vector<VgmCommand> cmds = ParseVgm(f, &total);
  EXPECT_EQ(total, radplay::TickEndSample(101, 44100));
  ASSERT_GE(cmds.size(), 214u);
  for (size_t i = 0; i < 214; ++i) {
    const VgmCommand& c = cmds[cmds.size() - 214 + i];
    EXPECT_EQ(c.reg, 0x20 + i);
    EXPECT_EQ(c.value, 0);
    EXPECT_EQ(c.sample, total);
  }
}

// The VGM streams into its file: 20 million writes (60 MB of commands) leave
// the process's peak memory where it was, and the header counts them all.
TEST(SongOutputsShort, VgmStreamsInBoundedMemory) {
  const std::string path = testing::TempDir() + "opl2_long_" + std::to_string(getpid()) + ".vgm";
  std::string error;
  std::unique_ptr<radplay::Sink> vgm = radplay::OpenVgmSink(path, &error);
  ASSERT_TRUE(vgm) << error;
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  constexpr uint64_t kWrites = 20'000'000;
  for (uint64_t i = 0; i < kWrites; ++i) vgm->WriteAt(0, 1, 0xA0, static_cast<uint8_t>(i));
  ASSERT_TRUE(vgm->Finish(&error)) << error;
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  ASSERT_TRUE(vgm->Commit(&error)) << error;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> header(0x80);
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  std::remove(path.c_str());
  EXPECT_GE(static_cast<uint64_t>(st.st_size), 3 * kWrites);
  EXPECT_EQ(Le32(header, 0x04), static_cast<uint32_t>(st.st_size - 4));
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024)
      << "KiB more at the peak, from " << before.ru_maxrss;
}

}  // namespace
