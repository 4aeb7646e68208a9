// advert --record: the capture's length in frames and samples, and its
// timing, for a given --seconds.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/command_line.h"
#include "advert/host/record.h"
#include "platform/pc/clock.h"
#include "support/png.h"
#include "support/wav.h"
#include "radplay/play.h"
#include "radplay/wav_sink.h"

namespace {

struct Gif {
  int width = 0, height = 0;
  int frames = 0;
  int total_delay_cs = 0;
  int min_delay_cs = 1000;
  int frame_100_colours = 0;  // distinct colours in the whole picture of frame 100
};

Gif ReadGif(const std::string& path) {
  Gif result;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) return result;
  if (DGifSlurp(gif) == GIF_OK) {
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.frames = gif->ImageCount;
    // Each frame after the first may hold only the rectangle that changed.
    std::vector<uint32_t> picture(gif->SWidth * gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& image = gif->SavedImages[i];
      const GifImageDesc& d = image.ImageDesc;
      const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const GifColorType& c = map->Colors[image.RasterBits[y * d.Width + x]];
          picture[(d.Top + y) * gif->SWidth + d.Left + x] = c.Red << 16 | c.Green << 8 | c.Blue;
        }
      }
      if (i == 99) {
        result.frame_100_colours =
            static_cast<int>(std::set<uint32_t>(picture.begin(), picture.end()).size());
      }
      GraphicsControlBlock gcb;
      if (DGifSavedExtensionToGCB(gif, i, &gcb) != GIF_OK) continue;
      result.total_delay_cs += gcb.DelayTime;
      if (gcb.DelayTime < result.min_delay_cs) result.min_delay_cs = gcb.DelayTime;
    }
  }
  DGifCloseFile(gif, &error);
  return result;
}

// The WAV's sample count and the largest sample's magnitude.
bool ReadWav(const std::string& path, long* samples, int* peak) {
  support::WavSound sound;
  std::string error;
  if (!support::ReadWav(path, &sound, &error)) return false;
  *samples = static_cast<long>(sound.samples.size());
  *peak = 0;
  for (int16_t s : sound.samples) *peak = std::max(*peak, std::abs(static_cast<int>(s)));
  return true;
}

int Record(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"advert", "--record", dir});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine line;
  const int parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &line);
  if (parsed >= 0) return parsed;
  return RunRecord(line.record);
}

TEST(Record, ThreeSecondsGiveTheirFramesAndSamples) {
  std::string dir = testing::TempDir() + "record_three";
  std::filesystem::remove_all(dir);
  ASSERT_EQ(Record(dir, {"--seconds", "3"}), 0);
  // Retrace n starts at n x 800 x 449 / 25.175 MHz; 210 of them fall before
  // 3 s (70.086 Hz). The delays add up to the 3 s less the first frame's
  // start (1.4 cs, rounded down to 1).
  Gif gif = ReadGif(dir + "/advert.gif");
  // Stretched to 4:3, as the monitor shows the picture.
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 480);
  EXPECT_EQ(gif.frames, 210);
  // Retrace 100: the border lines drawn, the pictures sliding in.
  EXPECT_EQ(gif.frame_100_colours, 18);
  EXPECT_EQ(gif.total_delay_cs, 299);
  EXPECT_GE(gif.min_delay_cs, 1);
  // 3 s at 3,579,545 / 72 Hz: 149,147.7 samples.
  long samples = 0;
  int peak = 0;
  ASSERT_TRUE(ReadWav(dir + "/advert.wav", &samples, &peak));
  EXPECT_EQ(samples, 149147);
  EXPECT_GT(peak, 1000) << "the music is silent";
  support::PngImage end_screen;
  std::string error;
  ASSERT_TRUE(support::ReadPng(dir + "/endscreen.png", &end_screen, &error)) << error;
  EXPECT_EQ(end_screen.width, 640u);
  EXPECT_EQ(end_screen.height, 480u);
}

TEST(Record, EverySecondFrameKeepsTheTimeAndEndsAtTheKey) {
  std::string dir = testing::TempDir() + "record_every";
  std::filesystem::remove_all(dir);
  // The key at 1 s: the frame loop is not reached, the opening ends, the
  // loop sees the key at its first query and the fade follows; the capture
  // stops where the program ends, before 10 s.
  ASSERT_EQ(Record(dir, {"--seconds", "10", "--key-at", "1", "--every", "2", "--raw-size"}), 0);
  Gif gif = ReadGif(dir + "/advert.gif");
  EXPECT_EQ(gif.width, 320);
  EXPECT_EQ(gif.height, 200);
  // Opening 222 + frame loop 11 + fade 63 retraces, then the end screen.
  EXPECT_EQ(gif.frames, (222 + 11 + 63 + 1) / 2);
  // Retrace 199, in full colour even when an earlier run in this process
  // faded the palette out.
  EXPECT_EQ(gif.frame_100_colours, 31);
  EXPECT_GE(gif.min_delay_cs, 2);
  long samples = 0;
  int peak = 0;
  ASSERT_TRUE(ReadWav(dir + "/advert.wav", &samples, &peak));
  EXPECT_LT(samples, 10 * 49716);
  // The end screen as the window draws it: 80 x 28 cells of 8 x 14.
  support::PngImage end_screen;
  std::string error;
  ASSERT_TRUE(support::ReadPng(dir + "/endscreen.png", &end_screen, &error)) << error;
  EXPECT_EQ(end_screen.width, 640u);
  EXPECT_EQ(end_screen.height, 392u);
}

// The capture's music is the chip's as radplay renders it: the same samples
// from the first tick on (the capture starts at power-on, radplay's file at
// tick 1).
TEST(Record, MusicEqualsRadplaysFromTheFirstTick) {
  std::string dir = testing::TempDir() + "record_radplay";
  std::filesystem::remove_all(dir);
  ASSERT_EQ(Record(dir, {"--seconds", "3", "--raw-size"}), 0);
  support::WavSound capture;
  std::string error;
  ASSERT_TRUE(support::ReadWav(dir + "/advert.wav", &capture, &error)) << error;

  constexpr uint64_t kTicks = 50;  // 2.7 s, inside the capture
  const std::string path = dir + "/radplay.wav";
  {
    std::unique_ptr<radplay::Sink> wav = radplay::OpenWavSink(path, &error);
    ASSERT_TRUE(wav) << error;
    radplay::PlayOptions options;
    options.limit_ticks = true;
    options.ticks = kTicks;
    ASSERT_TRUE(radplay::Play(ModuleImage, options, {wav.get()}).accepted);
    ASSERT_TRUE(wav->Finish(&error)) << error;
    ASSERT_TRUE(wav->Commit(&error)) << error;
  }
  support::WavSound played;
  ASSERT_TRUE(support::ReadWav(path, &played, &error)) << error;
  ASSERT_EQ(played.samples.size(), radplay::WavSamplesOfTicks(kTicks));
  const size_t origin = pc::OplSampleOfTick(1);
  ASSERT_GE(capture.samples.size(), origin + played.samples.size());
  size_t differing = 0;
  for (size_t i = 0; i < played.samples.size(); ++i) {
    differing += capture.samples[origin + i] != played.samples[i];
  }
  EXPECT_EQ(differing, 0u) << "of " << played.samples.size();
}

}  // namespace
