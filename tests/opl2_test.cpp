// The software YM3812 sounds the way the chip's documented behaviour says:
// pitch, envelope times, levels, waveforms, feedback and FM, measured on
// its output; writes queued for a sample reach it just before that sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"

namespace {

constexpr double kRateHz = 3579545.0 / 72.0;

// Channel 0 as one audible carrier: the modulator never leaves full
// attenuation (attack rate 0) and the connection is additive, so the output
// is the carrier alone. (A silent modulator still puts out -1 on its
// negative half-waves, ones' complement of 0: in FM that would nudge the
// carrier's phase by one step.)
void SetUpCarrier(opl2::Chip& chip, uint8_t car20, uint8_t car40, uint8_t car60, uint8_t car80) {
  chip.Write(0x01, 0x20);
  chip.Write(0x20, 0x01);
  chip.Write(0x40, 0x3F);
  chip.Write(0x60, 0x00);
  chip.Write(0x80, 0x0F);
  chip.Write(0xC0, 0x01);
  chip.Write(0x23, car20);
  chip.Write(0x43, car40);
  chip.Write(0x63, car60);
  chip.Write(0x83, car80);
}

void KeyOn(opl2::Chip& chip, uint16_t fnum, uint8_t block) {
  chip.Write(0xA0, fnum & 0xFF);
  chip.Write(0xB0, static_cast<uint8_t>(0x20 | (block << 2) | (fnum >> 8)));
}

std::vector<int16_t> Render(opl2::Chip& chip, size_t n) {
  std::vector<int16_t> out(n);
  chip.Generate(out.data(), n);
  return out;
}

// Frequency from the rising zero crossings, interpolated between samples.
double ZeroCrossingFrequency(const std::vector<int16_t>& s) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = (i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  return (crossings - 1) / (last - first) * kRateHz;
}

int PeakAbs(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX) {
  int peak = 0;
  for (size_t i = from; i < s.size() && i < to; ++i) peak = std::max(peak, std::abs(int(s[i])));
  return peak;
}

// Magnitude of harmonic k of a signal whose period is `period` samples,
// over a whole number of periods.
double Harmonic(const std::vector<int16_t>& s, size_t start, size_t periods, size_t period, int k) {
  std::complex<double> acc = 0;
  const size_t n = periods * period;
  for (size_t i = 0; i < n; ++i) {
    const double w = -2.0 * M_PI * k * double(i) / double(period);
    acc += double(s[start + i]) * std::complex<double>(std::cos(w), std::sin(w));
  }
  return 2.0 * std::abs(acc) / double(n);
}

struct PitchCase {
  uint16_t fnum;
  uint8_t block;
  uint8_t mult;
};

TEST(Opl2Pitch, CarrierSineHasTheFNumberBlockAndMultipleFrequency) {
  // f = F-number x 2^block x multiple x (3,579,545 / 72) / 2^20; MULT 0 is
  // one half, 11 and 13 play as 10 and 12, 14 as 15.
  const PitchCase cases[] = {{0x241, 4, 1}, {0x16B, 2, 1}, {0x2AE, 5, 1},  {0x3FF, 6, 1},
                             {0x200, 3, 1}, {0x1C8, 3, 0}, {0x100, 2, 11}, {0x0A0, 1, 14}};
  const double mult[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
  for (const PitchCase& c : cases) {
    opl2::Chip chip;
    SetUpCarrier(chip, static_cast<uint8_t>(0x20 | c.mult), 0x00, 0xF0, 0x00);
    KeyOn(chip, c.fnum, c.block);
    const double expected = c.fnum * std::ldexp(1.0, c.block) * mult[c.mult] * kRateHz / 1048576.0;
    const double measured = ZeroCrossingFrequency(Render(chip, 49716));
    EXPECT_NEAR(measured / expected, 1.0, 0.001)
        << "fnum " << c.fnum << " block " << int(c.block) << " mult " << int(c.mult);
  }
}

// Envelope times of the YM3812 data sheet in ms, rate 1 at key-scale
// offsets 0..3, each rate up to 11 halving them. The sheet's times are for
// the chip at 3.6 MHz, 50,000 samples a second; from rate 12 up the attack
// times are listed one by one. The decay times are those of 480 envelope
// steps (90 dB): rate 15 decays 8 steps every second sample, 2.40 ms.
constexpr double kAttackRate1Ms[4] = {2826.24, 2252.80, 1884.16, 1597.44};
constexpr double kAttackHighMs[3] = {1.40, 0.70, 0.38};  // rates 12, 13, 14
constexpr double kDecayRate1Ms[4] = {39280.64, 31416.32, 26173.44, 22446.08};
constexpr double kDataSheetSamplesPerMs = 50.0;

// Key-scale offset 0..3 from KSR on: block x 2 + F-number bit 9.
void RateOffsetPitch(int offset, uint16_t* fnum, uint8_t* block) {
  *block = static_cast<uint8_t>(offset >> 1);
  *fnum = (offset & 1) ? 0x300 : 0x100;
}

TEST(Opl2Envelope, AttackTimesFollowTheRateTable) {
  const struct {
    int rate, offset;
    bool note_select;  // offset 1 from F-number bit 8 (0x08 bit 6) rather than bit 9
  } cases[] = {{1, 0, false},  {3, 1, false},  {6, 2, false},  {9, 3, false}, {11, 0, false},
               {12, 0, false}, {13, 0, false}, {14, 0, false}, {4, 1, true}};
  for (const auto& c : cases) {
    opl2::Chip chip;
    uint16_t fnum;
    uint8_t block;
    RateOffsetPitch(c.offset, &fnum, &block);
    if (c.note_select) {
      chip.Write(0x08, 0x40);
      fnum = 0x100;  // bit 8 set, bit 9 clear
    }
    SetUpCarrier(chip, 0x31, 0x00, static_cast<uint8_t>(c.rate << 4), 0x00);
    KeyOn(chip, fnum, block);
    const double ms = c.rate >= 12 ? kAttackHighMs[c.rate - 12]
                                   : kAttackRate1Ms[c.offset] / double(1 << (c.rate - 1));
    const double expected = ms * kDataSheetSamplesPerMs;
    int16_t sample;
    size_t n = 0;
    while (chip.EnvelopeLevel(0, 1) != 0 && n < 400000) {
      chip.Generate(&sample, 1);
      ++n;
    }
    EXPECT_NEAR(n / expected, 1.0, 0.1) << "rate " << c.rate << " offset " << c.offset;
  }
}

TEST(Opl2Envelope, ReleaseTimesFollowTheRateTable) {
  const struct {
    int rate, offset;
  } cases[] = {{2, 0}, {4, 1}, {7, 2}, {10, 3}, {13, 0}, {15, 0}, {15, 3}};
  for (const auto& c : cases) {
    opl2::Chip chip;
    uint16_t fnum;
    uint8_t block;
    RateOffsetPitch(c.offset, &fnum, &block);
    SetUpCarrier(chip, 0x31, 0x00, 0xF0, static_cast<uint8_t>(c.rate));
    KeyOn(chip, fnum, block);
    Render(chip, 100);
    ASSERT_EQ(chip.EnvelopeLevel(0, 1), 0);
    chip.Write(0xB0, static_cast<uint8_t>((block << 2) | (fnum >> 8)));  // key off
    const int eff = std::min(c.rate * 4 + c.offset, 60);
    const double expected =
        kDecayRate1Ms[eff & 3] / double(1 << ((eff >> 2) - 1)) * kDataSheetSamplesPerMs;
    int16_t sample;
    size_t n = 0;
    while (chip.EnvelopeLevel(0, 1) < 480 && n < 3000000) {
      chip.Generate(&sample, 1);
      ++n;
    }
    EXPECT_NEAR(n / expected, 1.0, 0.1) << "rate " << c.rate << " offset " << c.offset;
  }
}

TEST(Opl2Envelope, KeyOffReleasesSustainedAndPercussiveTones) {
  for (bool sustained : {true, false}) {
    opl2::Chip chip;
    // Sustain level 3 (9 dB), decay rate 8, release rate 7.
    SetUpCarrier(chip, static_cast<uint8_t>((sustained ? 0x20 : 0x00) | 0x01), 0x00, 0xF8, 0x37);
    KeyOn(chip, 0x200, 4);
    const std::vector<int16_t> held = Render(chip, 20000);
    const int early = PeakAbs(held, 0, 200);
    const int late = PeakAbs(held, 19000);
    if (sustained) {
      // Decays to the sustain level and holds it while the key is down.
      EXPECT_EQ(chip.EnvelopeLevel(0, 1), 3 * 16);
      EXPECT_NEAR(20 * std::log10(double(late) / early), -9.0, 0.3);
    } else {
      // Goes on decaying at the release rate with the key still down.
      EXPECT_GT(chip.EnvelopeLevel(0, 1), 3 * 16);
      EXPECT_LT(late, early / 4);
    }
    const uint16_t before = chip.EnvelopeLevel(0, 1);
    chip.Write(0xB0, 0x12);  // key off, same pitch
    const std::vector<int16_t> released = Render(chip, 20000);
    EXPECT_GT(chip.EnvelopeLevel(0, 1), before);
    EXPECT_LT(PeakAbs(released, 0, 100), late + 100);  // no jump on key-off
    const std::vector<int16_t> tail = Render(chip, 40000);
    EXPECT_EQ(chip.EnvelopeLevel(0, 1), 511);
    // Silent: each of the two operators puts out 0, or -1 on its negative
    // half-wave.
    EXPECT_LE(PeakAbs(tail, 20000), 2);
  }
}

TEST(Opl2Level, TotalLevelAndKeyScaleLevelAttenuate) {
  const struct {
    uint8_t reg40;
    uint16_t fnum;
    uint8_t block;
    double db;
  } cases[] = {
      {0x01, 0x200, 4, -0.75}, {0x04, 0x200, 4, -3.0},  {0x08, 0x200, 4, -6.0},
      {0x10, 0x200, 4, -12.0}, {0x20, 0x200, 4, -24.0}, {0x28, 0x200, 4, -30.0},
      {0xC0, 0x3FF, 7, -42.0}, {0x40, 0x3FF, 7, -21.0}, {0x80, 0x3FF, 7, -10.5},
      {0xC0, 0x200, 4, -18.0}, {0xC0, 0x200, 5, -24.0}, {0xC4, 0x200, 5, -27.0},
      {0xC0, 0x100, 1, 0.0},   {0x40, 0x080, 4, -3.0},
  };
  opl2::Chip ref_chip;
  SetUpCarrier(ref_chip, 0x21, 0x00, 0xF0, 0x00);
  KeyOn(ref_chip, 0x200, 4);
  const int reference = PeakAbs(Render(ref_chip, 4000));
  ASSERT_GT(reference, 4000);
  for (const auto& c : cases) {
    opl2::Chip chip;
    SetUpCarrier(chip, 0x21, c.reg40, 0xF0, 0x00);
    KeyOn(chip, c.fnum, c.block);
    const int peak = PeakAbs(Render(chip, 4000));
    // The exponent table's shift truncates: deep levels come out a little
    // lower.
    EXPECT_NEAR(20 * std::log10(double(peak) / reference), c.db, 0.1 + 0.01 * std::fabs(c.db))
        << "reg 0x40 " << int(c.reg40) << " block " << int(c.block);
  }
}

// Phase advances one waveform entry per sample: F-number 512, block 1,
// multiple 1 gives a period of exactly 1024 samples.
TEST(Opl2Waveform, FourShapesAndTheSelectGate) {
  auto shape = [](int w, int p) {
    const double s = std::sin(2 * M_PI * p / 1024.0);
    switch (w) {
      case 0:
        return s;
      case 1:
        return s > 0 ? s : 0.0;
      case 2:
        return std::fabs(s);
      default:
        return (p & 256) ? 0.0 : std::fabs(s);
    }
  };
  auto max_error = [&](const std::vector<int16_t>& out, int w) {
    double err = 0;
    for (int i = 0; i < 1024; ++i) {
      // Sample i plays phase entry i (sample 0, the key-on sample, still
      // the old silent level); a table entry stands for the middle of its
      // step.
      const double ideal = 4090.0 * shape(w, i);
      err = std::max(err, std::fabs(out[i] - ideal));
    }
    return err;
  };
  for (int w = 0; w < 4; ++w) {
    opl2::Chip chip;
    SetUpCarrier(chip, 0x21, 0x00, 0xF0, 0x00);
    chip.Write(0xE3, static_cast<uint8_t>(w));
    KeyOn(chip, 0x200, 1);
    EXPECT_LT(max_error(Render(chip, 1024), w), 4084 * 0.01) << "waveform " << w;
  }
  // With 0x01 bit 5 clear a waveform write selects the sine.
  opl2::Chip chip;
  SetUpCarrier(chip, 0x21, 0x00, 0xF0, 0x00);
  chip.Write(0x01, 0x00);
  chip.Write(0xE3, 0x01);
  KeyOn(chip, 0x200, 1);
  EXPECT_LT(max_error(Render(chip, 1024), 0), 4084 * 0.01);
  // Enabled, the write selects; clearing the bit again keeps the selection
  // until the next waveform write.
  chip.Write(0x01, 0x20);
  chip.Write(0xE3, 0x01);
  chip.Write(0x01, 0x00);
  chip.Write(0xB0, 0x04);
  Render(chip, 1);
  KeyOn(chip, 0x200, 1);
  EXPECT_LT(max_error(Render(chip, 1024), 1), 4084 * 0.01);
  chip.Write(0xE3, 0x01);
  chip.Write(0xB0, 0x04);
  Render(chip, 1);
  KeyOn(chip, 0x200, 1);
  EXPECT_LT(max_error(Render(chip, 1024), 0), 4084 * 0.01);
}

TEST(Opl2Modulation, FeedbackAndFmAddHarmonics) {
  constexpr size_t kPeriod = 1024, kPeriods = 16;
  // Modulator alone (additive, carrier silent) with feedback n.
  auto modulator_harmonics = [&](int fb) {
    opl2::Chip chip;
    chip.Write(0x01, 0x20);
    chip.Write(0x20, 0x21);
    chip.Write(0x40, 0x00);
    chip.Write(0x60, 0xF0);
    chip.Write(0x80, 0x00);
    chip.Write(0x63, 0x00);  // carrier: attack rate 0, stays silent
    chip.Write(0xC0, static_cast<uint8_t>((fb << 1) | 1));
    KeyOn(chip, 0x200, 1);
    const std::vector<int16_t> s = Render(chip, kPeriod * (kPeriods + 1));
    std::vector<double> h(7);
    for (int k = 1; k <= 6; ++k) h[k] = Harmonic(s, kPeriod, kPeriods, kPeriod, k);
    return h;
  };
  auto feedback_ratio = [&](int fb) {
    const std::vector<double> h = modulator_harmonics(fb);
    return h[2] / h[1];
  };
  auto distortion = [&](int fb) {
    const std::vector<double> h = modulator_harmonics(fb);
    double sum = 0;
    for (int k = 2; k <= 6; ++k) sum += h[k] * h[k];
    return std::sqrt(sum) / h[1];
  };
  EXPECT_LT(feedback_ratio(0), 0.005);
  // More feedback, more overtones: the distortion (harmonics 2..6 against
  // the fundamental) grows with every step up to 5.
  double previous = 0;
  for (int fb = 1; fb <= 5; ++fb) {
    const double d = distortion(fb);
    EXPECT_GT(d, previous * 1.3) << "feedback " << fb;
    previous = d;
  }
  // Feedback 3 feeds back half the mean of the last two outputs, about
  // 0.78 rad at full level: a self-modulated sine y = sin(t + b y) with
  // harmonics 2 J_n(n b) / (n b).
  const double b = 2 * M_PI * (2 * 4084.0 / 64.0) / 1024.0;
  const double kepler = (std::cyl_bessel_j(2, 2 * b) / (2 * b)) / (std::cyl_bessel_j(1, b) / b);
  EXPECT_NEAR(feedback_ratio(3) / kepler, 1.0, 0.15);

  // FM: a 1:1 modulator at total level 40 (30 dB down, 128 phase steps of
  // 1024, index 0.785 rad) gives harmonic k the weight J(k-1) + (-1)^k J(k+1).
  opl2::Chip chip;
  SetUpCarrier(chip, 0x21, 0x00, 0xF0, 0x00);
  chip.Write(0x20, 0x21);
  chip.Write(0x40, 40);
  chip.Write(0x60, 0xF0);
  chip.Write(0x80, 0x00);
  chip.Write(0xC0, 0x00);
  KeyOn(chip, 0x200, 1);
  const std::vector<int16_t> s = Render(chip, kPeriod * (kPeriods + 1));
  const double index = 2 * M_PI * 128.0 / 1024.0;
  auto weight = [&](int k) {
    return std::fabs(std::cyl_bessel_j(k - 1, index) +
                     (k % 2 ? -1 : 1) * std::cyl_bessel_j(k + 1, index));
  };
  const double h1 = Harmonic(s, kPeriod, kPeriods, kPeriod, 1);
  for (int k = 2; k <= 3; ++k) {
    EXPECT_NEAR(Harmonic(s, kPeriod, kPeriods, kPeriod, k) / h1, weight(k) / weight(1),
                0.05 * weight(k) / weight(1))
        << "harmonic " << k;
  }
}

TEST(Opl2Modulation, VibratoAndTremoloDepths) {
  // Vibrato: F-number 0x380 moves by up to 7 (deep) or 3 (shallow) steps.
  for (bool deep : {false, true}) {
    opl2::Chip chip;
    SetUpCarrier(chip, 0x61, 0x00, 0xF0, 0x00);
    chip.Write(0xBD, deep ? 0x40 : 0x00);
    KeyOn(chip, 0x380, 4);
    const std::vector<int16_t> s = Render(chip, 8192 * 2);
    double lo = 1e9, hi = 0;
    for (int step = 0; step < 16; ++step) {
      const std::vector<int16_t> part(s.begin() + step * 1024 + 64, s.begin() + step * 1024 + 1024);
      const double f = ZeroCrossingFrequency(part);
      lo = std::min(lo, f);
      hi = std::max(hi, f);
    }
    const double cents = 1200 * std::log2(hi / lo) / 2;
    EXPECT_NEAR(cents, deep ? 13.5 : 5.8, 1.5) << (deep ? "deep" : "shallow");
  }
  // Tremolo: 4.8 dB (deep) or 1 dB (shallow) between loudest and softest.
  for (bool deep : {false, true}) {
    opl2::Chip chip;
    SetUpCarrier(chip, 0xA1, 0x00, 0xF0, 0x00);
    chip.Write(0xBD, deep ? 0x80 : 0x00);
    KeyOn(chip, 0x200, 6);
    const std::vector<int16_t> s = Render(chip, 64 * 210 * 2);
    int lo = 1 << 20, hi = 0;
    for (size_t start = 0; start + 256 <= s.size(); start += 256) {
      const int p = PeakAbs(s, start, start + 256);
      lo = std::min(lo, p);
      hi = std::max(hi, p);
    }
    EXPECT_NEAR(20 * std::log10(double(hi) / lo), deep ? 4.875 : 1.125, 0.3);
  }
}

TEST(Opl2Chip, AKeyOffUndoneBeforeTheNextSampleIsNeverSeen) {
  // The chip reads the key bit once a sample: a key-off and a key-on
  // written before the next sample leave the note playing on, its phases
  // and envelopes untouched.
  opl2::Chip held, again;
  for (opl2::Chip* chip : {&held, &again}) {
    SetUpCarrier(*chip, 0x21, 0x00, 0xF2, 0x0F);  // attack rate 15, decay, release 15
    KeyOn(*chip, 0x200, 4);
    Render(*chip, 1007);
  }
  again.Write(0xB0, 0x12);
  KeyOn(again, 0x200, 4);
  EXPECT_EQ(Render(again, 2000), Render(held, 2000));
}

TEST(Opl2Chip, SilentAtPowerOnAndRegisterHolesStayEmpty) {
  opl2::Chip chip;
  for (uint8_t r : {0x36, 0x56, 0x7E, 0xA9, 0xB9, 0xC9, 0xF6}) chip.Write(r, 0xFF);
  for (uint8_t r : {0x36, 0x56, 0x7E, 0xA9, 0xB9, 0xC9, 0xF6})
    EXPECT_EQ(chip.Register(r), 0) << int(r);
  EXPECT_EQ(PeakAbs(Render(chip, 5000)), 0);
  SetUpCarrier(chip, 0x21, 0x00, 0xF0, 0x00);
  KeyOn(chip, 0x200, 4);
  EXPECT_GT(PeakAbs(Render(chip, 5000)), 4000);
}

// The machine's sound device pulls the chip's samples in whatever pieces
// its outputs ask for: random writes (notes keyed on, rhythm mode, every
// register) give the same samples rendered whole or in pieces of 1 to 150.
TEST(Opl2Chip, SamplesDoNotDependOnWhereRenderingIsCut) {
  uint32_t random = 1995;
  const auto next = [&random] { return random = random * 1103515245u + 12345u, random >> 8; };
  constexpr size_t kSamples = 60000;
  struct Timed {
    uint64_t sample;
    uint8_t reg, value;
  };
  std::vector<Timed> writes;
  for (uint64_t at = 0; at < kSamples; at += next() % 600) {
    uint8_t reg = static_cast<uint8_t>(next() % 0xF6), value = static_cast<uint8_t>(next());
    if (next() % 16 == 0) reg = 0xBD;         // rhythm mode and drums
    if ((reg & 0xF0) == 0xB0) value |= 0x20;  // key on
    writes.push_back({at, reg, value});
  }
  // Each write before its sample; between writes, pieces of `piece()`.
  const auto play = [&](const auto& piece) {
    opl2::Chip chip;
    std::vector<int16_t> out(kSamples);
    size_t done = 0, w = 0;
    while (done < kSamples) {
      while (w < writes.size() && writes[w].sample == done) {
        chip.Write(writes[w].reg, writes[w].value);
        ++w;
      }
      const size_t until = w < writes.size() ? writes[w].sample : kSamples;
      const size_t n = std::min<size_t>(piece(), until - done);
      chip.Generate(out.data() + done, n);
      done += n;
    }
    return out;
  };
  const std::vector<int16_t> expected = play([] { return kSamples; });
  ASSERT_GT(PeakAbs(expected), 1000);
  EXPECT_EQ(play([&] { return 1 + next() % 150; }), expected);
}

}  // namespace
