// PlayerTick's cost on the built-in song and on the worst tick: nine notes
// struck with instruments, each with a tone portamento and a volume slide
// (14 + 3 register writes per channel).
#include <benchmark/benchmark.h>

#include <vector>

#include "advert/assets/assets.h"
#include "advert/player/player.h"
#include "platform/null/null_platform.h"

namespace {

std::vector<uint8_t> WorstModule() {
  std::vector<uint8_t> m = {
      'R', 'A', 'D', ' ', 'b', 'y', ' ', 'R',  'E',
      'A', 'L', 'i', 'T', 'Y', '!', '!', 0x10, 0x01};  // speed 1: every tick a line
  for (uint8_t n = 1; n <= 9; ++n) {
    m.push_back(n);
    for (int i = 0; i < 11; ++i) m.push_back(static_cast<uint8_t>(0x11 * n + i));
  }
  m.push_back(0);
  m.push_back(1);  // one order: pattern 0
  m.push_back(0);
  size_t table = m.size();
  m.resize(m.size() + 64, 0);
  m[table] = static_cast<uint8_t>(m.size());
  m[table + 1] = static_cast<uint8_t>(m.size() >> 8);
  for (int line = 0; line < 64; ++line) {
    m.push_back(static_cast<uint8_t>(line | (line == 63 ? 0x80 : 0)));
    for (int ch = 0; ch < 9; ++ch) {
      m.push_back(static_cast<uint8_t>(ch | (ch == 8 ? 0x80 : 0)));
      m.push_back(static_cast<uint8_t>(((line + ch) % 12 + 1) | (4 << 4)));  // a note, octave 4
      m.push_back(static_cast<uint8_t>(((ch + 1) << 4) | 0x5));  // instrument, porta + volume
      m.push_back(1);                                            // one step quieter per tick
    }
  }
  m.push_back(0);
  return m;
}

void RunTicks(benchmark::State& state, const uint8_t* module) {
  PlayerResetState();
  if (!PlayerInit(module)) {
    state.SkipWithError("PlayerInit refused the module");
    return;
  }
  uint64_t writes_before = g_null_port_writes;
  for (auto _ : state) PlayerTick();
  state.counters["writes/tick"] =
      benchmark::Counter(static_cast<double>(g_null_port_writes - writes_before) / 2.0 /
                         static_cast<double>(state.iterations()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PlayerTickBuiltInSong(benchmark::State& state) {
  RunTicks(state, ModuleImage);
}
BENCHMARK(BM_PlayerTickBuiltInSong);

void BM_PlayerTickWorst(benchmark::State& state) {
  static const std::vector<uint8_t> module = WorstModule();
  RunTicks(state, module.data());
}
BENCHMARK(BM_PlayerTickWorst);

void BM_OplWrite(benchmark::State& state) {
  for (auto _ : state) OplWrite(0xA0, 0x55);
}
BENCHMARK(BM_OplWrite);

}  // namespace

BENCHMARK_MAIN();
