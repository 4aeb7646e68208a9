// The machine's OPL2 as a timed device: a write sounds from the sample its
// bus time falls in, whoever pulls and however the pulls are cut; the
// listener's volume scales what is pulled and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"
#include "platform/pc/opl_device.h"

namespace {

// A held tone on channel 0: (register, value).
constexpr uint8_t kTone[][2] = {{0x20, 0x01}, {0x23, 0x01}, {0x40, 0x10}, {0x43, 0x00},
                                {0x60, 0xF0}, {0x63, 0xF0}, {0x80, 0x00}, {0x83, 0x00},
                                {0xA0, 0x41}, {0xB0, 0x32}};

// The chip driven by hand: `samples` samples with the tone struck just
// before sample `at`.
std::vector<int16_t> ByHand(uint64_t at, uint64_t samples) {
  opl2::Chip chip;
  std::vector<int16_t> out(samples);
  chip.Generate(out.data(), at);
  for (const auto& w : kTone) chip.Write(w[0], w[1]);
  chip.Generate(out.data() + at, samples - at);
  return out;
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
