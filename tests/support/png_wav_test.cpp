// PNG and WAV files through the output helper: what is written reads back
// the same, and a failed write says why in one line, with nothing of the
// library's own on the terminal and the earlier file unchanged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/wav.h"
#include "tests/support/scratch.h"

namespace {

TEST(Png, IndexedAndRgbReadBack) {
  scratch::Folder folder("png");
  // 5 x 3, stride 8: the padding is not written.
  std::vector<uint8_t> pixels(8 * 3, 0xEE);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) pixels[y * 8 + x] = static_cast<uint8_t>(y * 5 + x);
  std::vector<uint8_t> palette;
  for (int i = 0; i < 15; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(2 * i), 255});
  support::PngView indexed{5, 3, support::PngColour::kIndexed, pixels.data(), 8, palette.data(),
                           15};
  std::string error;
  ASSERT_TRUE(support::WritePng(folder / "i.png", indexed, &error)) << error;
  support::PngImage read;
  ASSERT_TRUE(support::ReadPng(folder / "i.png", &read, &error)) << error;
  EXPECT_EQ(read.width, 5u);
  EXPECT_EQ(read.height, 3u);
  EXPECT_EQ(read.colour, support::PngColour::kIndexed);
  EXPECT_EQ(read.palette, palette);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(read.pixels[i], i);

  // RGB, 2 x 2.
  const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  support::PngView colour{2, 2, support::PngColour::kRgb, rgb.data(), 6, nullptr, 0};
  ASSERT_TRUE(support::WritePng(folder / "c.png", colour, &error)) << error;
  ASSERT_TRUE(support::ReadPng(folder / "c.png", &read, &error)) << error;
  EXPECT_EQ(read.colour, support::PngColour::kRgb);
  EXPECT_EQ(read.pixels, rgb);
  EXPECT_TRUE(read.palette.empty());
}

TEST(Png, FailuresAreOneLineAndLeaveTheEarlierFile) {
  scratch::Folder folder("png-fail");
  scratch::MakeFile(folder / "keep.png", "earlier");
  const uint8_t pixel[3] = {};
  struct Case {
    const char* name;
    std::string path;
    support::PngView image;
    const char* reason;
  } cases[] = {
      {"no palette",
       folder / "keep.png",
       {1, 1, support::PngColour::kIndexed, pixel, 1, nullptr, 0},
       "needs a palette"},
      {"zero width",
       folder / "keep.png",
       {0, 1, support::PngColour::kRgb, pixel, 3, nullptr, 0},
       "no pixels"},
      {"device full",
       "/dev/full",
       {1, 1, support::PngColour::kRgb, pixel, 3, nullptr, 0},
       "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(support::WritePng(c.path, c.image, &error));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(error.rfind("cannot write " + c.path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(scratch::ReadFile(folder / "keep.png"), "earlier");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"keep.png"});
  }
  support::PngImage read;
  std::string error;
  EXPECT_FALSE(support::ReadPng(folder / "keep.png", &read, &error));
  EXPECT_NE(error.find("keep.png"), std::string::npos);
}

TEST(Wav, StreamedSamplesReadBackAsAPlainWav) {
  scratch::Folder folder("wav");
  support::WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.Open(folder / "s.wav", 49716, &error)) << error;
  std::vector<int16_t> expected;
  for (int block = 0; block < 10; ++block) {
    std::vector<int16_t> samples(12345);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<int16_t>((block * 7919 + i * 31) % 65536 - 32768);
    ASSERT_TRUE(wav.Write(samples.data(), samples.size()));
    expected.insert(expected.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(wav.Samples(), expected.size());
  ASSERT_TRUE(wav.Commit(&error)) << error;

  // A plain RIFF WAVE file: the 44-byte header and the samples.
  const std::string bytes = scratch::ReadFile(folder / "s.wav");
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(bytes.size(), 44 + 2 * expected.size());
  support::WavSound sound;
  ASSERT_TRUE(support::ReadWav(folder / "s.wav", &sound, &error)) << error;
  EXPECT_EQ(sound.rate_hz, 49716u);
  EXPECT_EQ(sound.channels, 1);
  EXPECT_TRUE(sound.samples == expected);
}

TEST(Wav, FailuresAreOneLineAndLeaveTheEarlierFile) {
  scratch::Folder folder("wav-fail");
  const scratch::FullDisk full(64 * 1024);
  scratch::MakeFile(folder / "keep.wav", "earlier");
  const std::vector<int16_t> second(49716, 1000);
  for (const std::string& path :
       {folder / "keep.wav", folder / "missing/keep.wav", std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    support::WavWriter wav;
    std::string error;
    ::testing::internal::CaptureStderr();
    bool ok = wav.Open(path, 49716, &error);
    for (int i = 0; ok && i < 2; ++i) wav.Write(second.data(), second.size());
    if (ok) ok = wav.Commit(&error);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(ok);
    EXPECT_NE(error.find(path + ": "), std::string::npos) << error;
    EXPECT_TRUE(error.find("No space left on device") != std::string::npos ||
                error.find("No such file or directory") != std::string::npos)
        << error;
    EXPECT_EQ(scratch::ReadFile(folder / "keep.wav"), "earlier");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"keep.wav"});
  }
  support::WavSound sound;
  std::string error;
  EXPECT_FALSE(support::ReadWav(folder / "keep.wav", &sound, &error));
  EXPECT_NE(error.find("keep.wav"), std::string::npos);
}

}  // namespace
