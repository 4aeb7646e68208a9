// radplay's playing loop and log: tick numbering and one pass. The built-in
// song's register writes are held against their golden log in
// golden_log_test.cpp.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "advert/assets/assets.h"
#include "tests/player/module_builder.h"
#include "radplay/log_sink.h"
#include "radplay/play.h"

namespace playertest {
namespace {

// Keeps the start of the log text of a run ("T RR VV" lines).
class TextSink : public radplay::Sink {
 public:
  void Write(uint64_t tick, uint8_t reg, uint8_t value) override {
    char line[40];
    std::snprintf(line, sizeof line, "%llu %02X %02X\n", static_cast<unsigned long long>(tick), reg,
                  value);
    if (text.size() < 4096) text += line;
    ticks.push_back(tick);
  }
  void TickEnd(uint64_t tick) override { ends.push_back(tick); }
  std::string text;
  std::vector<uint64_t> ticks;
  std::vector<uint64_t> ends;
};

TEST(Radplay, BuiltInSongOnePass) {
  TextSink sink;
  radplay::PlayResult result = radplay::Play(ModuleImage, {}, {&sink});
  ASSERT_TRUE(result.accepted);
  // 21 orders of 64 lines, 2 ticks a line.
  EXPECT_EQ(result.ticks, 21u * 64u * 2u);
  ASSERT_EQ(sink.ends.size(), result.ticks);
  for (size_t i = 0; i < sink.ends.size(); ++i) ASSERT_EQ(sink.ends[i], i + 1);
  // PlayerInit's 217 writes and the final 214 carry tick 0; in between the
  // tick numbers never go down.
  ASSERT_GT(sink.ticks.size(), 217u + 214u);
  for (size_t i = 0; i < 217; ++i) EXPECT_EQ(sink.ticks[i], 0u);
  for (size_t i = sink.ticks.size() - 214; i < sink.ticks.size(); ++i) EXPECT_EQ(sink.ticks[i], 0u);
  EXPECT_EQ(sink.ticks[217], 1u);
  for (size_t i = 218; i < sink.ticks.size() - 214; ++i)
    ASSERT_LE(sink.ticks[i - 1], sink.ticks[i]);
  EXPECT_EQ(sink.text.substr(0, 16), "0 20 00\n0 21 00\n");
}

TEST(Radplay, TickLimitAndRejectedModules) {
  TextSink sink;
  radplay::PlayOptions options;
  options.limit_ticks = true;
  options.ticks = 5;
  EXPECT_EQ(radplay::Play(ModuleImage, options, {&sink}).ticks, 5u);
  EXPECT_EQ(sink.ends.size(), 5u);

  std::vector<uint8_t> bad = BuildModule(ModuleDraft{});
  bad[16] = 0x20;
  TextSink rejected;
  radplay::PlayResult result = radplay::Play(bad.data(), options, {&rejected});
  EXPECT_FALSE(result.accepted);
  EXPECT_EQ(result.ticks, 0u);
  EXPECT_EQ(rejected.ticks.size(), 217u + 214u);
}

TEST(Radplay, OnePassEndsWhereTheOrderListComesBack) {
  struct Case {
    const char* name;
    uint8_t speed;
    std::vector<uint8_t> orders;
    int break_line;  // in pattern 0 (to line 0 of the next), -1 for none
    uint64_t ticks;
  } cases[] = {
      {"one order", 3, {0}, -1, 64 * 3},
      {"jump", 1, {0, 1, 0x81, 0}, -1, 128},
      {"break", 2, {0, 1}, 5, 6 * 2 + 1 + 64 * 2},
      {"speed 0", 0, {0}, -1, 64 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleDraft draft;
    draft.flags = c.speed;
    draft.orders = c.orders;
    draft.patterns[0] = {{0, {E(0, 1, 4)}}};
    if (c.break_line >= 0) {
      draft.patterns[0].push_back({static_cast<uint8_t>(c.break_line), {E(0, 0, 0, 0, 0xD, 0)}});
    }
    draft.patterns[1] = {{0, {E(1, 1, 4)}}};
    std::vector<uint8_t> m = BuildModule(draft);
    EXPECT_EQ(radplay::Play(m.data(), {}, {}).ticks, c.ticks);
  }
}

TEST(Radplay, LogLines) {
  std::string path = ::testing::TempDir() + "radplay_log_test.txt";
  std::string error;
  auto sink = radplay::OpenLogSink(path, &error);
  ASSERT_TRUE(sink) << error;
  sink->Write(0, 0x20, 0x00);
  sink->Write(1234, 0xB2, 0x3E);
  ASSERT_TRUE(sink->Finish(&error)) << error;
  ASSERT_TRUE(sink->Commit(&error)) << error;
  std::FILE* f = std::fopen(path.c_str(), "r");
  ASSERT_TRUE(f);
  char buffer[64] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(std::string(buffer, n), "0 20 00\n1234 B2 3E\n");
  EXPECT_FALSE(radplay::OpenLogSink("/nonexistent-dir/x.log", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace playertest
