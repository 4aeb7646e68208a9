// radplay's "what is playing" model: pattern lines as a tracker shows them,
// the description text, the line heard at each tick, seeking and the
// channel levels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "advert/player/player.h"
#include "platform/opl2/opl2.h"
#include "platform/sim/sim.h"
#include "tests/player/module_builder.h"
#include "radplay/now_playing.h"
#include "radplay/play.h"

namespace {

using playertest::E;
using radplay::Cell;

const std::string kDot = "\xC2\xB7";  // U+00B7, the middle dot

TEST(NowPlayingText, CellParts) {
  struct Case {
    Cell cell;
    std::string text;
  };
  const Case cases[] = {
      {{12, 3, 3, 0, 0}, "C-43" + kDot + kDot + kDot},  // the C closing block 3 is middle C
      {{1, 4, 0, 0, 0}, "C#4" + kDot + kDot + kDot + kDot},
      {{9, 4, 10, 0xF, 0x06}, "A-4AF06"},
      {{11, 7, 31, 0xC, 0x20}, "B-7VC20"},
      {{12, 7, 1, 0, 0}, "C-81" + kDot + kDot + kDot},
      {{0, 5, 0, 0xD, 0x00}, "---" + kDot + "D00"},
      {{15, 2, 0, 0, 0}, "off" + kDot + kDot + kDot + kDot},
      {{13, 2, 0, 0, 0}, "???" + kDot + kDot + kDot + kDot},
  };
  for (const Case& c : cases) EXPECT_EQ(radplay::CellText(c.cell), c.text);
}

// Line 0 of pattern 1 (the verse, order 1) of the built-in song: lead E-5,
// pad chord A-3 C-4 E-4, bass A-1, kick A-2; line 4 adds the snare.
TEST(NowPlaying, BuiltInSongVerseLines) {
  radplay::NowPlaying song(ModuleImage, ModuleImageSize);
  EXPECT_TRUE(song.Description().empty());
  ASSERT_EQ(song.PatternAt(1), 1);
  radplay::PatternGrid grid;
  song.DecodePattern(1, &grid);
  const std::string empty = "---" + kDot + kDot + kDot + kDot;
  auto row = [&](int line) {
    std::vector<std::string> cells;
    for (const Cell& cell : grid.lines[line]) cells.push_back(radplay::CellText(cell));
    return cells;
  };
  auto note = [&](const char* name, char instrument) {
    return std::string(name) + instrument + kDot + kDot + kDot;
  };
  EXPECT_EQ(row(0), (std::vector<std::string>{note("E-5", '2'), empty, note("A-3", '3'),
                                              note("C-4", '3'), note("E-4", '3'), note("A-1", '1'),
                                              note("A-2", '4'), empty, empty}));
  EXPECT_EQ(row(1), std::vector<std::string>(9, empty));
  EXPECT_EQ(row(4), (std::vector<std::string>{empty, empty, empty, empty, empty, empty, empty,
                                              note("A-3", '5'), empty}));
  // Pattern 2 ends its lead with a key off on line 60.
  song.DecodePattern(2, &grid);
  EXPECT_EQ(radplay::NoteText(grid.lines[60][0]), "off");
  // Absent patterns are empty.
  song.DecodePattern(20, &grid);
  for (const auto& line : grid.lines)
    for (const Cell& cell : line) ASSERT_EQ(cell, Cell{});
}

TEST(NowPlaying, PassFollowsJumps) {
  radplay::NowPlaying song(ModuleImage, ModuleImageSize);
  std::vector<uint16_t> orders;
  for (uint16_t i = 0; i <= 20; ++i) orders.push_back(i);
  EXPECT_EQ(song.Pass(), orders);

  struct Case {
    std::vector<uint8_t> list;
    std::vector<uint16_t> pass;
  };
  const Case cases[] = {
      {{3}, {0}},
      {{0, 1, 2}, {0, 1, 2}},
      {{0, 1, 2, 0x81}, {0, 1, 2}},        // back to 1: the pass is over
      {{0, 0x83, 5, 2, 0x82}, {0, 3, 2}},  // through jumps, until 3 comes round again
      {{0, 0x85}, {0}},                    // a jump outside the list ends the pass
  };
  for (const Case& c : cases) {
    EXPECT_EQ(radplay::PassOrders(c.list.data(), static_cast<uint16_t>(c.list.size())), c.pass);
  }
}

TEST(NowPlaying, DescriptionCleanedToLines) {
  playertest::ModuleDraft draft;
  draft.description = true;
  // Code page 437: 0x82 is e acute, 0xB0 a light shade; 0x01 and the tab
  // are control codes in a text.
  draft.description_text = "\r\n  Caf\x82 \xB0\x01 tune\t \r\nline two\nthree\r\n\r\n";
  draft.patterns[0] = {{0, {E(0, 1, 4, 1)}}};
  std::vector<uint8_t> module = playertest::BuildModule(draft);
  radplay::NowPlaying song(module.data(), module.size());
  EXPECT_EQ(song.Description(),
            (std::vector<std::string>{"  Caf\xC3\xA9 \xE2\x96\x91  tune", "line two", "three"}));
  // The description moves the rest of the module; the pattern is still found.
  radplay::PatternGrid grid;
  song.DecodePattern(0, &grid);
  EXPECT_EQ(radplay::NoteText(grid.lines[0][0]), "C#4");

  // A module cut short inside its description reads no further.
  radplay::NowPlaying cut(module.data(), 24);
  EXPECT_EQ(cut.Description(), (std::vector<std::string>{"  Ca"}));
  EXPECT_TRUE(cut.Pass().empty());
}

// Follows the player tick by tick, as radplay's outputs do.
class Follower : public radplay::Sink {
 public:
  explicit Follower(radplay::NowPlaying* song) : song_(song) {}
  void TickEnd(uint64_t tick) override {
    song_->Tick(tick);
    heard.push_back(song_->Now());
  }
  std::vector<radplay::Moment> heard;

