// The machine's OPL2 as a timed device: a write sounds from the sample its
// bus time falls in, whoever pulls and however the pulls are cut; the
// listener's volume scales what is pulled and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"
#include "platform/pc/opl_bus.h"
#include "platform/pc/opl_device.h"

namespace {

// A held tone on channel 0: (register, value).
constexpr uint8_t kTone[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x00}, {0x83, 0x00},
                                {0xA0, 0x41}, {0xB0, 0x32}};

// The chip driven by hand: `samples` samples with the tone struck just
// before sample `at`, through the card's output stage.
std::vector<int16_t> ByHand(uint64_t at, uint64_t samples) {
  opl2::Chip chip;
  std::vector<int16_t> out(samples);
  chip.Generate(out.data(), at);
  for (const auto& w : kTone) chip.Write(w[0], w[1]);
  chip.Generate(out.data() + at, samples - at);
  for (int16_t& s : out) s = pc::OplDevice::OutputStage(s);
  return out;
}

TEST(OplDevice, TheOutputStageKeepsTenBitsAndAddsHalfTheirStep) {
  // The YM3812's exponent is the smallest that lets a 10-bit mantissa hold
  // the sum, the low bits dropped; the YM3014B adds half the step.
  struct Case {
    int16_t sum, out;
  };
  const Case cases[] = {
      // Exponent 1, step 1: the sum itself (the half step is below 1).
      {0, 0},
      {1, 1},
      {-1, -1},
      {511, 511},
      {-512, -512},
      // Exponent 2, step 2, +1.
      {512, 513},
      {513, 513},
      {1023, 1023},
      {-513, -513},
      {-514, -513},
      {-1024, -1023},
      // Exponent 3, step 4, +2.
      {1024, 1026},
      {2047, 2046},
      {-1025, -1026},
      {-2048, -2046},
      // Exponent 4, step 8, +4.
      {2048, 2052},
      {4095, 4092},
      {-4096, -4092},
      // Exponent 5, step 16, +8.
      {4096, 4104},
      {8191, 8184},
      {-8192, -8184},
      // Exponent 6, step 32, +16.
      {8192, 8208},
      {16383, 16368},
      {-16384, -16368},
      // Exponent 7, step 64, +32: up to the extremes of the sum.
      {16384, 16416},
      {16447, 16416},
      {16448, 16480},
      {32767, 32736},
      {-16385, -16416},
      {-32768, -32736},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::OplDevice::OutputStage(c.sum), c.out) << c.sum;
  // Nothing leaves the range, and a larger sum never comes out smaller.
  int16_t previous = pc::OplDevice::OutputStage(-32768);
  for (int sum = -32767; sum <= 32767; ++sum) {
    const int16_t out = pc::OplDevice::OutputStage(static_cast<int16_t>(sum));
    ASSERT_GE(out, previous) << sum;
    ASSERT_LE(std::abs(out - sum), 32) << sum;
    previous = out;
  }
}

TEST(OplDevice, TheRawSumIsTheChipsOwn) {
  opl2::Chip chip;
  for (const auto& w : kTone) chip.Write(w[0], w[1]);
  std::vector<int16_t> expected(3000), out(3000);
  chip.Generate(expected.data(), expected.size());
  pc::OplDevice device;
  device.SetRawSum(true);
  device.Listen(true);
  for (const auto& w : kTone) device.Write(w[0], w[1], 0);
  device.Pull(out.data(), out.size());
  EXPECT_EQ(out, expected);
  EXPECT_NE(ByHand(0, 3000), expected);
}

TEST(OplDevice, AWriteSoundsFromTheSampleItsBusTimeFallsIn) {
  constexpr uint64_t kAt = 1000, kSamples = 4000;
  const std::vector<int16_t> expected = ByHand(kAt, kSamples);
  ASSERT_EQ(expected[kAt - 1], 0);
  ASSERT_GT(*std::max_element(expected.begin(), expected.end()), 1000);
  // Pulled in pieces that cut across the write's sample, before and after
  // it is written; the write's time anywhere inside its sample.
  for (const uint64_t piece : {1ull, 7ull, 999ull, 4000ull}) {
    for (const pc::Time into :
         {pc::Time{0}, pc::OplSampleStart(kAt + 1) - pc::OplSampleStart(kAt) - 1}) {
      pc::OplDevice device;
      device.Listen(true);
      std::vector<int16_t> out(kSamples);
      uint64_t pulled = 0;
      // What was pulled before the write, the write, then the rest.
      while (pulled + piece <= kAt) {
        device.Pull(out.data() + pulled, piece);
        pulled += piece;
      }
      for (const auto& w : kTone) device.Write(w[0], w[1], pc::OplSampleStart(kAt) + into);
      while (pulled < kSamples) {
        const uint64_t n = std::min(piece, kSamples - pulled);
        device.Pull(out.data() + pulled, n);
        pulled += n;
      }
      EXPECT_EQ(out, expected) << "pieces of " << piece << ", " << into << " into the sample";
    }
  }
  // Nobody listening: the chip takes the write at once and renders nothing.
  pc::OplDevice unheard;
  unheard.Write(0xB0, 0x32, pc::OplSampleStart(kAt));
  EXPECT_EQ(unheard.Rendered(), 0u);
  EXPECT_EQ(unheard.Chip().Register(0xB0), 0x32);
}

