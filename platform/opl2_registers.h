// The YM3812's (OPL2's) register map: each register group's number and
// each field's place in it, named once for the player, radplay's view and
// the software chip.
//
// A field is its lowest bit (shift) and its width as a mask below the
// shift: the field's value is (register >> shift) & mask, its bits in place
// are mask << shift.
//
//      System registers
//      01 --x- ----  Waveform-select enable: while clear, writes to E0..F5
//                    select the sine
//      08 x--- ----  Composite-sine (CSM) mode
//         -x-- ----  Note select: the F-number bit that joins the block in
//                    the key-scale number (0: bit 9, 1: bit 8)
//      BD x--- ----  Tremolo depth (0: 1 dB, 1: 4.8 dB)
//         -x-- ----  Vibrato depth (0: 7 cents, 1: 14 cents)
//         --x- ----  Rhythm mode: channels 6..8 play the five drums
//         ---x xxxx  Drum keys: bass drum, snare, tom-tom, cymbal, hi-hat
//
//      Operator registers: group + operator offset (kOperatorOffset)
//      20 x--- ----  Tremolo on
//         -x-- ----  Vibrato on
//         --x- ----  Envelope type: 1 sustained, 0 percussive
//         ---x ----  Key-scale rate
//         ---- xxxx  Frequency multiple
//      40 xx-- ----  Key-scale level (0: 0, 1: 3, 2: 1.5, 3: 6 dB/octave)
//         --xx xxxx  Total level, 0.75 dB per step
//      60 xxxx ----  Attack rate
//         ---- xxxx  Decay rate
//      80 xxxx ----  Sustain level, 3 dB per step (15: 93 dB)
//         ---- xxxx  Release rate
//      E0 ---- --xx  Waveform (sine, half sine, absolute sine, quarter sine)
//
//      Channel registers: group + channel 0..8
//      A0 xxxx xxxx  F-number bits 7-0
//      B0 --x- ----  Key on
//         ---x xx--  Block (octave)
//         ---- --xx  F-number bits 9-8
//      C0 ---- xxx-  Modulator feedback
//         ---- ---x  Connection: 0 modulator into carrier, 1 both to output
#pragma once

#include <cstdint>

namespace opl2reg {

template <int Shift, int Mask>
struct Field {
  static constexpr int shift = Shift;
  static constexpr int mask = Mask;
  static constexpr int bits = Mask << Shift;
  static constexpr int Get(int value) { return (value >> Shift) & Mask; }
};

// System registers.
constexpr uint8_t kTestRegister = 0x01;
using WaveSelectEnable = Field<5, 1>;
constexpr uint8_t kModeRegister = 0x08;
using CompositeSine = Field<7, 1>;
using NoteSelect = Field<6, 1>;
constexpr uint8_t kRhythmRegister = 0xBD;
using TremoloDepth = Field<7, 1>;
using VibratoDepth = Field<6, 1>;
using RhythmMode = Field<5, 1>;
using BassDrumKey = Field<4, 1>;
using SnareKey = Field<3, 1>;
using TomTomKey = Field<2, 1>;
using CymbalKey = Field<1, 1>;
using HiHatKey = Field<0, 1>;

// Operator register groups and their fields.
constexpr uint8_t kFlagsGroup = 0x20;
using Tremolo = Field<7, 1>;
using Vibrato = Field<6, 1>;
using Sustained = Field<5, 1>;
using KeyScaleRate = Field<4, 1>;
using Multiple = Field<0, 15>;
constexpr uint8_t kLevelGroup = 0x40;
using KeyScaleLevel = Field<6, 3>;
using TotalLevel = Field<0, 63>;
constexpr uint8_t kAttackDecayGroup = 0x60;
using AttackRate = Field<4, 15>;
using DecayRate = Field<0, 15>;
constexpr uint8_t kSustainReleaseGroup = 0x80;
using SustainLevel = Field<4, 15>;
using ReleaseRate = Field<0, 15>;
constexpr uint8_t kWaveformGroup = 0xE0;
using Waveform = Field<0, 3>;

// Channel n's modulator is operator kOperatorOffset[n] of each group, its
// carrier kCarrierOffset further on. Offsets 0x00..0x15 that no channel
// names (6, 7, 0x0E, 0x0F) are holes.
constexpr uint8_t kOperatorOffset[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
constexpr uint8_t kCarrierOffset = 3;
constexpr uint8_t kOperatorOffsets = 0x16;  // offsets 0x00..0x15

// Register `group` of channel `channel`'s modulator, or of its carrier.
constexpr uint8_t OperatorRegister(uint8_t group, int channel, bool carrier) {
  return static_cast<uint8_t>(group + kOperatorOffset[channel] + (carrier ? kCarrierOffset : 0));
}

// Channel register groups and their fields.
constexpr uint8_t kFnumLowGroup = 0xA0;
constexpr uint8_t kKeyBlockGroup = 0xB0;
using KeyOn = Field<5, 1>;
using Block = Field<2, 7>;
using FnumHigh = Field<0, 3>;
constexpr uint8_t kFeedbackGroup = 0xC0;
using Feedback = Field<1, 7>;
using Connection = Field<0, 1>;
constexpr uint8_t kChannels = 9;

}  // namespace opl2reg
