// One loop frame of the intro against the serial chain that bounds it.
//
// DiffuseSmoke is a chain: each cell needs the new value of the cell before
// it, v = (v + terms) / 5, 49,440 times a frame. BM_BareChain is the minimal
// loop of that recurrence over the same sums; a frame is measured against it.
//
// Run with --callgrind to execute 200 frames and 200 bare chains without the
// benchmark library, for instruction counts:
//   valgrind --tool=callgrind build/bin/intro_bench --callgrind
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'RunFrames|RunBareChains'
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "advert/intro/intro.h"
#include "advert/script/script.h"
#include "platform/sim/sim.h"

constexpr int kChainCells = 49440;
uint16_t g_chain_terms[kChainCells];
uint8_t g_chain_out[kChainCells];

namespace {

// A steady state: the intro run to loop frame 100 (smoke levelled off, text
// stream under way); the sums of the other four terms of every cell taken
// from that field.
void Prepare() {
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  sim::Reset();
  IntroResetState();
  script::Start({.key_frame = 0, .frame_limit = 100}, &sim::Pc());
  sim::Run(script::RunIntro);
  for (int o = 80; o < 49520; ++o) {
    int s = SmokeField[o - 80] + SmokeField[o + 80] + SmokeField[o + 1];
    if (o >= 12400) s += SmokeField[o - 12400];
    g_chain_terms[o - 80] = static_cast<uint16_t>(s);
  }
}

__attribute__((noinline)) void BareChain() {
  uint32_t v = 0;
  for (int i = 0; i < kChainCells; ++i) {
    v = (v + g_chain_terms[i]) / 5;
    g_chain_out[i] = static_cast<uint8_t>(v);
  }
  benchmark::DoNotOptimize(g_chain_out);
  benchmark::ClobberMemory();
}

void BM_BareChain(benchmark::State& state) {
  Prepare();
  for (auto _ : state) BareChain();
}

void BM_Frame(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    LoopFrameStep();
    benchmark::ClobberMemory();
  }
}

void BM_SeedSmoke(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    SeedSmoke();
    benchmark::ClobberMemory();
  }
}

void BM_DiffuseSmoke(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    DiffuseSmoke();
    benchmark::ClobberMemory();
  }
}

// The text step runs through the whole stream: passes, pauses, page fades
// and clears, in their real proportions.
void BM_TextStep(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    TextStep();
    benchmark::ClobberMemory();
  }
}

void BM_CompositeFrame(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    CompositeFrame();
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_BareChain);
BENCHMARK(BM_Frame);
BENCHMARK(BM_SeedSmoke);
BENCHMARK(BM_DiffuseSmoke);
BENCHMARK(BM_TextStep);
BENCHMARK(BM_CompositeFrame);

__attribute__((noinline)) void RunFrames(int n) {
  for (int i = 0; i < n; ++i) LoopFrameStep();
}

__attribute__((noinline)) void RunBareChains(int n) {
  for (int i = 0; i < n; ++i) BareChain();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--callgrind") == 0) {
    Prepare();
    RunFrames(200);
    RunBareChains(200);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
