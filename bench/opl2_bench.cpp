// Speed of the software YM3812, as a multiple of real time (counter
// "x_realtime": seconds of sound rendered per second of CPU). Each case
// runs twice: rendered in one call from write to write, and one sample per
// call, as an output that pulls sample by sample does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "advert/assets/assets.h"
#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"
#include "radplay/play.h"
#include "radplay/wav_sink.h"

namespace {

struct Event {
  uint64_t sample;  // write before this output sample (its bus time's)
  uint8_t reg;
  uint8_t value;
};

// Renders `n` samples in one call, or one sample per call.
void Run(opl2::Chip& chip, int16_t* out, uint64_t n, bool per_sample) {
  if (!per_sample) {
    chip.Generate(out, n);
    return;
  }
  for (uint64_t i = 0; i < n; ++i) chip.Generate(out + i, 1);
}

// The built-in song's register stream, one pass, with every write placed at
// the sample its bus time falls in.
class Recorder : public radplay::Sink {
 public:
  void WriteAt(pc::Time at, uint64_t tick, uint8_t reg, uint8_t value) override {
    if (tick == 0 && ticks_ > 0) return;  // the final silencing
    events.push_back({pc::OplSampleAt(at), reg, value});
  }
  void TickEnd(uint64_t tick) override {
    ticks_ = tick;
    total = radplay::TickEndSample(tick, opl2::kNominalRateHz);
  }
  std::vector<Event> events;
  uint64_t total = 0;

 private:
  uint64_t ticks_ = 0;
};

const Recorder& Song() {
  static Recorder recorder = [] {
    Recorder r;
    radplay::Play(ModuleImage, radplay::PlayOptions{}, {&r});
    return r;
  }();
  return recorder;
}

void BM_Opl2BuiltInSong(benchmark::State& state) {
  const bool per_sample = state.range(0) != 0;
  const Recorder& song = Song();
  std::vector<int16_t> out(song.total);
  for (auto _ : state) {
    opl2::Chip chip;
    uint64_t at = 0;
    for (const Event& e : song.events) {
      if (e.sample > at) {
        Run(chip, out.data() + at, e.sample - at, per_sample);
        at = e.sample;
      }
      chip.Write(e.reg, e.value);
    }
    Run(chip, out.data() + at, song.total - at, per_sample);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      double(song.total) * state.iterations() / opl2::kNominalRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Opl2BuiltInSong)->ArgName("per_sample")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// All nine channels sounding at once: FM with feedback, vibrato and tremolo
// on, sustained notes across the octaves, retriggered every 0.1 s.
void BM_Opl2NineChannels(benchmark::State& state) {
  const bool per_sample = state.range(0) != 0;
  constexpr size_t kSeconds = 5;
  constexpr size_t kStep = opl2::kNominalRateHz / 10;
  std::vector<int16_t> out(kSeconds * opl2::kNominalRateHz);
  for (auto _ : state) {
    opl2::Chip chip;
    chip.Write(0x01, 0x20);
    chip.Write(0xBD, 0xC0);
    const uint8_t offsets[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    for (int ch = 0; ch < 9; ++ch) {
      const uint8_t m = offsets[ch];
      chip.Write(0x20 + m, 0xE1);
      chip.Write(0x23 + m, 0x62);
      chip.Write(0x40 + m, 0x18);
      chip.Write(0x43 + m, 0x00);
      chip.Write(0x60 + m, 0xF4);
      chip.Write(0x63 + m, 0xE3);
      chip.Write(0x80 + m, 0x35);
      chip.Write(0x83 + m, 0x24);
      chip.Write(0xE0 + m, static_cast<uint8_t>(ch & 3));
      chip.Write(0xC0 + ch, static_cast<uint8_t>(((ch % 7) + 1) << 1));
    }
    for (size_t at = 0; at < out.size(); at += kStep) {
      for (int ch = 0; ch < 9; ++ch) {
        const uint16_t fnum = static_cast<uint16_t>(0x158 + 37 * ((at / kStep + ch) % 9));
        const uint8_t writes[3][2] = {
            {static_cast<uint8_t>(0xB0 + ch), 0x00},
            {static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF)},
            {static_cast<uint8_t>(0xB0 + ch),
             static_cast<uint8_t>(0x20 | ((1 + ch % 6) << 2) | (fnum >> 8))}};
        for (int i = 0; i < 3; ++i) chip.Write(writes[i][0], writes[i][1]);
      }
      Run(chip, out.data() + at, std::min(kStep, out.size() - at), per_sample);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["x_realtime"] = benchmark::Counter(
      double(out.size()) * state.iterations() / opl2::kNominalRateHz, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Opl2NineChannels)
    ->ArgName("per_sample")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
