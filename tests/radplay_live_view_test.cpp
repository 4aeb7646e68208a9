// radplay's live view as text: the rows it draws within 80 columns, the
// status line it falls back to, and the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "tests/player/module_builder.h"
#include "platform/term/keys.h"
#include "radplay/view_draw.h"

namespace {

using radplay::Command;

int Columns(const std::string& row) {
  int width = 0;
  for (unsigned char c : row) width += (c & 0xC0) != 0x80;
  return width;
}

radplay::ViewState VerseLine(int line) {
  radplay::ViewState state;
  state.now.tick = 129;
  state.now.order = 1;
  state.now.pattern = 1;
  state.now.line = static_cast<uint8_t>(line);
  state.now.speed = 2;
  return state;
}

TEST(LiveView, RowsAtTheLineHeard) {
  radplay::NowPlaying song(ModuleImage, ModuleImageSize);
  radplay::ViewState state = VerseLine(2);
  state.levels[0] = 255;  // full: four rows of full blocks
  state.levels[4] = 64;   // a quarter: one row
  std::vector<std::string> rows = radplay::RenderView(song, "the built-in song", state, 24, false);
  ASSERT_EQ(rows.size(), 24u);
  for (const std::string& row : rows) {
    EXPECT_LE(Columns(row), 80) << row;
    EXPECT_EQ(row.find('\x1b'), std::string::npos) << row;
  }
  EXPECT_NE(rows[0].find("the built-in song"), std::string::npos);
  EXPECT_NE(rows[1].find("order   1 (2/21)   pattern  1   line  2   speed 2"), std::string::npos);
  EXPECT_NE(rows[1].find("0:07.0"), std::string::npos);
  const std::string full = "\xE2\x96\x88";
  for (int bar_row = 2; bar_row < 6; ++bar_row) {
    EXPECT_EQ(rows[bar_row].substr(4, 6 * full.size()), full + full + full + full + full + full);
    EXPECT_EQ(rows[bar_row].find(full, 6 * full.size() + 4) != std::string::npos, bar_row == 5)
        << "channel 5's bar, row " << bar_row;
  }
  // The lines around line 2, the heard one marked, the lines before the
  // pattern left blank.
  const std::string bar = "\xE2\x94\x82", dots = "\xC2\xB7\xC2\xB7\xC2\xB7";
  int heard = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].rfind(">02", 0) == 0) heard = static_cast<int>(i);
  }
  ASSERT_GT(heard, 0);
  EXPECT_EQ(rows[heard - 2], " 00" + bar + "E-52" + dots + bar + "---" + dots + "\xC2\xB7" + bar +
                                 "A-33" + dots + bar + "C-43" + dots + bar + "E-43" + dots + bar +
                                 "A-11" + dots + bar + "A-24" + dots + bar + "---" + dots +
                                 "\xC2\xB7" + bar + "---" + dots + "\xC2\xB7" + bar);
  EXPECT_EQ(rows[heard - 3], "");
  EXPECT_NE(rows.back().find("q quit"), std::string::npos);
}

TEST(LiveView, DescriptionAndColour) {
  playertest::ModuleDraft draft;
  draft.description = true;
  draft.description_text = "one\r\ntwo\r\nthree\r\nfour\r\nfive, not shown";
  draft.patterns[0] = {{0, {playertest::E(0, 1, 4, 1)}}};
  std::vector<uint8_t> module = playertest::BuildModule(draft);
  radplay::NowPlaying song(module.data(), module.size());
  radplay::ViewState state;
  state.paused = true;
  state.volume_percent = 70;
  state.looping = true;
  std::vector<std::string> plain = radplay::RenderView(song, "x.rad", state, 20, false);
  ASSERT_EQ(plain.size(), 20u);
  EXPECT_NE(plain[0].find("PAUSED  vol 70%  loop on"), std::string::npos) << plain[0];
  EXPECT_EQ(plain[1], " one");
  EXPECT_EQ(plain[4], " four");
  EXPECT_NE(plain[5].find("order   0"), std::string::npos);

  std::vector<std::string> coloured = radplay::RenderView(song, "x.rad", state, 20, true);
  ASSERT_EQ(coloured.size(), 20u);
  EXPECT_NE(coloured[1].find("\x1b["), std::string::npos);
}

// A module's file name may hold terminal codes; the title row shows them
// escaped, so they neither retitle the terminal nor draw on the view.
TEST(LiveView, TitleShowsControlBytesEscaped) {
  radplay::NowPlaying song(ModuleImage, sizeof ModuleImage);
  const std::string title = "\x1b]2;PWNED\a\x1b[5;1H\x1b[41mX.rad";
  for (bool colour : {false, true}) {
    std::vector<std::string> rows = radplay::RenderView(song, title, VerseLine(0), 20, colour);
    EXPECT_NE(rows[0].find("\\x1b]2;PWNED\\x07\\x1b[5;1H\\x1b[41mX.rad"), std::string::npos)
        << rows[0];
    // Only the view's own colour codes: ESC [ digits and semicolons, m.
    for (size_t at = 0; (at = rows[0].find('\x1b', at)) != std::string::npos; ++at) {
      const size_t end = rows[0].find_first_not_of("0123456789;", at + 2);
      EXPECT_TRUE(rows[0][at + 1] == '[' && end != std::string::npos && rows[0][end] == 'm')
          << rows[0].substr(at);
    }
  }
}

TEST(LiveView, StatusLine) {
  radplay::ViewState state = VerseLine(17);
  EXPECT_EQ(radplay::StatusLine(state), "order   1  pattern  1  line 17  0:07.0");
  state.paused = true;
  state.volume_percent = 40;
  state.looping = true;
  EXPECT_EQ(radplay::StatusLine(state),
            "order   1  pattern  1  line 17  0:07.0  paused  vol 40%  loop");
}

TEST(LiveView, Keys) {
  struct Case {
    pc::Key key;
    Command command;
  };
  const Case cases[] = {
      {pc::kSpaceKey, Command::kPause},
      {{0, term::scan::kLeft}, Command::kPreviousOrder},
      {{0, term::scan::kRight}, Command::kNextOrder},
      {{'+', 0}, Command::kLouder},
      {{'=', 0}, Command::kLouder},
      {{'-', 0}, Command::kQuieter},
      {{'l', 0}, Command::kLoop},
      {{'q', 0}, Command::kQuit},
      {{0x1B, 0x01}, Command::kQuit},
      {{'x', 0}, Command::kNone},
      {{0, term::scan::kUp}, Command::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(radplay::CommandForKey(c.key), c.command)
        << int(c.key.ascii) << " " << int(c.key.scan);
  }
}

}  // namespace
