// The intro's smoke, text pages, compositor and driver, on the simulated PC.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "platform/keyboard.h"
#include "platform/pc/keys.h"
#include "platform/sim/sim.h"
#include "platform/video.h"

namespace {

constexpr uint64_t kOpening = 222;  // retraces before loop frame 1 begins
constexpr pc::Key kSpace = pc::kSpaceKey;

class IntroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    IntroResetState();
  }
};

// ---- Reference models: the pass and the compositor as plainly stated ----------

void ReferenceDiffuse(uint8_t* f) {
  for (int o = 80; o <= 49519; ++o) {
    int s = f[o + 80] + f[o - 80] + f[o - 1] + f[o + 1];
    if (o >= 12400) s += f[o - 12400];
    f[o] = static_cast<uint8_t>(s / 5);
  }
}

void ReferenceComposite(uint8_t* fb, const uint8_t* smoke, const uint8_t* text, uint8_t fading,
                        int8_t timer, uint8_t* brightness) {
  for (int r = 0; r < 150; ++r) {
    const int y = 25 + r;
    for (int x = 0; x < 320; ++x) {
      const int o = 320 * y + x;
      if (o <= 13439 && TopPicture[320 * (y - 6) + x] != 0) continue;
      if (o >= 46635 && CornerPicture[320 * (y - 145) + x] != 0) continue;
      const int s = smoke[37200 + 80 * r + x];
      const int t = text[320 * y + x];
      int level;
      if (t == 0) {
        level = 0;
      } else if (fading) {
        *brightness = static_cast<uint8_t>(timer);
        level = *brightness;
      } else if (t >= 48) {
        level = 48;
      } else {
        level = *brightness;
      }
      fb[o] = static_cast<uint8_t>((s + level) / 4);
    }
  }
}

int ShownSmokeMax() {
  return *std::max_element(SmokeField + 37200, SmokeField + 37200 + 80 * 149 + 320);
}

// ---- Smoke field -----------------------------------------------------------------

TEST_F(IntroTest, RandomSequenceAndFirstSeedingRuns) {
  const uint16_t expected[] = {0x0001, 0x8406, 0xAC1F, 0x589C, 0x2B0D, 0x8B42, 0xC04B, 0x6D78};
  for (uint16_t e : expected) EXPECT_EQ(NextRandom(), e);

  IntroResetState();
  std::fill(SmokeField, SmokeField + kSmokeFieldBytes, 77);
  SeedSmoke();
  const uint8_t runs[] = {0, 254, 254, 254, 0};
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < 7; ++i) EXPECT_EQ(SmokeField[80 + 7 * k + i], runs[k]) << k;
  }
  // Exactly rows 1..154, every byte 0 or 254.
  for (int o = 0; o < 80; ++o) EXPECT_EQ(SmokeField[o], 77);
  for (int o = 80; o < 12400; ++o) ASSERT_TRUE(SmokeField[o] == 0 || SmokeField[o] == 254) << o;
  EXPECT_EQ(SmokeField[12400], 77);
  EXPECT_EQ(RandomSeed, [] {
    uint16_t s = 0;
    for (int i = 0; i < 1760; ++i) s = static_cast<uint16_t>(s * 0x8405u + 1u);
    return s;
  }());
}

TEST_F(IntroTest, DiffuseMatchesTheStraightPassBitForBit) {
  // Random fields, up to the largest byte values, and a seeded run with and
  // without seeding.
  std::vector<uint8_t> ref(kSmokeFieldBytes);
  std::mt19937 rng(1234);
  for (int round = 0; round < 3; ++round) {
    for (int o = 80; o < 49520; ++o) {
      SmokeField[o] = static_cast<uint8_t>(round == 2 ? 255 - (rng() & 1) : rng() % 256);
    }
    std::copy(SmokeField, SmokeField + kSmokeFieldBytes, ref.begin());
    DiffuseSmoke();
    ReferenceDiffuse(ref.data());
    ASSERT_TRUE(std::equal(ref.begin(), ref.end(), SmokeField)) << "round " << round;
  }
  IntroResetState();
  std::fill(ref.begin(), ref.end(), 0);
  for (int frame = 1; frame <= 40; ++frame) {
    if (frame <= 30) {
      SeedSmoke();
      std::copy(SmokeField + 80, SmokeField + 12400, ref.begin() + 80);
    }
    DiffuseSmoke();
    ReferenceDiffuse(ref.data());
    ASSERT_TRUE(std::equal(ref.begin(), ref.end(), SmokeField)) << "frame " << frame;
  }
}