 private:
  radplay::NowPlaying* song_;
};

TEST(NowPlaying, LineHeardAtEachTick) {
  radplay::NowPlaying song(ModuleImage, ModuleImageSize);
  Follower follower(&song);
  radplay::PlayOptions options;
  options.limit_ticks = true;
  options.ticks = 130;
  radplay::Play(ModuleImage, options, {&follower});
  ASSERT_EQ(follower.heard.size(), 130u);
  // Speed 2: line n sounds on ticks 2n + 1 and 2n + 2.
  for (int tick = 1; tick <= 128; ++tick) {
    const radplay::Moment& m = follower.heard[tick - 1];
    ASSERT_EQ(m.tick, static_cast<uint64_t>(tick));
    ASSERT_EQ(m.order, 0);
    ASSERT_EQ(m.line, (tick - 1) / 2) << "tick " << tick;
    ASSERT_EQ(m.speed, 2);
  }
  const radplay::Moment& next = follower.heard[128];
  EXPECT_EQ(next.order, 1);
  EXPECT_EQ(next.pattern, 1);
  EXPECT_EQ(next.line, 0);
  EXPECT_EQ(follower.heard[129].line, 0);
  EXPECT_EQ(next.Clock(), "0:07.0");  // 129 ticks at 18.2 Hz
}

// A pattern break: the break line goes on sounding for its extra tick, then
// the target line of the next order is heard.
TEST(NowPlaying, LineHeardAcrossABreak) {
  playertest::ModuleDraft draft;
  draft.flags = 0x01;  // speed 1
  draft.orders = {0, 1};
  draft.patterns[0] = {{0, {E(0, 1, 4)}}, {2, {E(0, 0, 0, 0, 0xD, 5)}}};
  draft.patterns[1] = {{5, {E(0, 3, 4)}}};
  std::vector<uint8_t> module = playertest::BuildModule(draft);
  radplay::NowPlaying song(module.data(), module.size());
  Follower follower(&song);
  radplay::PlayOptions options;
  options.limit_ticks = true;
  options.ticks = 6;
  radplay::Play(module.data(), options, {&follower});
  const int expected[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 2}, {1, 5}, {1, 6}};  // order, line
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(follower.heard[i].order, expected[i][0]) << "tick " << i + 1;
    EXPECT_EQ(follower.heard[i].line, expected[i][1]) << "tick " << i + 1;
  }
}

// Seeks along the pass, wrapping at both ends, keying every channel off.
TEST(NowPlaying, SeekMovesAlongThePass) {
  sim::Reset();
  sim::Pc().record_opl = true;
  PlayerResetState();
  ASSERT_TRUE(PlayerInit(ModuleImage));
  radplay::NowPlaying song(ModuleImage, ModuleImageSize);
  for (int tick = 1; tick <= 10; ++tick) {
    PlayerTick();
    song.Tick(tick);
  }
  ASSERT_NE(ChannelState.KeyBlock[2] & 0x20, 0);  // the pad sounds
  size_t mark = sim::Pc().opl_writes.size();

  radplay::SeekOrder(song, -1);
  song.Restart(10);
  EXPECT_EQ(PlayerState.OrderPosition, 20);
  EXPECT_EQ(PlayerState.CurrentLine, 0);
  EXPECT_EQ(PlayerState.SpeedCounter, 0);
  EXPECT_EQ(song.Now().order, 20);
  EXPECT_EQ(song.Now().pattern, 4);
  std::vector<std::pair<uint8_t, uint8_t>> writes = playertest::WritesSince(mark);
  ASSERT_EQ(writes.size(), 9u);
  for (int channel = 0; channel < 9; ++channel) {
    EXPECT_EQ(writes[channel].first, 0xB0 + channel);
    EXPECT_EQ(writes[channel].second & 0x20, 0);
  }
  // The next tick plays line 0 of order 20 from its first stored line.
  PlayerTick();
  song.Tick(11);
  EXPECT_EQ(song.Now().order, 20);
  EXPECT_EQ(song.Now().line, 0);
  EXPECT_EQ(PlayerState.CurrentLine, 1);

  radplay::SeekOrder(song, 1);
  EXPECT_EQ(PlayerState.OrderPosition, 0);
  radplay::SeekOrder(song, 2);
  EXPECT_EQ(PlayerState.OrderPosition, 2);
}

// The levels follow the carrier's envelope: a struck note is loud and a
// channel that has not played is silent.
TEST(NowPlaying, ChannelLevelsFromTheChip) {
  opl2::Chip chip;
  uint8_t levels[9];
  radplay::ChannelLevels(chip, levels);
  for (uint8_t level : levels) EXPECT_EQ(level, 0);

  // Channel 3: carrier total level 8 (6 dB), fast attack, sustained.
  chip.Write(0x01, 0x20);
  chip.Write(0x2B, 0x21);
  chip.Write(0x4B, 0x08);
  chip.Write(0x6B, 0xF0);
  chip.Write(0x8B, 0x00);
  chip.Write(0xA3, 0x41);
  chip.Write(0xB3, 0x32);
  int16_t samples[2048];
  chip.Generate(samples, 2048);
  radplay::ChannelLevels(chip, levels);
  EXPECT_EQ(levels[3], 255 - 4 * 8);
  EXPECT_EQ(levels[0], 0);
  EXPECT_EQ(levels[8], 0);
}

}  // namespace
