// advert --headless: exit codes, snapshots and the end screen file.
#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/host/command_line.h"
#include "advert/host/headless.h"
#include "advert/intro/intro.h"
#include "platform/pc/keys.h"
#include "platform/sim/sim.h"

namespace {

struct Png {
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<png_color> palette;
  std::vector<uint8_t> pixels;
};

bool ReadPng(const std::string& path, Png* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->bit_depth = png_get_bit_depth(png, info);
  out->colour_type = png_get_color_type(png, info);
  png_colorp pal = nullptr;
  int n = 0;
  png_get_PLTE(png, info, &pal, &n);
  out->palette.assign(pal, pal + n);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y)
    png_read_row(png, out->pixels.data() + y * out->width, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

int Headless(std::vector<std::string> args) {
  args.insert(args.begin(), {"advert", "--headless"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine line;
  const int parsed = ParseCommandLine(static_cast<int>(args.size()), argv.data(), &line);
  return parsed >= 0 ? parsed : RunHeadless(line.headless);
}

class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("advert_headless_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(HeadlessTest, KeyRunWritesExactFramesAndTheEndScreen) {
  const std::string out = (dir_ / "frames").string();
  const std::string end = (dir_ / "end.bin").string();
  ASSERT_EQ(
      Headless({"--key-frame", "200", "--snap", "1,14,125", "--out", out, "--end-screen", end}),
      69);

  // The same run in this process, captured at the retraces that end the frames.
  std::map<uint64_t, std::vector<uint8_t>> frames;
  sim::Reset();
  IntroResetState();
  sim::ScheduleKeyAtRetrace(222 + 199, pc::kSpaceKey);
  sim::SetRetraceHook(
      [](uint64_t n, void* c) {
        if (n == 223 || n == 236 || n == 347) {
          const uint8_t* fb = sim::Pc().video.framebuffer;
          (*static_cast<std::map<uint64_t, std::vector<uint8_t>>*>(c))[n - 222].assign(fb,
                                                                                       fb + 64000);
        }
      },
      &frames);
  EXPECT_EQ(sim::Run(IntroDriver), 69);
  sim::SetRetraceHook(nullptr, nullptr);

  for (int frame : {1, 14, 125}) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%05d.png", frame);
    Png png;
    ASSERT_TRUE(ReadPng(out + "/" + name, &png)) << name;
    EXPECT_EQ(png.width, 320);
    EXPECT_EQ(png.height, 200);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);
    for (int i = 0; i < 256; ++i) {
      EXPECT_EQ(png.palette[i].red, (BuiltInPalette[3 * i] * 255 + 31) / 63) << i;
      EXPECT_EQ(png.palette[i].blue, (BuiltInPalette[3 * i + 2] * 255 + 31) / 63) << i;
    }
    EXPECT_EQ(png.pixels, frames[frame]) << name;
  }
  std::ifstream f(end, std::ios::binary);
  std::vector<uint8_t> text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(text.size(), 80u * 28 * 2);
  EXPECT_TRUE(std::equal(EndScreen, EndScreen + 4000, text.begin()));
  EXPECT_EQ(text[4000], 0x20);
  EXPECT_EQ(text[4001], 0x07);
}

// The 4:3 snapshot is the raw one with its pixels doubled across and its
// rows repeated 2, 3, 2, 3, 2 times in every five, as a VGA monitor's
// 4:3 picture shows the 200 lines.
TEST_F(HeadlessTest, Snap4x3StretchesThePixelsSharply) {
  const std::string raw = (dir_ / "raw").string(), wide = (dir_ / "wide").string();
  ASSERT_EQ(Headless({"--key-frame", "200", "--snap", "125", "--out", raw}), 69);
  ASSERT_EQ(Headless({"--key-frame", "200", "--snap", "125", "--snap-4x3", "--out", wide}), 69);
  Png small, large;
  ASSERT_TRUE(ReadPng(raw + "/frame-00125.png", &small));
  ASSERT_TRUE(ReadPng(wide + "/frame-00125.png", &large));
  ASSERT_EQ(large.width, 640);
  ASSERT_EQ(large.height, 480);
  EXPECT_EQ(large.colour_type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(large.palette.size(), small.palette.size());
  EXPECT_EQ(std::memcmp(large.palette.data(), small.palette.data(),
                        small.palette.size() * sizeof(png_color)),
            0);
  std::vector<int> source_rows;
  for (int five = 0; five < 40; ++five) {
    const int repeats[5] = {2, 3, 2, 3, 2};
    for (int i = 0; i < 5; ++i) source_rows.insert(source_rows.end(), repeats[i], five * 5 + i);
  }
  ASSERT_EQ(source_rows.size(), 480u);
  int mismatches = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      mismatches += large.pixels[y * 640 + x] != small.pixels[source_rows[y] * 320 + x / 2];
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(HeadlessTest, FrameLimitRunsTheShutDownAndExitsZero) {
  const std::string end = (dir_ / "end.bin").string();
  EXPECT_EQ(Headless({"--frames", "30", "--end-screen", end}), 0);
  EXPECT_EQ(sim::Pc().retraces, 222u + 30 + 63);
  EXPECT_EQ(std::filesystem::file_size(end), 80u * 28 * 2);
  EXPECT_FALSE(sim::Pc().keyboard.Waiting());
}

TEST_F(HeadlessTest, ErrorsHaveTheirOwnCodes) {
  EXPECT_EQ(Headless({"--frames"}), 2);
  EXPECT_EQ(Headless({"--frames", "0"}), 2);
  EXPECT_EQ(Headless({"--snap", "1,x", "--out", dir_.string()}), 2);
  EXPECT_EQ(Headless({"--snap", "3"}), 2);  // no --out
  EXPECT_EQ(Headless({"--bogus", "1"}), 2);
  // The loop ends in frame 11; frame 12 never comes.
  EXPECT_EQ(Headless({"--key-frame", "1", "--snap", "11,12", "--out", dir_.string()}), 3);
  EXPECT_TRUE(std::filesystem::exists(dir_ / "frame-00011.png"));
  // An output that cannot be written.
  EXPECT_EQ(Headless({"--frames", "2", "--end-screen", (dir_ / "no" / "such" / "dir").string()}),
            1);
}

}  // namespace