TEST(OplDevice, AKeyOffAtItsBusTimeDipsAFastReleaseBeforeTheKeyOn) {
  // A note struck again in one tick: key-off, then the F-number and the
  // key-on, each a full register write (index, six status reads, data,
  // 22 reads after) later. On the bus the key-on comes two writes, 45 us,
  // after the key-off: two samples and more, in which a fast release (rate
  // 15) is heard; written at once, the key-off is never seen.
  pc::OplBus bus;
  bus.StartAt(pc::kTickPeriod);
  pc::Time at[3];
  for (pc::Time& t : at) {
    t = bus.Accesses(8);
    bus.Accesses(22);
  }
  EXPECT_EQ(at[0] - pc::kTickPeriod, 8 * pc::kOplPortAccess);
  EXPECT_NEAR(pc::TimeToNs(at[2] - at[0]), 45000, 1);
  const uint64_t off_sample = pc::OplSampleAt(at[0]), on_sample = pc::OplSampleAt(at[2]);
  EXPECT_GE(on_sample - off_sample, 2u);

  constexpr uint8_t kReleased[][2] = {{0x23, 0x21}, {0x43, 0x00}, {0x63, 0xF0},
                                      {0x83, 0x0F}, {0xA0, 0x00}, {0xB0, 0x32}};
  uint16_t lowest[2];
  for (const bool timed : {false, true}) {
    pc::OplDevice device;
    device.Listen(true);
    for (const auto& w : kReleased) device.Write(w[0], w[1], 0);
    std::vector<int16_t> out(on_sample + 64);
    device.Pull(out.data(), off_sample);
    ASSERT_EQ(device.Chip().EnvelopeLevel(0, 1), 0);
    const pc::Time when[3] = {timed ? at[0] : at[2], at[1], at[2]};
    device.Write(0xB0, 0x12, when[0]);
    device.Write(0xA0, 0x00, when[1]);
    device.Pull(out.data() + off_sample, on_sample - off_sample);
    lowest[timed] = device.Chip().EnvelopeLevel(0, 1);
    device.Write(0xB0, 0x32, when[2]);
    device.Pull(out.data() + on_sample, 64);
    EXPECT_EQ(device.Chip().EnvelopeLevel(0, 1), 0) << "struck again";
  }
  EXPECT_EQ(lowest[false], 0);
  EXPECT_GE(lowest[true], 8);  // at least 1.5 dB down before the key-on
}

TEST(OplDevice, APullLongerThanTheRingGetsEverySample) {
  const size_t samples = pc::OplDevice::kRingSamples * 2 + 100;
  const std::vector<int16_t> expected = ByHand(0, samples);
  pc::OplDevice device;
  device.Listen(true);
  for (const auto& w : kTone) device.Write(w[0], w[1], 0);
  std::vector<int16_t> out(samples);
  device.Pull(out.data(), out.size());
  EXPECT_EQ(out, expected);
}

TEST(OplDevice, TheVolumeScalesWhatIsPulledInSteps) {
  const std::vector<int16_t> full = ByHand(0, 2000);
  pc::OplDevice device;
  device.Listen(true);
  for (const auto& w : kTone) device.Write(w[0], w[1], 0);
  EXPECT_EQ(device.StepVolume(-5), 50);
  std::vector<int16_t> out(1000);
  device.Pull(out.data(), out.size());
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], full[i] * 50 / 100) << i;
  device.SetMuted(true);
  device.Pull(out.data(), out.size());
  EXPECT_EQ(out, std::vector<int16_t>(1000, 0));
  // A step unmutes; the volume stays within 0..100 %.
  EXPECT_EQ(device.StepVolume(8), 100);
  EXPECT_FALSE(device.Muted());
  EXPECT_EQ(device.StepVolume(-11), 0);
}

}  // namespace
