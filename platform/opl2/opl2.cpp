#include "platform/opl2/opl2.h"

#include "platform/opl2_registers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The registers and their fields are platform/opl2_registers.h's. While the
// waveform-select enable is clear, writes to E0..F5 select the sine; the
// operators keep the waveform they have when it is cleared. The
// composite-sine mode is not modelled.

using namespace opl2reg;

namespace opl2 {
namespace {

// Logarithmic units: 256 per halving of the amplitude (about 6.02 dB). An
// envelope step of 0.1875 dB is 8 such units.
//
// wave[w][phase]: the four waveforms over the ten-bit phase, each entry the
// log-attenuation of |sin| (bits 12-0) and the sign (bit 13). Built from one
// quarter-wave log-sine table of 256 entries, -log2(sin((i + 0.5) pi / 512))
// x 256, mirrored and negated the way the chip addresses its ROM.
// output[sign | level]: the linear output for a waveform entry plus the
// operator's attenuation. The chip's exponent ROM holds 2^(j / 256) for
// j = 0..255 as 1024 + ten fraction bits; a level reads it at j = 255 - (level
// & 255), doubles it and shifts it right by level / 256, giving a 12-bit
// magnitude (4090 at full level, 0 from level 3072 on). Negative half-waves
// come out as the ones' complement, as on the chip. The table folds the
// lookup and the shift into one read.
constexpr uint16_t kSilent = 0x0FFF;  // beyond the exponent table's reach
constexpr uint16_t kNegative = 0x2000;
constexpr int kLevels = 0x2000;  // a waveform entry (<= 0xFFF) + attenuation (<= 4088)

struct Tables {
  uint16_t wave[4][1024];
  int16_t output[2 * kLevels];
  Tables() {
    uint16_t quarter[256];
    for (int i = 0; i < 256; ++i) {
      const double s = std::sin((i + 0.5) * M_PI / 512.0);
      quarter[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
    }
    uint32_t exp_rom[256];
    for (int j = 0; j < 256; ++j) {
      exp_rom[j] = static_cast<uint32_t>(std::lround((std::pow(2.0, j / 256.0) - 1.0) * 1024.0));
    }
    for (int level = 0; level < kLevels; ++level) {
      const uint32_t magnitude = ((exp_rom[255 - (level & 255)] + 1024) << 1) >> (level >> 8);
      output[level] = static_cast<int16_t>(magnitude);
      output[kNegative | level] = static_cast<int16_t>(~magnitude);
    }
    for (int p = 0; p < 1024; ++p) {
      const bool mirrored = (p & 0x100) != 0;
      const bool negative = (p & 0x200) != 0;
      const uint16_t sine = quarter[mirrored ? 255 - (p & 0xFF) : (p & 0xFF)];
      wave[0][p] = static_cast<uint16_t>(sine | (negative ? kNegative : 0));
      wave[1][p] = negative ? kSilent : sine;
      wave[2][p] = sine;
      wave[3][p] = mirrored ? kSilent : quarter[p & 0xFF];
    }
  }
};

const Tables& T() {
  static const Tables tables;
  return tables;
}

// Frequency multiple, times two (MULT 0 is one half).
constexpr uint8_t kMultX2[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level at block 7 by the top four F-number bits, at 6 dB per
// octave in 0.75 dB steps (42 dB at the top); each lower block takes 6 dB
// (8 steps) off, down to 0.
constexpr uint8_t kKeyScaleLevel[16] = {0,  24, 32, 37, 40, 43, 45, 47,
                                        48, 50, 51, 52, 53, 54, 55, 56};

// Envelope increments. The envelope counter advances on every second
// sample. An effective rate p = 4 x rate + key-scale offset below 48 steps
// by 0 or 1 on the counter values with their low 11 - p/4 bits clear, the
// successive chances following row p & 3 of kLowRateSteps (4, 5, 6 or 7
// steps in 8). From 48 up the envelope steps on every sample: p/4 - 12
// plus row p & 3 of kHighRateShift at the counter's low two bits (at most
// 3) is the step's size as a power of two, where 0 means one step on odd
// samples only.
constexpr uint8_t kLowRateSteps[4][8] = {{0, 1, 0, 1, 0, 1, 0, 1},
                                         {0, 1, 0, 1, 1, 1, 0, 1},
                                         {0, 1, 1, 1, 0, 1, 1, 1},
                                         {0, 1, 1, 1, 1, 1, 1, 1}};
constexpr uint8_t kHighRateShift[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};

constexpr int32_t kEnvMax = 511;
// A level this deep or deeper, outside attack, goes to silence at once.
constexpr int32_t kEnvFloor = 504;
constexpr uint64_t kNever = ~uint64_t{0};
constexpr uint32_t kSilentAttenuation8 = kEnvMax << 3;

// Samples rendered in one piece at most: the tremolo's step.
constexpr uint32_t kBlock = 64;

// Tremolo: a triangle over 210 positions, one position per 64 samples
// (3.7 Hz), 0..105 envelope steps deep before the depth shift.
constexpr uint32_t kTremoloPositions = 210;

// The noise generator: a 23-bit shift register whose new bit is the XOR of
// the bits 23 and 9 places back, stepped 36 times a sample. Bit 0 holds the
// newest bit. Nine steps at a time: the nine new bits only need older ones.
uint32_t StepNoise(uint32_t r) {
  for (int i = 0; i < 4; ++i) r = ((r << 9) | ((r >> 14 ^ r) & 0x1FF)) & 0x7FFFFF;
  return r;
}

// After power-on, sample 0 finds in the register a single 1, put there
// sixteen steps earlier.
constexpr uint32_t kNoiseAtReset = 1u << 16;

// The bit that sets the hi-hat's and the cymbal's half-wave: from bits 2, 3
// and 7 of the hi-hat's phase and bits 3 and 5 of the cymbal's.
uint32_t RingBit(uint32_t hh, uint32_t tc) {
  return (((hh >> 2) ^ (hh >> 7)) | ((hh >> 3) ^ (tc >> 5)) | ((tc >> 3) ^ (tc >> 5))) & 1;
}

}  // namespace

Chip::Chip() {
  Reset();
}

void Chip::Reset() {
  std::memset(regs_, 0, sizeof(regs_));
  // The mode bits first: the channels' rates below read them.
  wave_select_ = false;
  note_select_ = false;
  deep_tremolo_ = false;
  tremolo_deep_heard_ = false;
  deep_vibrato_ = false;
  rhythm_ = false;
  for (Channel& ch : channels_) {
    ch = Channel{};
    for (Operator& op : ch.op) {
      op = Operator{};
      op.env = kEnvMax;
      op.state = kRelease;
      op.wave = T().wave[0];
      op.mult_x2 = kMultX2[0];
      UpdateAttenuation(op);
    }
    UpdateFrequency(ch);
  }
  noise_ = kNoiseAtReset;
  noise_sample_ = 0;
  tc_previous_ = 0;
  tremolo_ = 0;
  vibrato_position_ = 0;
  samples_ = 0;
  voices_ready_ = false;
}

uint16_t Chip::EnvelopeLevel(int channel, int op) const {
  return static_cast<uint16_t>(channels_[channel].op[op].env);
}

void Chip::Write(uint8_t reg, uint8_t value) {
  DropVoices();
  const uint8_t group = reg & 0xE0;  // the operator groups are 0x20 apart
  if (group == 0x00) {
    regs_[reg] = value;
    if (reg == kTestRegister) {
      wave_select_ = WaveSelectEnable::Get(value) != 0;
    } else if (reg == kModeRegister) {
      // A channel takes the new choice at its next frequency write.
      note_select_ = NoteSelect::Get(value) != 0;
    }
    return;
  }
  if (group == kFlagsGroup || group == kLevelGroup || group == kAttackDecayGroup ||
      group == kSustainReleaseGroup || group == kWaveformGroup) {
    const uint8_t offset = reg - group;
    const uint8_t slot = offset & 7;  // three modulators, three carriers, two holes
    if (offset >= kOperatorOffsets || slot >= 2 * kCarrierOffset) return;
    // Without wave-select enable the chip keeps only the sine.
    if (group == kWaveformGroup && !wave_select_) value &= static_cast<uint8_t>(~Waveform::bits);
    regs_[reg] = value;
    Channel& ch = channels_[(offset >> 3) * 3 + slot % kCarrierOffset];
    WriteOperator(ch, ch.op[slot / kCarrierOffset], group, value);
    return;
  }
  if (reg == kRhythmRegister) {
    regs_[reg] = value;
    deep_tremolo_ = TremoloDepth::Get(value) != 0;
    deep_vibrato_ = VibratoDepth::Get(value) != 0;
    rhythm_ = RhythmMode::Get(value) != 0;
    for (int i = 6; i < 9; ++i) UpdateKeys(i);
    return;
  }
  if (reg >= kFnumLowGroup && reg < kFeedbackGroup) {
    const uint8_t index = reg & 0x0F;
    if (index >= kChannels) return;
    regs_[reg] = value;
    Channel& ch = channels_[index];
    if (reg < kKeyBlockGroup) {
      ch.fnum = static_cast<uint16_t>((ch.fnum & (FnumHigh::mask << 8)) | value);
      LatchKeyScaleBit(ch);
      UpdateFrequency(ch);
    } else {
      ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | (FnumHigh::Get(value) << 8));
      ch.block = static_cast<uint8_t>(Block::Get(value));
      LatchKeyScaleBit(ch);
      UpdateFrequency(ch);
      ch.key_on = KeyOn::Get(value) != 0;
      UpdateKeys(index);
    }
    return;
  }
  if (group == kFeedbackGroup) {
    const uint8_t index = reg - kFeedbackGroup;
    if (index >= kChannels) return;
    regs_[reg] = value;
    channels_[index].feedback = static_cast<uint8_t>(Feedback::Get(value));
    channels_[index].additive = Connection::Get(value) != 0;
  }
}

void Chip::WriteOperator(Channel& ch, Operator& op, uint8_t group, uint8_t value) {
  switch (group) {
    case kFlagsGroup:
      op.tremolo = Tremolo::Get(value) != 0;
      op.vibrato = Vibrato::Get(value) != 0;
      op.sustained = Sustained::Get(value) != 0;
      op.ksr = KeyScaleRate::Get(value) != 0;
      op.mult_x2 = kMultX2[Multiple::Get(value)];
      UpdateIncrement(ch, op);
      UpdateRate(ch, op);
      UpdateAttenuation(op);
      break;
    case kLevelGroup:
      op.ksl = static_cast<uint8_t>(KeyScaleLevel::Get(value));
      op.total_level = static_cast<uint8_t>(TotalLevel::Get(value));
      UpdateLevelBias(ch, op);
      break;
    case kAttackDecayGroup:
      op.attack = static_cast<uint8_t>(AttackRate::Get(value));
      op.decay = static_cast<uint8_t>(DecayRate::Get(value));
      UpdateRate(ch, op);
      break;
    case kSustainReleaseGroup: {
      const int32_t sl = SustainLevel::Get(value);
      op.sustain_level = sl == SustainLevel::mask ? 31 : sl;
      op.release = static_cast<uint8_t>(ReleaseRate::Get(value));
      UpdateRate(ch, op);
      break;
    }
    case kWaveformGroup:
      op.waveform = static_cast<uint8_t>(Waveform::Get(value));
      op.wave = T().wave[op.waveform];
      break;
  }
}

void Chip::UpdateKeys(int index) {
  Channel& ch = channels_[index];
  // In rhythm mode the drum keys of 0xBD key single operators of channels
  // 6..8 too: bass drum both of 6, hi-hat and snare 7's, tom-tom and
  // cymbal 8's.
  static constexpr uint8_t kDrumBits[3][2] = {{BassDrumKey::bits, BassDrumKey::bits},
                                              {HiHatKey::bits, SnareKey::bits},
                                              {TomTomKey::bits, CymbalKey::bits}};
  const uint8_t drums = rhythm_ ? regs_[kRhythmRegister] : 0;
  for (int i = 0; i < 2; ++i) {
    Operator& op = ch.op[i];
    const bool key = ch.key_on || (index >= 6 && (drums & kDrumBits[index - 6][i]) != 0);
    // The chip reads the key on every sample: a key-off undone before the
    // next sample is never seen.
    if (key == op.key_on) continue;
    op.key_on = key;
    op.next_clock = 0;
  }
}

void Chip::LatchKeyScaleBit(Channel& ch) const {
  ch.key_scale_bit = static_cast<uint8_t>(note_select_ ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1);
}

uint32_t Chip::KeyScaleRate(const Channel& ch, const Operator& op) const {
  const uint32_t ksn = (static_cast<uint32_t>(ch.block) << 1) | ch.key_scale_bit;
  return op.ksr ? ksn : ksn >> 2;
}

void Chip::UpdateFrequency(Channel& ch) {
  for (Operator& op : ch.op) {
    UpdateIncrement(ch, op);
    UpdateLevelBias(ch, op);
    UpdateRate(ch, op);
  }
}

void Chip::UpdateIncrement(const Channel& ch, Operator& op) {
  int32_t fnum = ch.fnum;
  if (op.vibrato) {
    // Vibrato moves the F-number by a fraction of its top three bits, in
    // eight steps of 1024 samples (6.1 Hz): 0, +1/2, +1, +1/2, 0, -1/2, -1,
    // -1/2; the shallow depth halves it again.
    const int32_t top = (ch.fnum >> 7) & 7;
    const uint32_t pos = vibrato_position_;
    int32_t delta = (pos & 3) == 0 ? 0 : ((pos & 3) == 2 ? top : top >> 1);
    if (!deep_vibrato_) delta >>= 1;
    fnum += pos >= 4 ? -delta : delta;
  }
  const uint32_t base = (static_cast<uint32_t>(fnum) << ch.block) >> 1;
  op.increment = (base * op.mult_x2) >> 1;
}

void Chip::UpdateLevelBias(const Channel& ch, Operator& op) {
  int32_t ksl = kKeyScaleLevel[ch.fnum >> 6] - 8 * (7 - ch.block);
  if (ksl < 0 || op.ksl == 0) ksl = 0;
  // In envelope steps (0.1875 dB): 6 dB/octave is the table's 0.75 dB
  // steps times 4, 3 dB/octave times 2, 1.5 dB/octave times 1.
  static constexpr uint8_t kShift[4] = {0, 1, 0, 2};
  ksl <<= kShift[op.ksl];
  op.level_bias = (static_cast<int32_t>(op.total_level) << 2) + ksl;
  UpdateAttenuation(op);
}

void Chip::UpdateRate(const Channel& ch, Operator& op) {
  const uint32_t ksr = KeyScaleRate(ch, op);
  const uint8_t rates[4] = {op.attack, op.decay,
                            static_cast<uint8_t>(op.sustained ? 0 : op.release), op.release};
  for (int i = 0; i < 4; ++i) {
    uint32_t rate = rates[i] == 0 ? 0 : rates[i] * 4u + ksr;
    op.rate[i] = static_cast<uint8_t>(rate > 63 ? 63 : rate);
  }
  op.next_clock = 0;  // the envelope looks at its new rates on the next sample
}

void Chip::UpdateAttenuation(Operator& op) const {
  int32_t total = op.env + op.level_bias + (op.tremolo ? static_cast<int32_t>(tremolo_) : 0);
  if (total > kEnvMax) total = kEnvMax;
  op.attenuation8 = static_cast<uint32_t>(total) << 3;
}

namespace {

// The envelope counter's value at sample n: it advances every second
// sample; odd sample n sees (n - 3) / 2, an even sample the value of the
// odd sample after it. Sample 1 sees -1 and takes no step.
int64_t EnvelopeCounter(uint64_t n) {
  return (static_cast<int64_t>(n) - 2) >> 1;
}

}  // namespace

bool Chip::ClockEnvelope(Operator& op, uint64_t n) {
  bool restart = false;
  if (op.key_on && op.state == kRelease) {
    // The first key-on sample: the old level is still heard and does not
    // step; the phase restarts after this sample's output. The fastest
    // attack reaches full level at once, heard from the next sample.
    restart = true;
    op.state = kAttack;
    if (op.rate[kAttack] >= 60) op.env = 0;
  } else {
    const uint8_t state = op.state;
    bool step = true;
    if (state == kAttack && op.env == 0) {
      op.state = kDecay;
      step = false;
    } else if (state == kAttack && !op.key_on) {
      // The sample that sees the key go off during the attack takes no
      // attack step; the release steps from the next sample on.
      step = false;
    } else if (state == kDecay && (op.env >> 4) == op.sustain_level) {
      op.state = kSustain;
      step = false;
    } else if (state != kAttack && op.env >= kEnvFloor) {
      op.env = kEnvMax;
      step = false;
    }
    if (step) {
      const uint32_t p = op.rate[state];
      uint32_t shift = 0;  // the step's size as a power of two, plus one
      const int64_t counter = EnvelopeCounter(n);
      if (p >= 48) {
        // Sample 1 reads the counter's first value, 0.
        shift = (p >> 2) - 12 + kHighRateShift[p & 3][(counter < 0 ? 0 : counter) & 3];
        if (shift > 3) shift = 3;
        if (shift == 0 && (n & 1)) shift = 1;
      } else if (p != 0 && (n & 1) && counter >= 0) {
        const uint32_t low = 11 - (p >> 2);
        if ((counter & ((int64_t{1} << low) - 1)) == 0) {
          shift = kLowRateSteps[p & 3][(counter >> low) & 7];
        }
      }
      if (shift != 0) {
        if (state == kAttack) {
          if (p < 60) op.env += (~op.env) >> (4 - shift);
        } else {
          op.env += 1 << (shift - 1);
        }
      }
    }
    if (!op.key_on) op.state = kRelease;
  }
  UpdateAttenuation(op);
  // When the envelope may next change: on the next sample while a state
  // change is due or the rate steps every sample, else on the next counter
  // value this rate steps on.
  const uint64_t next = n + 1;
  const uint32_t p = op.rate[op.state];
  const bool pending = (op.key_on && op.state == kRelease) ||
                       (op.state == kAttack && (op.env == 0 || (p >= 48 && p < 60))) ||
                       (op.state == kDecay && (op.env >> 4) == op.sustain_level) ||
                       (op.state != kAttack && op.env >= kEnvFloor && op.env < kEnvMax) ||
                       (op.state != kAttack && op.env < kEnvMax && p >= 48);
  if (pending) {
    op.next_clock = next;
  } else if (p == 0 || p >= 60 || (op.state != kAttack && op.env >= kEnvMax)) {
    op.next_clock = kNever;
  } else {
    // The next odd sample 2c + 3 whose counter c has its low bits clear.
    const uint32_t low = 11 - (p >> 2);
    int64_t c = EnvelopeCounter(next | 1);  // the counter of the first odd sample >= next
    if (c < 0) c = 0;
    const int64_t period = int64_t{1} << low;
    c = (c + period - 1) & ~(period - 1);
    op.next_clock = static_cast<uint64_t>(2 * c + 3);
  }
  return restart;
}

int32_t Chip::RhythmSample(uint64_t s) {
  const int16_t* output = T().output;
  Channel& bd = channels_[6];
  Operator* const hh = &channels_[7].op[0];
  Operator* const sd = &channels_[7].op[1];
  Operator* const tom = &channels_[8].op[0];
  Operator* const tc = &channels_[8].op[1];
  // Bass drum: channel 6 as ever.
  const int32_t feedback = bd.feedback ? (bd.history[0] + bd.history[1]) >> (9 - bd.feedback) : 0;
  const uint32_t mod_index = ((bd.op[0].phase >> 9) + static_cast<uint32_t>(feedback)) & 1023;
  const int32_t m = output[bd.op[0].wave[mod_index] + bd.op[0].attenuation8];
  bd.history[1] = bd.history[0];
  bd.history[0] = m;
  const uint32_t car_index =
      ((bd.op[1].phase >> 9) + static_cast<uint32_t>(bd.additive ? 0 : m)) & 1023;
  int32_t mix = output[bd.op[1].wave[car_index] + bd.op[1].attenuation8];
  // Hi-hat, snare and cymbal take their phases from bits of the hi-hat's
  // and the cymbal's phases and from the noise generator. The hi-hat sees
  // the cymbal's phase of the sample before.
  const uint32_t p7 = (hh->phase >> 9) & 1023;
  const uint32_t p8 = (tc->phase >> 9) & 1023;
  const uint32_t hh_ring = RingBit(p7, tc_previous_);
  const uint32_t tc_ring = RingBit(p7, p8);
  const uint32_t hh_noise = (noise_ >> 3) & 1;
  const uint32_t sd_noise = noise_ & 1;
  const uint32_t hh_index = (hh_ring << 9) | ((hh_ring ^ hh_noise) ? 0xD0 : 0x34);
  const uint32_t bit8 = (p7 >> 8) & 1;
  const uint32_t sd_index = (bit8 << 9) | ((bit8 ^ sd_noise) << 8);
  const uint32_t tc_index = (tc_ring << 9) | 0x80;
  tc_previous_ = p8;
  const int32_t hh_out = output[hh->wave[hh_index] + hh->attenuation8];
  const int32_t tom_out = output[tom->wave[(tom->phase >> 9) & 1023] + tom->attenuation8];
  mix += hh_out + tom_out;
  mix += output[sd->wave[sd_index] + sd->attenuation8];
  mix += output[tc->wave[tc_index] + tc->attenuation8];
  // The hi-hat and the tom-tom play in their channels' modulator slots, so
  // their outputs are what those channels' feedback holds when rhythm mode
  // ends.
  for (Channel* ch : {&channels_[7], &channels_[8]}) {
    ch->history[1] = ch->history[0];
    ch->history[0] = ch == &channels_[7] ? hh_out : tom_out;
  }
  for (int k = 6; k < 9; ++k) {
    for (Operator& op : channels_[k].op) {
      if (s >= op.next_clock && ClockEnvelope(op, s)) op.phase = 0;
      op.phase += op.increment;
    }
  }
  noise_ = StepNoise(noise_);
  ++noise_sample_;
  // The drums sound at twice a melodic channel's level.
  return 2 * mix;
}

void Chip::SetUpVoices() {
  // Within one tremolo position and one vibrato step: up to the block's
  // end.
  const uint64_t block = samples_ / kBlock;
  const uint32_t position = static_cast<uint32_t>(block % kTremoloPositions);
  const uint32_t depth = position < 105 ? position : kTremoloPositions - position;
  tremolo_ = depth >> (tremolo_deep_heard_ ? 2 : 4);
  vibrato_position_ = static_cast<uint32_t>(samples_ >> 10) & 7;
  const uint64_t last = block * kBlock + kBlock - 1;
  // Sample by sample across the channels, so that the channels'
  // independent feedback chains overlap in the processor. A silent channel
  // (both operators fully attenuated, no envelope change due in the block)
  // takes a shorter way to the same samples.
  uint32_t n = 0;      // sounding channels: voices_[0, n)
  uint32_t quiet = 9;  // silent channels: voices_[quiet, 9)
  const int melodic = rhythm_ ? 6 : 9;
  if (rhythm_) {
    for (int k = 6; k < 9; ++k) {
      for (Operator& op : channels_[k].op) {
        if (op.vibrato) UpdateIncrement(channels_[k], op);
        if (op.tremolo) UpdateAttenuation(op);
      }
    }
  }
  for (int c = 0; c < melodic; ++c) {
    Channel& ch = channels_[c];
    for (Operator& op : ch.op) {
      if (op.vibrato) UpdateIncrement(ch, op);
      if (op.tremolo) UpdateAttenuation(op);
    }
    const bool silent = ch.op[0].attenuation8 == kSilentAttenuation8 &&
                        ch.op[1].attenuation8 == kSilentAttenuation8 &&
                        ch.op[0].next_clock > last && ch.op[1].next_clock > last;
    const uint32_t k = silent ? --quiet : n++;
    owners_[k] = static_cast<uint8_t>(c);
    Voice& v = voices_[k];
    v.mod_phase = ch.op[0].phase;
    v.car_phase = ch.op[1].phase;
    v.mod_inc = ch.op[0].increment;
    v.car_inc = ch.op[1].increment;
    v.mod_att = ch.op[0].attenuation8;
    v.car_att = ch.op[1].attenuation8;
    v.mod_wave = ch.op[0].wave;
    v.car_wave = ch.op[1].wave;
    v.h0 = ch.history[0];
    v.h1 = ch.history[1];
    v.fb_shift = ch.feedback ? 9u - ch.feedback : 0u;
    v.fb_mask = ch.feedback ? -1 : 0;
    v.fm_mask = ch.additive ? 0 : -1;
    v.add_mask = ~v.fm_mask;
    v.next_clock = std::min(ch.op[0].next_clock, ch.op[1].next_clock);
    v.mod_sign = ch.op[0].waveform == 0 ? 1 : 0;
    v.car_sign = ch.op[1].waveform == 0 ? 1 : 0;
  }
  sounding_ = n;
  quiet_ = quiet;
  next_clock_ = kNever;  // the earliest envelope change due
  for (uint32_t k = 0; k < n; ++k) next_clock_ = std::min(next_clock_, voices_[k].next_clock);
  voices_block_ = block;
  voices_ready_ = true;
}

void Chip::DropVoices() {
  if (!voices_ready_) return;
  for (uint32_t k = 0; k < 9; ++k) {
    if (k == sounding_) k = quiet_;
    if (k == 9) break;
    Channel& ch = channels_[owners_[k]];
    ch.op[0].phase = voices_[k].mod_phase;
    ch.op[1].phase = voices_[k].car_phase;
    ch.history[0] = voices_[k].h0;
    ch.history[1] = voices_[k].h1;
  }
  voices_ready_ = false;
}

void Chip::RenderBlock(int16_t* out, uint32_t count) {
  if (voices_ready_ && voices_block_ != samples_ / kBlock) DropVoices();
  if (!voices_ready_) SetUpVoices();
  if (rhythm_) {
    // The noise generator runs on every sample; it is brought up to date
    // when the drums need it.
    for (; noise_sample_ < samples_; ++noise_sample_) noise_ = StepNoise(noise_);
  }
  Voice* const voices = voices_;
  const uint8_t* const owners = owners_;
  const uint32_t n = sounding_;
  const uint32_t quiet = quiet_;
  uint64_t next_clock = next_clock_;
  const int16_t* output = T().output;
  uint64_t s = samples_;
  for (uint32_t i = 0; i < count; ++i, ++s) {
    int32_t mix = 0;
    for (uint32_t k = 0; k < n; ++k) {
      Voice& v = voices[k];
      const int32_t feedback = ((v.h0 + v.h1) >> v.fb_shift) & v.fb_mask;
      const uint32_t mod_index = ((v.mod_phase >> 9) + static_cast<uint32_t>(feedback)) & 1023;
      const int32_t m = output[v.mod_wave[mod_index] + v.mod_att];
      v.h1 = v.h0;
      v.h0 = m;
      const uint32_t car_index = ((v.car_phase >> 9) + static_cast<uint32_t>(m & v.fm_mask)) & 1023;
      mix += output[v.car_wave[car_index] + v.car_att] + (m & v.add_mask);
      v.mod_phase += v.mod_inc;
      v.car_phase += v.car_inc;
    }
    if (s >= next_clock) {
      // Envelopes step after the sample's output; a restarted phase runs
      // from 0 with this sample's increment.
      next_clock = kNever;
      for (uint32_t k = 0; k < n; ++k) {
        Voice& v = voices[k];
        if (s >= v.next_clock) {
          Channel& ch = channels_[owners[k]];
          if (s >= ch.op[0].next_clock) {
            if (ClockEnvelope(ch.op[0], s)) v.mod_phase = v.mod_inc;
            v.mod_att = ch.op[0].attenuation8;
          }
          if (s >= ch.op[1].next_clock) {
            if (ClockEnvelope(ch.op[1], s)) v.car_phase = v.car_inc;
            v.car_att = ch.op[1].attenuation8;
          }
          v.next_clock = std::min(ch.op[0].next_clock, ch.op[1].next_clock);
        }
        next_clock = std::min(next_clock, v.next_clock);
      }
    }
    for (uint32_t k = quiet; k < 9; ++k) {
      // At full attenuation an operator puts out 0, or -1 on the sine's
      // negative half-wave (ones' complement of 0); the other waveforms
      // have no negative half. A feedback history of such values moves the
      // modulator back one step whenever it is not all 0.
      Voice& v = voices[k];
      const uint32_t mod_index =
          (v.mod_phase >> 9) + static_cast<uint32_t>((v.h0 | v.h1) & v.fb_mask);
      const int32_t m = -static_cast<int32_t>((mod_index >> 9) & v.mod_sign);
      v.h1 = v.h0;
      v.h0 = m;
      const uint32_t car_index = (v.car_phase >> 9) + static_cast<uint32_t>(m & v.fm_mask);
      mix += -static_cast<int32_t>((car_index >> 9) & v.car_sign) + (m & v.add_mask);
      v.mod_phase += v.mod_inc;
      v.car_phase += v.car_inc;
    }
    if (rhythm_) mix += RhythmSample(s);
    out[i] = static_cast<int16_t>(mix > 32767 ? 32767 : (mix < -32768 ? -32768 : mix));
  }
  next_clock_ = next_clock;
}

void Chip::Generate(int16_t* out, size_t samples) {
  while (samples > 0) {
    const uint32_t in_block = static_cast<uint32_t>(samples_ & (kBlock - 1));
    uint32_t count = kBlock - in_block;
    if (count > samples) count = static_cast<uint32_t>(samples);
    // The tremolo takes a new depth one sample after the write.
    const bool depth_changes = tremolo_deep_heard_ != deep_tremolo_;
    if (depth_changes) count = 1;
    RenderBlock(out, count);
    if (depth_changes) {
      DropVoices();
      tremolo_deep_heard_ = deep_tremolo_;
    }
    samples_ += count;
    out += count;
    samples -= count;
  }
}

}  // namespace opl2
