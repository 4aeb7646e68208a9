// A software YM3812 (OPL2): register writes in, 16-bit mono samples out.
//
// The caller drives the clock. Write() changes the chip's registers at once,
// before the next sample, and Generate() runs the chip for a number of
// output samples at its native rate, the master clock 3,579,545 Hz divided
// by 72 (about 49,716 Hz). Where a write lands in time is the caller's
// business (platform/pc/opl_device.h).
//
// The chip computes the way the YM3812 does, sample for sample: every
// operator of every channel, silent or not, looks its phase up in a
// quarter-wave log-sine table, adds its attenuation in the same logarithmic
// units and turns the sum back into a linear value through an exponent
// table; then its envelope steps on the global envelope counter at the
// chip's rates and its phase advances, so a change is heard from the next
// sample. The key bits are read on every sample, and rhythm mode plays the
// five drums on channels 6..8. Everything runs in integer arithmetic on
// precomputed tables. The output equals, sample for sample, renders of a
// die-accurate model of the chip's circuit (tests/opl2_golden_test.cpp),
// random register traffic included. Those renders come from the OPL2's
// successor in its OPL2 mode; none of the behaviours fitted to them is known
// to be the successor's alone. The output is the chip's 16-bit sum; the
// card's converter is the device's (platform/pc/opl_device.h).
//
// Left out: the composite-sine (CSM) mode of 0x08 bit 7, the two timers
// (0x02..0x04) and the status flags they raise; the status port reads as 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc/clock.h"

namespace opl2 {

// The chip's clock and rate are the PC's facts (platform/pc/clock.h); the
// native output rate rounded to whole samples per second serves file
// headers: 3,579,545 / 72 = 49,715.9 Hz.
constexpr uint32_t kNominalRateHz = pc::kOplRateHzRounded;

class Chip {
 public:
  Chip();

  // Power-on state: every register 0, every envelope fully attenuated.
  void Reset();

  // Writes one register (0x00..0xFF). Numbers that name no register are
  // ignored.
  void Write(uint8_t reg, uint8_t value);

  // Runs the chip for `samples` output samples and stores them in `out`.
  void Generate(int16_t* out, size_t samples);

  // The last value written to a register (0 at power-on).
  uint8_t Register(uint8_t reg) const { return regs_[reg]; }

  // Test access: the envelope attenuation of channel `channel`'s modulator
  // (operator 0) or carrier (operator 1), 0 (loudest) .. 511, in steps of
  // 0.1875 dB.
  uint16_t EnvelopeLevel(int channel, int op) const;

  // Output samples produced since Reset().
  uint64_t SampleCount() const { return samples_; }

 private:
  enum EnvelopeState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    // Phase generator: a 19-bit accumulator whose top ten bits index the
    // waveform.
    uint32_t phase;
    uint32_t increment;
    // Envelope generator.
    int32_t env;            // 0..511, 0.1875 dB per step
    int32_t level_bias;     // total level + key-scale level, same units
    uint32_t attenuation8;  // (env + bias + tremolo, clamped to 511) << 3
    uint8_t state;          // EnvelopeState
    uint8_t rate[4];        // effective rate in each state, 0..63 (0: none)
    uint64_t next_clock;    // the next sample on which the envelope may change
    int32_t sustain_level;  // env >> 4 at which decay ends (15 counts as 31)
    const uint16_t* wave;   // one of the four waveform tables
    // Register fields.
    uint8_t mult_x2;                 // frequency multiple, times two
    uint8_t attack, decay, release;  // 4-bit rates
    uint8_t ksl;                     // key-scale level, 0..3
    uint8_t total_level;             // 0..63
    uint8_t waveform;                // 0..3
    bool tremolo, vibrato, sustained, ksr;
    bool key_on;  // keyed by its channel or, in rhythm mode, its drum
  };

  struct Channel {
    Operator op[2];  // modulator, carrier
    uint16_t fnum;   // 10 bits
    uint8_t block;   // 3 bits
    // The F-number bit that joins the block in the key-scale number, taken
    // at each frequency write by the note-select bit of that moment.
    uint8_t key_scale_bit;
    bool key_on;         // the channel's key bit
    uint8_t feedback;    // 0..7
    bool additive;       // connection bit: 1 = both operators to the output
    int32_t history[2];  // the modulator's last two outputs, for feedback
  };

  void WriteOperator(Channel& ch, Operator& op, uint8_t group, uint8_t value);
  void UpdateFrequency(Channel& ch);
  void UpdateIncrement(const Channel& ch, Operator& op);
  void UpdateLevelBias(const Channel& ch, Operator& op);
  void UpdateRate(const Channel& ch, Operator& op);
  void UpdateAttenuation(Operator& op) const;
  void UpdateKeys(int index);
  bool ClockEnvelope(Operator& op, uint64_t n);
  int32_t RhythmSample(uint64_t s);
  // The hot state of one channel while blocks render.
  struct Voice {
    uint32_t mod_phase, car_phase;
    uint32_t mod_inc, car_inc;
    uint32_t mod_att, car_att;
    const uint16_t* mod_wave;
    const uint16_t* car_wave;
    int32_t h0, h1;               // the modulator's last two outputs
    uint32_t fb_shift;            // feedback n: (h0 + h1) >> (9 - n)
    int32_t fb_mask;              // 0 without feedback
    int32_t fm_mask;              // FM: the modulator output into the carrier's phase
    int32_t add_mask;             // additive: the modulator output to the mix
    uint64_t next_clock;          // the earlier of the two operators' next_clock
    uint32_t mod_sign, car_sign;  // 1 for the sine, the one waveform with a sign
  };
  // The voices hold the melodic channels' phases and feedback from the
  // sample they are set up at to the end of that block of kBlock samples,
  // or until a write: calls that render a few samples each take them as
  // they are. DropVoices hands phases and feedback back to the channels.
  void SetUpVoices();
  void DropVoices();
  void RenderBlock(int16_t* out, uint32_t count);
  void LatchKeyScaleBit(Channel& ch) const;
  uint32_t KeyScaleRate(const Channel& ch, const Operator& op) const;

  uint8_t regs_[256];
  Channel channels_[9];
  bool wave_select_;           // 0x01 bit 5
  bool note_select_;           // 0x08 bit 6
  bool deep_tremolo_;          // 0xBD bit 7
  bool tremolo_deep_heard_;    // the depth the tremolo plays: 0xBD bit 7 a sample ago
  bool deep_vibrato_;          // 0xBD bit 6
  bool rhythm_;                // 0xBD bit 5
  uint32_t noise_;             // the noise generator's shift register
  uint64_t noise_sample_;      // the sample noise_ belongs to
  uint32_t tc_previous_;       // the cymbal's phase (top ten bits) at the last rhythm sample
  uint32_t tremolo_;           // current tremolo attenuation, envelope steps
  uint32_t vibrato_position_;  // 0..7
  uint64_t samples_;

  Voice voices_[9];
  uint8_t owners_[9];    // the channel of each voice
  uint32_t sounding_;    // sounding channels: voices_[0, sounding_)
  uint32_t quiet_;       // silent channels: voices_[quiet_, 9)
  uint64_t next_clock_;  // the earliest envelope change due among the sounding
  uint64_t voices_block_;
  bool voices_ready_;
};

}  // namespace opl2
