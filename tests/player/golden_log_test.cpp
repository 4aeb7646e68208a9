// The built-in song's complete register-write log for one pass, held against
// the log in builtin_song.log. When the song or the player changes on
// purpose, write the new log with
//   build/bin/radplay --log tests/player/builtin_song.log
// and review its diff.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "radplay/play.h"

namespace playertest {
namespace {

// Collects the writes of a run as radplay --log prints them: "T RR VV".
class LogLines : public radplay::Sink {
 public:
  void Write(uint64_t tick, uint8_t reg, uint8_t value) override {
    char line[40];
    std::snprintf(line, sizeof line, "%llu %02X %02X", static_cast<unsigned long long>(tick), reg,
                  value);
    lines.emplace_back(line);
  }
  std::vector<std::string> lines;
};

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Both logs around their first difference: a few lines of context, then the
// expected and the actual lines up to a few past it.
std::string FirstDifference(const std::vector<std::string>& expected,
                            const std::vector<std::string>& actual) {
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  if (at == expected.size() && at == actual.size()) return "";
  constexpr size_t kContext = 3, kAfter = 5;
  const size_t from = at > kContext ? at - kContext : 0;
  std::string text = "first difference at line " + std::to_string(at + 1) + " (expected " +
                     std::to_string(expected.size()) + " lines, got " +
                     std::to_string(actual.size()) + ")\n";
  for (size_t i = from; i < at; ++i) text += "  " + expected[i] + "\n";
  for (size_t i = at; i < expected.size() && i < at + kAfter; ++i)
    text += "- " + expected[i] + "\n";
  for (size_t i = at; i < actual.size() && i < at + kAfter; ++i) text += "+ " + actual[i] + "\n";
  return text;
}

TEST(Radplay, BuiltInSongGoldenLog) {
  const std::vector<std::string> expected = ReadLines(GOLDEN_LOG);
  ASSERT_FALSE(expected.empty()) << "cannot read " << GOLDEN_LOG;
  LogLines log;
  ASSERT_TRUE(radplay::Play(ModuleImage, {}, {&log}).accepted);
  const std::string difference = FirstDifference(expected, log.lines);
  EXPECT_TRUE(difference.empty()) << difference;
}

// The report shows where two logs part: context, then both sides.
TEST(Radplay, GoldenLogReportShowsTheFirstDifference) {
  const std::vector<std::string> expected = {"0 20 00", "1 A0 41", "1 B0 32", "2 A0 41"};
  EXPECT_EQ(FirstDifference(expected, expected), "");
  EXPECT_EQ(FirstDifference(expected, {"0 20 00", "1 A0 41", "1 B0 2E", "2 A0 41"}),
            "first difference at line 3 (expected 4 lines, got 4)\n"
            "  0 20 00\n  1 A0 41\n- 1 B0 32\n- 2 A0 41\n+ 1 B0 2E\n+ 2 A0 41\n");
  EXPECT_EQ(FirstDifference(expected, {"0 20 00"}),
            "first difference at line 2 (expected 4 lines, got 1)\n"
            "  0 20 00\n- 1 A0 41\n- 1 B0 32\n- 2 A0 41\n");
}

}  // namespace
}  // namespace playertest