TEST_F(IntroTest, SmokeFadesInAndStaysInItsRange) {
  const int first_maxima[] = {7, 16, 26, 40, 51, 62};
  for (int frame = 1; frame <= 300; ++frame) {
    SeedSmoke();
    DiffuseSmoke();
    if (frame <= 6) {
      EXPECT_EQ(ShownSmokeMax(), first_maxima[frame - 1]) << frame;
    }
    if (frame >= 21) {
      auto [lo, hi] = std::minmax_element(SmokeField + 37200, SmokeField + 37200 + 80 * 149 + 320);
      ASSERT_GE(*lo, 32) << frame;
      ASSERT_LE(*hi, 107) << frame;
    }
    ASSERT_EQ(std::count(SmokeField, SmokeField + kSmokeFieldBytes, 255), 0) << frame;
  }
  // Without seeding the field only darkens; rows 0 and 619 never change.
  int max = *std::max_element(SmokeField, SmokeField + kSmokeFieldBytes);
  for (int pass = 0; pass < 15; ++pass) {
    DiffuseSmoke();
    int now = *std::max_element(SmokeField, SmokeField + kSmokeFieldBytes);
    ASSERT_LE(now, max);
    max = now;
  }
  EXPECT_EQ(std::count(SmokeField, SmokeField + 80, 0), 80);
  EXPECT_EQ(std::count(SmokeField + 49520, SmokeField + 49600, 0), 80);
  // A black field stays black.
  IntroResetState();
  DiffuseSmoke();
  EXPECT_EQ(std::count(SmokeField, SmokeField + kSmokeFieldBytes, 0), kSmokeFieldBytes);
}

// ---- Text pages -------------------------------------------------------------------

struct TextFrame {
  uint16_t y, pos;
  int8_t timer;
  uint8_t fading, brightness;
  bool layer_empty;
  bool operator==(const TextFrame&) const = default;
};

// Runs `frames` text steps, each followed by the compositor (which lowers
// TextBrightness during fades); element f is the state after frame f.
std::vector<TextFrame> RunText(int frames) {
  std::vector<TextFrame> out(1);
  for (int f = 1; f <= frames; ++f) {
    TextStep();
    CompositeFrame();
    bool empty =
        std::all_of(TextLayer, TextLayer + kTextLayerBytes, [](uint8_t b) { return b == 0; });
    out.push_back({TextY, TextPos, PageTimer, PageFading, TextBrightness, empty});
  }
  return out;
}

