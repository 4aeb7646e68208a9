// OPL2 register interface and module loader.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "content/sources/song_source.h"
#include "tests/player/player_fixture.h"

namespace playertest {
namespace {

TEST_F(PlayerTest, OplWriteIsIndexSixReadsValueTwentyTwoReads) {
  sim::Pc().record_ports = true;
  OplWrite(0xB4, 0x2D);
  const auto& ports = sim::Pc().ports;
  ASSERT_EQ(ports.size(), 30u);
  EXPECT_TRUE(ports[0].write);
  EXPECT_EQ(ports[0].port, kOplIndexPort);
  EXPECT_EQ(ports[0].value, 0xB4);
  for (int i = 1; i <= 6; ++i) EXPECT_TRUE(!ports[i].write && ports[i].port == kOplIndexPort) << i;
  EXPECT_TRUE(ports[7].write);
  EXPECT_EQ(ports[7].port, kOplDataPort);
  EXPECT_EQ(ports[7].value, 0x2D);
  for (int i = 8; i < 30; ++i) EXPECT_TRUE(!ports[i].write && ports[i].port == kOplIndexPort) << i;
}

TEST_F(PlayerTest, OplSilenceZeroesRegisters20ToF5InOrderAndLeaves01And08) {
  OplWrite(0x01, 0x20);
  OplWrite(0x08, 0x40);
  for (int reg = 0x20; reg <= 0xF5; ++reg) OplWrite(static_cast<uint8_t>(reg), 0x5A);
  Mark();
  OplSilence();
  Writes w = Take();
  ASSERT_EQ(w.size(), 214u);
  for (size_t i = 0; i < w.size(); ++i) {
    EXPECT_EQ(w[i], std::make_pair(static_cast<uint8_t>(0x20 + i), uint8_t{0}));
  }
  const auto& rec = sim::Pc().opl_writes;
  for (size_t i = rec.size() - 214; i < rec.size(); ++i) {
    EXPECT_EQ(rec[i].status_reads_before, 6u);
    EXPECT_EQ(rec[i].at - rec[i - 1].at, 30 * pc::kOplPortAccess);  // 22 reads after each
  }
  EXPECT_EQ(sim::Pc().opl.Register(0x01), 0x20);
  EXPECT_EQ(sim::Pc().opl.Register(0x08), 0x40);
  EXPECT_EQ(sim::Pc().opl.Register(0xBD), 0x00);
  EXPECT_EQ(sim::Pc().opl.Register(0xF5), 0x00);
}

TEST_F(PlayerTest, LoadInstrumentWritesTheChannelsOperatorRegisters) {
  ModuleDraft draft;
  draft.instruments = {{1, TestInstrument(1)}};
  Load(draft);
  const Instrument b = TestInstrument(1);
  struct Case {
    uint8_t channel;
    uint8_t m;
  } cases[] = {{0, 0x20}, {4, 0x29}, {8, 0x32}};
  for (const Case& c : cases) {
    LoadInstrument(c.channel, 1);
    uint8_t m = c.m;
    Writes expected = {{m, b[1]},        {m + 3, b[0]},           {m + 0x20, b[3]},
                       {m + 0x23, b[2]}, {m + 0x40, b[5]},        {m + 0x43, b[4]},
                       {m + 0x60, b[7]}, {m + 0x63, b[6]},        {m + 0xC0, b[10]},
                       {m + 0xC3, b[9]}, {0xC0 + c.channel, b[8]}};
    EXPECT_EQ(Take(), expected) << "channel " << int(c.channel);
    EXPECT_EQ(ChannelState.CarrierLevel[c.channel], b[2]);
  }
  // An undefined instrument writes nothing and changes nothing.
  LoadInstrument(5, 2);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(ChannelState.CarrierLevel[5], 0);
}

TEST_F(PlayerTest, PlayerInitSetsUpTheChipFirstEvenWhenItRejects) {
  std::vector<uint8_t> bad = BuildModule(ModuleDraft{});
  bad[16] = 0x11;
  EXPECT_FALSE(PlayerInit(bad.data()));
  Writes w = Take();
  ASSERT_EQ(w.size(), 217u);
  EXPECT_EQ(w[0], std::make_pair(uint8_t{0x20}, uint8_t{0}));
  EXPECT_EQ(w[213], std::make_pair(uint8_t{0xF5}, uint8_t{0}));
  EXPECT_EQ(w[214], std::make_pair(uint8_t{0x01}, uint8_t{0x20}));
  EXPECT_EQ(w[215], std::make_pair(uint8_t{0x08}, uint8_t{0x00}));
  EXPECT_EQ(w[216], std::make_pair(uint8_t{0xBD}, uint8_t{0x00}));
  // Rejected: nothing of the player's state changed.
  EXPECT_EQ(PlayerState.ModuleBase, nullptr);
  EXPECT_EQ(PlayerState.Speed, 0);
  // The signature's bytes 4..15 are not compared; bytes 0..3 are.
  std::vector<uint8_t> odd = BuildModule(ModuleDraft{});
  std::memcpy(odd.data() + 4, "xxxxxxxxxxxx", 12);
  EXPECT_TRUE(PlayerInit(odd.data()));
  odd[3] = '!';
  PlayerResetState();
  EXPECT_FALSE(PlayerInit(odd.data()));
}

TEST_F(PlayerTest, PlayerInitIndexesTheModule) {
  struct Case {
    const char* name;
    uint8_t flags;
    bool description;
    const char* text;
    uint8_t speed;
  } cases[] = {
      {"speed 2 with bit 6", 0x42, false, "", 2}, {"bits 5 and 6 ignored", 0x62, false, "", 2},
      {"speed 31", 0x1F, false, "", 31},          {"description", 0x03, true, "hello", 3},
      {"empty description", 0x04, true, "", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerResetState();
    ModuleDraft draft;
    draft.flags = c.flags;
    draft.description = c.description;
    draft.description_text = c.text;
    draft.instruments = {{3, TestInstrument(3)}, {31, TestInstrument(31)}, {3, TestInstrument(4)}};
    draft.orders = {2, 0, 1};
    draft.patterns[2] = {{0, {E(0, 1)}}};
    std::vector<uint8_t> m = BuildModule(draft);
    ASSERT_TRUE(PlayerInit(m.data()));
    uint16_t first = static_cast<uint16_t>(18 + (c.description ? std::strlen(c.text) + 1 : 0));
    EXPECT_EQ(PlayerState.ModuleBase, m.data());
    EXPECT_EQ(PlayerState.Speed, c.speed);
    // A later record with the same number replaces the earlier one.
    EXPECT_EQ(InstrumentTable[2], first + 24 + 1);
    EXPECT_EQ(InstrumentTable[30], first + 12 + 1);
    EXPECT_EQ(InstrumentTable[0], 0);
    EXPECT_EQ(PlayerState.OrderCount, 3);
    EXPECT_EQ(PlayerState.OrderListOffset, first + 36 + 2);
    EXPECT_EQ(PlayerState.PatternTableOffset, first + 36 + 2 + 3);
    EXPECT_EQ(PlayerState.LinePointer, PatternOffset(m, 2));
    EXPECT_EQ(PlayerState.OrderPosition, 0);
    EXPECT_EQ(PlayerState.SpeedCounter, 0);
    EXPECT_EQ(PlayerState.CurrentLine, 0);
  }
}

TEST_F(PlayerTest, NoInstrumentsAndAnAbsentFirstPattern) {
  Load(ModuleDraft{});
  for (uint16_t entry : InstrumentTable) EXPECT_EQ(entry, 0);
  EXPECT_EQ(PlayerState.LinePointer, 0);
}

// The built-in song's make-up. The module the intro carries is the song's
// source compiled here once more, and the loader's pattern offsets lead
// exactly to the end of the pattern data the compiler wrote.
TEST_F(PlayerTest, BuiltInModule) {
  std::ifstream file(SONG_SOURCE);
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_TRUE(file) << SONG_SOURCE;
  std::vector<uint8_t> compiled;
  size_t data_bytes = 0;
  int line = 0;
  std::string reason;
  ASSERT_TRUE(sources::CompileSong(text.str(), &compiled, &data_bytes, &line, &reason)) << reason;
  ASSERT_EQ(ModuleImageSize, compiled.size());
  EXPECT_EQ(std::memcmp(ModuleImage, compiled.data(), compiled.size()), 0);
  for (size_t i = compiled.size(); i < sizeof ModuleImage; ++i) ASSERT_EQ(ModuleImage[i], 0) << i;

  const uint8_t* m = ModuleImage;
  EXPECT_EQ(std::memcmp(m, "RAD by REALiTY!!\x10\x42", 18), 0);
  ASSERT_TRUE(PlayerInit(m));
  EXPECT_EQ(PlayerState.Speed, 2);
  EXPECT_EQ(PlayerState.OrderCount, 50);
  for (int n = 1; n <= 31; ++n) EXPECT_EQ(InstrumentTable[n - 1] != 0, n <= 9) << n;
  for (int i = 0; i <= 20; ++i) EXPECT_LE(m[PlayerState.OrderListOffset + i], 8) << i;
  EXPECT_EQ(m[PlayerState.OrderListOffset + 21], 0x80);

  uint16_t table = PlayerState.PatternTableOffset;
  auto start = [&](int p) { return m[table + 2 * p] | (m[table + 2 * p + 1] << 8); };
  EXPECT_EQ(PlayerState.LinePointer, start(m[PlayerState.OrderListOffset]));
  size_t end = 0;
  for (int p = 0; p < 32; ++p) {
    if (p > 8) {
      EXPECT_EQ(start(p), 0) << p;
      continue;
    }
    ASSERT_NE(start(p), 0) << p;
    size_t q = start(p);
    int previous = -1;
    while (true) {
      uint8_t line_byte = m[q++];
      EXPECT_GT(line_byte & 0x7F, previous);
      previous = line_byte & 0x7F;
      while (true) {
        uint8_t channel = m[q];
        EXPECT_LE(channel & 0x7F, 8);
        EXPECT_EQ(m[q + 2] & 0x0F, 0) << "pattern " << p << " holds an effect";
        q += 3;
        if (channel & 0x80) break;
      }
      if (line_byte & 0x80) break;
    }
    end = std::max(end, q);
  }
  EXPECT_EQ(end, data_bytes);
  EXPECT_LT(end, ModuleImageSize);  // the padding: the last byte lies after the pattern data
}

}  // namespace
}  // namespace playertest
