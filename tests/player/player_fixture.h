// A fresh simulated PC and player for every test.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "advert/player/player.h"
#include "platform/port.h"
#include "platform/sim/sim.h"
#include "tests/player/module_builder.h"

namespace playertest {

using Writes = std::vector<std::pair<uint8_t, uint8_t>>;

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::Reset();
    sim::Pc().record_opl = true;
    PlayerResetState();
  }
  // Builds and loads a module; the recorded writes start after PlayerInit.
  void Load(const ModuleDraft& draft) {
    module_ = BuildModule(draft);
    ASSERT_TRUE(PlayerInit(module_.data()));
    Mark();
  }
  void Mark() { mark_ = sim::Pc().opl_writes.size(); }
  // Writes since the last Mark, and a new mark. Every write must have made
  // its 6 status reads after the index and 22 after the value: on the bus,
  // each write reaches the chip 30 port accesses after the one before it in
  // the same tick.
  Writes Take() {
    const auto& rec = sim::Pc().opl_writes;
    for (size_t i = mark_; i < rec.size(); ++i) {
      EXPECT_EQ(rec[i].status_reads_before, 6u) << "write " << i;
      if (i > 0 && rec[i].tick == rec[i - 1].tick) {
        EXPECT_EQ(rec[i].at - rec[i - 1].at, 30 * pc::kOplPortAccess) << "write " << i;
      }
    }
    Writes w = WritesSince(mark_);
    Mark();
    return w;
  }
  Writes Tick() {
    PlayerTick();
    return Take();
  }
  Writes Apply(const playertest::Entry& e, uint8_t* result = nullptr) {
    uint8_t r = ChannelEntry(e.channel, e.note_byte, e.instrument_effect, e.parameter);
    if (result) *result = r;
    return Take();
  }
  Writes Update() {
    ChannelUpdate();
    return Take();
  }

  std::vector<uint8_t> module_;
  size_t mark_ = 0;
};

// Pitch value of a (0xB0, 0xA0) pair as WritePitch leaves it.
inline int PitchOf(uint8_t key_block, uint8_t freq_low) {
  return 344 * ((key_block >> 2) & 7) + (freq_low | ((key_block & 3) << 8)) - 342;
}

}  // namespace playertest