TEST_F(IntroTest, TextTimingWithTheBuiltInStream) {
  const auto t = RunText(1300);
  // Initial wait: 46, 42, ..., 2, then -2; the first pass is frame 13 and
  // draws with level 0, so the line first shows in frame 14.
  for (int f = 1; f <= 12; ++f) EXPECT_EQ(t[f].timer, 46 - 4 * f) << f;
  for (int f = 1; f <= 12; ++f) EXPECT_EQ(t[f].brightness, 0) << f;
  EXPECT_EQ(t[13].brightness, 4);
  EXPECT_TRUE(t[13].layer_empty);
  EXPECT_FALSE(t[14].layer_empty);
  // The first line opens with a 6-pixel move-down: rows 58..69.
  {
    SetUp();
    RunText(14);
    for (int y = 0; y < kTextLayerRows; ++y) {
      bool ink =
          std::any_of(TextLayer + 320 * y, TextLayer + 320 * y + 320, [](uint8_t b) { return b; });
      if (ink) {
        EXPECT_TRUE(y >= 58 && y <= 69) << y;
      }
    }
  }
  // A line: 13 passes (frames 13..25), the last one moves TextY down 16 and
  // sets the pause; the next line's first pass is frame 27.
  EXPECT_EQ(t[24].y, 52);
  EXPECT_EQ(t[25].y, 68);
  EXPECT_EQ(t[25].timer, 4);
  EXPECT_EQ(t[25].brightness, 0);
  EXPECT_EQ(t[26].timer, 0);
  EXPECT_EQ(t[26].brightness, 0);
  EXPECT_EQ(t[27].brightness, 4);
  // First page end in frame 125: the page shows at 48, 44, ..., 0 and the
  // next page's first pass clears the layer 13 frames later.
  auto first = [&](auto pred) {
    for (size_t f = 1; f < t.size(); ++f)
      if (pred(t[f])) return static_cast<int>(f);
    return -1;
  };
  EXPECT_EQ(first([](const TextFrame& s) { return s.fading == 1; }), 125);
  for (int k = 0; k <= 12; ++k) {
    EXPECT_EQ(t[125 + k].fading, 1);
    EXPECT_EQ(t[125 + k].brightness, 48 - 4 * k) << k;  // the level shown
  }
  EXPECT_EQ(t[138].fading, 0);
  EXPECT_FALSE(t[137].layer_empty);
  EXPECT_EQ(t[138].y, 52);
  // Stream end in frame 624: the layer shows at 64, 60, ..., 0, and 17 frames
  // later the stream starts again at offset 0; period 628.
  EXPECT_EQ(first([](const TextFrame& s) { return s.timer == 64; }), 624);
  EXPECT_EQ(t[624].pos, 0);
  // (The last page is empty, so no text pixel takes the level.)
  for (int k = 0; k <= 16; ++k) EXPECT_EQ(t[624 + k].timer, 64 - 4 * k) << k;
  EXPECT_EQ(t[641].fading, 0);
  EXPECT_EQ(t[641].y, 52);
  EXPECT_EQ(t[641].brightness, 4);
  // (From the first line's end on: the first wait ends at -2, a stream fade at 0.)
  for (int f = 25; f + 628 <= 1300; ++f) ASSERT_EQ(t[f], t[f + 628]) << f;
  // 5 page ends and one stream end per period.
  int page_ends = 0;
  for (int f = 13; f < 13 + 628; ++f)
    page_ends += t[f].fading && !t[f - 1].fading && t[f].timer == 48;
  EXPECT_EQ(page_ends, 5);
}

// A maker's stream: three pages of 3, 1 and 3 lines, a drop inside a line,
// far shorter than the block's room (the rest is 0). The text step follows
// the stream's own codes: 7 lines of 14 frames, 2 page ends of 13 and the
// end's 17 make a period of 141 frames.
TEST_F(IntroTest, TextFollowsAShorterStreamOfAnyLayout) {
  const std::vector<uint8_t> stream = {'A',       kLineEnd, kMoveDown, 20,       'B',
                                       kLineEnd,  kLineEnd, kPageEnd,  ' ',      'C',
                                       kMoveDown, 40,       'D',       kLineEnd, kPageEnd,
                                       kLineEnd,  kLineEnd, 'E',       kLineEnd, kStreamEnd};
  uint8_t saved[kTextStreamCapacity];
  std::memcpy(saved, IntroAssets.Text, sizeof saved);
  std::memset(IntroAssets.Text, 0, sizeof saved);
  std::memcpy(IntroAssets.Text, stream.data(), stream.size());
  const auto t = RunText(13 + 3 * 141);
  std::memcpy(IntroAssets.Text, saved, sizeof saved);

  auto met = [&](int timer) {
    std::vector<int> frames;
    for (size_t f = 13; f < t.size(); ++f) {
      if (t[f].timer == timer && t[f - 1].timer != timer + 4) frames.push_back(static_cast<int>(f));
    }
    return frames;
  };
  // Page ends after 3 lines and after 3 + 1; the end after all 7.
  EXPECT_EQ(met(48),
            (std::vector<int>{13 + 3 * 14, 13 + 4 * 14 + 13, 13 + 141 + 3 * 14,
                              13 + 141 + 4 * 14 + 13, 13 + 282 + 3 * 14, 13 + 282 + 4 * 14 + 13}));
  EXPECT_EQ(met(64), (std::vector<int>{13 + 7 * 14 + 2 * 13, 13 + 141 + 7 * 14 + 2 * 13,
                                       13 + 282 + 7 * 14 + 2 * 13}));
  for (int f = 25; f + 141 < static_cast<int>(t.size()); ++f) ASSERT_EQ(t[f], t[f + 141]) << f;
  // Page 2's one line: 'C' at row 52, 'D' 40 rows lower from column 0.
  {
    SetUp();
    std::memset(IntroAssets.Text, 0, sizeof saved);
    std::memcpy(IntroAssets.Text, stream.data(), stream.size());
    RunText(13 + 3 * 14 + 13 + 13);
    std::memcpy(IntroAssets.Text, saved, sizeof saved);
    int first_ink = -1, last_ink = -1, leftmost = 320;
    for (int y = 0; y < kTextLayerRows; ++y) {
      for (int x = 0; x < 320; ++x) {
        if (TextLayer[320 * y + x]) {
          if (first_ink < 0) first_ink = y;
          last_ink = y;
          leftmost = std::min(leftmost, x);
        }
      }
    }
    EXPECT_GE(first_ink, 52);
    EXPECT_LE(first_ink, 63);
    EXPECT_GE(last_ink, 92);
    EXPECT_LE(last_ink, 103);
    EXPECT_LT(leftmost, 8);  // 'D' back at column 0, 'C' one cell in
  }
}

TEST_F(IntroTest, AWaitingKeyCutsEachPassToOneCharacter) {
  RunText(12);
  sim::Pc().keyboard.Push(kSpace);
  auto inked = [] {
    return std::count_if(TextLayer, TextLayer + kTextLayerBytes, [](uint8_t b) { return b; });
  };
  // Every pass stops after its first drawn character: the same glyph is
  // redrawn, 13 passes, then TextPos stands just after it.
  long after_second = 0;
  for (int pass = 1; pass <= 13; ++pass) {
    TextStep();
    if (pass == 2) after_second = inked();
  }
  EXPECT_GT(after_second, 0);
  EXPECT_EQ(inked(), after_second);
  EXPECT_EQ(TextY, 68);
  // TextPos is just after the line's first character.
  int p = 0;
  while (TextStream[p] == 6 || TextStream[p] == 32) p += TextStream[p] == 6 ? 2 : 1;
  EXPECT_EQ(TextPos, p + 1);
  EXPECT_EQ(PageTimer, 4);
}

// ---- Compositor -------------------------------------------------------------------

TEST_F(IntroTest, CompositorMasksAndLevels) {
  std::mt19937 rng(99);
  uint8_t* fb = VideoFramebuffer();
  struct Case {
    uint8_t fading;
    int8_t timer;
    uint8_t brightness;
    bool text_only_under_masks;
  };
  // Levels that are not multiples of 4 never arise from the text pages but
  // keep to the same rule.
  const Case cases[] = {{0, -2, 20, false}, {0, 0, 0, false}, {1, 36, 44, false},
                        {1, 0, 12, false},  {1, 64, 8, true}, {0, 5, 23, false},
                        {1, 7, 8, false}};
  for (const Case& c : cases) {
    for (int i = 0; i < 64000; ++i) fb[i] = static_cast<uint8_t>(200 + i % 7);
    for (int o = 37200; o < 49600; ++o) SmokeField[o] = static_cast<uint8_t>(rng() % 108);
    const uint8_t levels[] = {0, 0, 0, 1, 4, 20, 47, 48, 60};
    for (int i = 0; i < kTextLayerBytes; ++i) {
      const int y = i / 320, x = i % 320;
      uint8_t t = levels[rng() % 9];
      if (c.text_only_under_masks) {
        const bool top = y >= 25 && y <= 41 && TopPicture[320 * (y - 6) + x];
        const bool corner = 320 * y + x >= 46635 && y <= 174 && CornerPicture[320 * (y - 145) + x];
        if (!top && !corner) t = 0;
      }
      TextLayer[i] = t;
    }
    std::vector<uint8_t> want(fb, fb + 64000);
    uint8_t want_brightness = c.brightness;
    ReferenceComposite(want.data(), SmokeField, TextLayer, c.fading, c.timer, &want_brightness);
    PageFading = c.fading;
    PageTimer = c.timer;
    TextBrightness = c.brightness;
    CompositeFrame();
    ASSERT_TRUE(std::equal(want.begin(), want.end(), fb)) << int(c.fading) << " " << int(c.timer);
    EXPECT_EQ(TextBrightness, want_brightness);
    if (c.text_only_under_masks) {
      EXPECT_EQ(TextBrightness, c.brightness);
    }
  }
  // Smoke 0 without text is black; column 234 of rows 146..174 is masked.
  std::fill(SmokeField, SmokeField + kSmokeFieldBytes, 0);
  std::fill(TextLayer, TextLayer + kTextLayerBytes, 0);
  PageFading = 0;
  std::fill(fb, fb + 64000, 9);
  CompositeFrame();
  EXPECT_EQ(fb[320 * 100 + 5], 0);
  for (int y = 146; y <= 174; ++y) EXPECT_EQ(fb[320 * y + 234], 9) << y;
  EXPECT_EQ(fb[320 * 24 + 5], 9);  // the border rows are not the window's
  EXPECT_EQ(fb[320 * 175 + 5], 9);
}

// ---- Driver -------------------------------------------------------------------------

// A whole run of the program with a retrace hook.
struct ProgramRun {
  std::function<void(uint64_t)> on_retrace;
  int code = -1;
  uint64_t retraces = 0;
};

void RunProgram(ProgramRun& run) {
  sim::SetRetraceHook(
      [](uint64_t n, void* c) {
        auto* r = static_cast<ProgramRun*>(c);
        if (r->on_retrace) r->on_retrace(n);
      },
      &run);
  run.code = sim::Run(IntroDriver);
  run.retraces = sim::Pc().retraces;
  sim::SetRetraceHook(nullptr, nullptr);
}

uint16_t SeedAfterFrames(int frames) {
  uint16_t s = 0;
  for (int i = 0; i < 1760 * frames; ++i) s = static_cast<uint16_t>(s * 0x8405u + 1u);
  return s;
}

TEST_F(IntroTest, ExitLogicEndsTheLoopFiveFramesAfterTheFirstSighting) {
  struct Case {
    long key_retrace;  // 0: waiting from program start
    int sighting_frame;
    int last_frame;
  };
  // Loop frame N ends at retrace 222 + N; its exit logic runs right after
  // that retrace, so a key arriving with it is already seen there.
  const Case cases[] = {
      {0, 6, 11},                  // before the opening
      {kOpening + 5, 6, 11},       // from frame 6 on
      {kOpening + 6, 6, 11},       // with the retrace that ends frame 6
      {kOpening + 7, 11, 16},      // just too late for frame 6's query
      {kOpening + 199, 201, 206},  // from frame 200 on
      {kOpening + 201, 201, 206},  // with the retrace that ends frame 201
      {kOpening + 202, 206, 211},
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.key_retrace == 0) {
      sim::Pc().keyboard.Push(kSpace);
    } else {
      sim::ScheduleKeyAtRetrace(c.key_retrace, kSpace);
    }
    ProgramRun run;
    RunProgram(run);
    EXPECT_EQ(run.code, 69);
    EXPECT_EQ(run.retraces, kOpening + c.last_frame + 63) << c.key_retrace;
    // Seeding ran up to and including the frame of the first sighting.
    EXPECT_EQ(RandomSeed, SeedAfterFrames(c.sighting_frame)) << c.key_retrace;
    EXPECT_EQ(sim::Pc().keyboard.Size(), 1u);
  }
  // A key that is gone again by the next query: the counter's limit ends the
  // loop with the fifteenth frame after the sighting.
  SetUp();
  sim::Pc().keyboard.Push(kSpace);
  ProgramRun run;
  run.on_retrace = [](uint64_t n) {
    if (n == kOpening + 8) sim::Pc().keyboard.Clear();
  };
  RunProgram(run);
  EXPECT_EQ(run.retraces, kOpening + 21 + 63);
  EXPECT_EQ(RandomSeed, SeedAfterFrames(6));
}

TEST_F(IntroTest, OpeningDrawsLinesThenSlidesThePicturesIn) {
  const uint8_t* fb = VideoFramebuffer();
  auto count_row = [&](int y, uint8_t v) {
    return std::count(fb + 320 * y, fb + 320 * y + 320, v);
  };
  auto top_matches = [&](int s) {  // the top picture as slide step s leaves it
    for (int y = 6; y <= 41; ++y)
      for (int x = 0; x <= 141 - s; ++x)
        if (fb[320 * y + x] != TopPicture[320 * (y - 6) + x + s - 1]) return false;
    return true;
  };
  auto corner_matches = [&](int s) {
    for (int y = 145; y <= 199; ++y)
      for (int x = 234 + s; x <= 319; ++x)
        if (fb[320 * y + x] != CornerPicture[320 * (y - 145) + x - s + 1]) return false;
    return true;
  };
  sim::Pc().keyboard.Push(kSpace);
  ProgramRun run;
  std::vector<std::string> failures;
  auto check = [&](bool ok, const char* what, uint64_t n) {
    if (!ok) failures.push_back(std::string(what) + " at retrace " + std::to_string(n));
  };
  // At retrace n the framebuffer holds the work of the steps before it.
  run.on_retrace = [&](uint64_t n) {
    if (n == 1) check(std::count(fb, fb + 64000, 0) == 64000, "blank start", n);
    if (n == 2) {
      check(count_row(24, 255) == 4 && fb[320 * 24 + 316] == 255, "top line step 0", n);
      check(count_row(175, 255) == 4 && fb[320 * 175 + 0] == 255, "bottom line step 0", n);
    }
    if (n == 81) check(count_row(24, 255) == 320 && count_row(175, 255) == 320, "lines done", n);
    if (n == 82) check(count_row(6, 0) + count_row(30, 0) == 640, "slide step 1 draws nothing", n);
    if (n == 83) check(top_matches(141) && fb[320 * 6 + 1] == 0, "top picture's first column", n);
    if (n == 138)
      check(std::count(fb + 320 * 180 + 235, fb + 320 * 180 + 320, 0) == 85, "corner not yet", n);
    if (n == 139) check(corner_matches(85), "corner picture's first column", n);
    if (n == kOpening) {
      check(top_matches(2) && corner_matches(2), "second-last slide step", n);
      check(PageTimer == 46, "no frame before retrace 222", n);
    }
    if (n == kOpening + 1) {
      check(PageTimer == 42, "frame 1 ends at retrace 223", n);
      for (int y = 146; y <= 174; ++y) check(fb[320 * y + 234] == 0, "outline column", n);
      for (int y = 175; y <= 199; ++y)  // rows below the window keep the picture
        for (int x = 235; x <= 319; ++x)
          check(fb[320 * y + x] == CornerPicture[320 * (y - 145) + x], "corner below window", n);
      for (int y = 6; y <= 24; ++y)  // rows above the window keep the picture
        for (int x = 0; x <= 140; ++x)
          check(fb[320 * y + x] == TopPicture[320 * (y - 6) + x], "top above window", n);
    }
  };
  RunProgram(run);
  for (const auto& f : failures) ADD_FAILURE() << f;
}

TEST_F(IntroTest, ShutDownFadesToBlackAndLeavesTheEndScreen) {
  sim::Pc().record_opl = true;
  sim::ScheduleKeyAtRetrace(kOpening + 20, kSpace);  // sighted in frame 21, loop ends in 26
  ProgramRun run;
  std::vector<std::array<uint8_t, 768>> fade;
  run.on_retrace = [&](uint64_t n) {
    if (n > kOpening + 26) {
      std::array<uint8_t, 768> p;
      std::memcpy(p.data(), sim::Pc().dac.Entries(), 768);
      fade.push_back(p);
    }
  };
  RunProgram(run);
  EXPECT_EQ(run.code, 69);
  ASSERT_EQ(fade.size(), 63u);
  for (int step = 1; step <= 63; ++step) {
    for (int i = 0; i < 768; ++i) {
      ASSERT_EQ(fade[step - 1][i], std::max(0, BuiltInPalette[i] - step)) << step << " " << i;
    }
  }
  EXPECT_EQ(std::count(DacPalette, DacPalette + 768, 0), 768);
  const auto& m = sim::Pc();
  EXPECT_EQ(m.video.mode, 3);
  EXPECT_EQ(m.video.rows, 28);
  EXPECT_EQ(m.video.char_height, 14);
  EXPECT_TRUE(std::equal(EndScreen, EndScreen + 4000, m.video.text));
  for (int i = 4000; i < 80 * 28 * 2; i += 2) {
    ASSERT_EQ(m.video.text[i], 0x20);
    ASSERT_EQ(m.video.text[i + 1], 0x07);
  }
  EXPECT_EQ(m.video.cursor_page, 0);
  EXPECT_EQ(m.video.cursor_row, 25);
  EXPECT_EQ(m.video.cursor_column, 0);
  EXPECT_EQ(m.keyboard.Size(), 1u);
  for (int r = 0x20; r <= 0xF5; ++r)
    ASSERT_EQ(m.opl_device.Chip().Register(static_cast<uint8_t>(r)), 0) << r;
  // The tick source is gone: the last OPL writes are the silence, none after.
  ASSERT_FALSE(m.opl_writes.empty());
  EXPECT_EQ(m.opl_writes.back().reg, 0xF5);
  EXPECT_FALSE(m.opl_writes.back().in_interrupt);
}

}  // namespace
