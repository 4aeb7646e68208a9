// Channel engine: pattern entries to OPL2 register writes, and the effects
// that run on every tick.
//
// Pitch value: block and F-number on one scale, 344 steps an octave,
//   pitch = 344 x block + F-number - 342,
// written back as block = pitch / 344, F-number = pitch % 344 + 342.
//
// The registers' fields are platform/opl2_registers.h's.
#include "advert/player/player.h"
#include "platform/opl2_registers.h"

using namespace opl2reg;

ChannelStateArrays ChannelState = {{}, {}, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}, {}, {}};

//                                   C#     D      D#     E      F      F#
const uint16_t NoteFnumTable[12] = {0x16B, 0x181, 0x198, 0x1B0, 0x1CA, 0x1E5,
                                    // G    G#     A      A#     B      C
                                    0x202, 0x220, 0x241, 0x263, 0x287, 0x2AE};

namespace {

// The highest pitch value the chip can take: block 7, F-number 685.
constexpr uint16_t kTopPitch = 2751;

uint16_t PortaTarget(uint8_t ch) {
  return static_cast<uint16_t>(ChannelState.PortaTargetLow[ch] |
                               (ChannelState.PortaTargetHigh[ch] << 8));
}

// How far register `group` of a channel's modulator (or, with
// kCarrierOffset, its carrier) lies from the modulator's flags register
// (OperatorRegisterTable).
constexpr int FromFlags(uint8_t group, uint8_t carrier = 0) {
  return group - kFlagsGroup + carrier;
}

// Volume-slide code: 1..49 quieter by p, 51..99 louder by p - 50.
int8_t VolumeSlideCode(uint8_t p) {
  return static_cast<int8_t>(p < 50 ? p : static_cast<uint8_t>(50 - p));
}

void KeyOff(uint8_t ch) {
  ChannelState.KeyBlock[ch] &= static_cast<uint8_t>(~KeyOn::bits);
  OplWrite(static_cast<uint8_t>(kKeyBlockGroup + ch), ChannelState.KeyBlock[ch]);
}

}  // namespace

uint16_t ReadPitch(uint8_t ch) {
  uint16_t fnum = static_cast<uint16_t>(ChannelState.FreqLow[ch] +
                                        256 * (ChannelState.KeyBlock[ch] & FnumHigh::mask));
  uint16_t block = (ChannelState.KeyBlock[ch] >> Block::shift) & Block::mask;
  return static_cast<uint16_t>(344 * block + fnum - 342);
}

void WritePitch(uint8_t ch, uint16_t pitch) {
  // Values that leave blocks 0..7 stop at the ends of the range: those from
  // 0x8000 up are slides that ran below 0 (or a channel that never struck a
  // note), those above 2751 ran past the top. Block 8 and up would spill
  // into the key-on bit.
  if (pitch >= 0x8000) {
    pitch = 0;
  } else if (pitch > kTopPitch) {
    pitch = kTopPitch;
  }
  uint16_t block = pitch / 344;
  uint16_t fnum = static_cast<uint16_t>(pitch % 344 + 342);
  ChannelState.KeyBlock[ch] =
      static_cast<uint8_t>((ChannelState.KeyBlock[ch] & ~(Block::bits | FnumHigh::bits)) |
                           (block << Block::shift) | (fnum >> 8));
  OplWrite(static_cast<uint8_t>(kKeyBlockGroup + ch), ChannelState.KeyBlock[ch]);
  ChannelState.FreqLow[ch] = static_cast<uint8_t>(fnum);
  OplWrite(static_cast<uint8_t>(kFnumLowGroup + ch), ChannelState.FreqLow[ch]);
}

void SetVolume(uint8_t ch, uint8_t volume) {
  if (volume >= 64) volume = 63;
  ChannelState.CarrierLevel[ch] =
      static_cast<uint8_t>((ChannelState.CarrierLevel[ch] & KeyScaleLevel::bits) | (63 - volume));
  OplWrite(static_cast<uint8_t>(OperatorRegisterTable[ch] + FromFlags(kLevelGroup, kCarrierOffset)),
           ChannelState.CarrierLevel[ch]);
}

void LoadInstrument(uint8_t ch, uint8_t instrument) {
  if (instrument == 0 || instrument > 31) return;
  uint16_t record = InstrumentTable[instrument - 1];
  if (record == 0) return;
  const uint8_t* b = PlayerState.ModuleBase + record;
  ChannelState.CarrierLevel[ch] = b[2];
  // Modulator before carrier in each group.
  uint8_t m = OperatorRegisterTable[ch];
  OplWrite(static_cast<uint8_t>(m + FromFlags(kFlagsGroup)), b[1]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kFlagsGroup, kCarrierOffset)), b[0]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kLevelGroup)), b[3]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kLevelGroup, kCarrierOffset)), b[2]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kAttackDecayGroup)), b[5]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kAttackDecayGroup, kCarrierOffset)), b[4]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kSustainReleaseGroup)), b[7]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kSustainReleaseGroup, kCarrierOffset)), b[6]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kWaveformGroup)), b[10]);
  OplWrite(static_cast<uint8_t>(m + FromFlags(kWaveformGroup, kCarrierOffset)), b[9]);
  OplWrite(static_cast<uint8_t>(kFeedbackGroup + ch), b[8]);
}

uint8_t ChannelEntry(uint8_t ch, uint8_t note_byte, uint8_t instrument_effect, uint8_t parameter) {
  // Only channels 0..8 exist; an entry for any other channel byte is
  // skipped whole, effect included.
  if (ch > 8) return kNoBreak;
  uint8_t note = note_byte & 0x0F;
  uint8_t octave = (note_byte >> 4) & 0x07;
  uint8_t instrument = static_cast<uint8_t>(((note_byte & 0x80) >> 3) | (instrument_effect >> 4));
  uint8_t effect = instrument_effect & 0x0F;

  if (note != 0) {
    if (effect == 3) {
      // Tone portamento towards the note; the entry writes nothing.
      if (note <= 12) {
        uint16_t target = static_cast<uint16_t>(344 * octave + NoteFnumTable[note - 1] - 342);
        ChannelState.PortaTargetLow[ch] = static_cast<uint8_t>(target);
        ChannelState.PortaTargetHigh[ch] = static_cast<uint8_t>(target >> 8);
        ChannelState.PortaActive[ch] = 1;
        if (parameter != 0) ChannelState.PortaSpeed[ch] = parameter;
      }
      return kNoBreak;
    }
    // Notes 13 and 14 name no pitch: they act as no note (no key-off, no
    // instrument load); the entry's effect still acts.
    if (note <= 12 || note == 15) {
      KeyOff(ch);
      if (instrument != 0) LoadInstrument(ch, instrument);
      if (note != 15) {
        uint16_t fnum = NoteFnumTable[note - 1];
        ChannelState.KeyBlock[ch] =
            static_cast<uint8_t>(KeyOn::bits | (octave << Block::shift) | (fnum >> 8));
        ChannelState.FreqLow[ch] = static_cast<uint8_t>(fnum);
        OplWrite(static_cast<uint8_t>(kFnumLowGroup + ch), ChannelState.FreqLow[ch]);
        OplWrite(static_cast<uint8_t>(kKeyBlockGroup + ch), ChannelState.KeyBlock[ch]);
      }
    }
  }

  switch (effect) {
    case 0x1:  // pitch slide up
      ChannelState.Slide[ch] = static_cast<int8_t>(parameter);
      break;
    case 0x2:  // pitch slide down
      ChannelState.Slide[ch] = static_cast<int8_t>(-parameter);
      break;
    case 0x3:  // tone portamento, entry without a note
      if (parameter != 0) ChannelState.PortaSpeed[ch] = parameter;
      ChannelState.PortaActive[ch] = 1;
      break;
    case 0x5:  // tone portamento with volume slide
      ChannelState.VolumeSlide[ch] = VolumeSlideCode(parameter);
      ChannelState.PortaActive[ch] = 1;
      break;
    case 0xA:  // volume slide
      ChannelState.VolumeSlide[ch] = VolumeSlideCode(parameter);
      break;
    case 0xC:  // set volume
      SetVolume(ch, parameter);
      break;
    case 0xD:  // pattern break; 64 and above are ignored
      if (parameter < 64) return parameter;
      break;
    case 0xF:  // set speed, unchecked
      PlayerState.Speed = parameter;
      break;
    default:
      break;
  }
  return kNoBreak;
}

void ChannelUpdate() {
  for (uint8_t ch = 0; ch < 9; ++ch) {
    if (ChannelState.Slide[ch] != 0) {
      WritePitch(ch, static_cast<uint16_t>(ReadPitch(ch) + ChannelState.Slide[ch]));
    }
    if (ChannelState.VolumeSlide[ch] != 0) {
      int16_t slide = ChannelState.VolumeSlide[ch];
      int16_t v =
          static_cast<int16_t>(63 - (ChannelState.CarrierLevel[ch] & TotalLevel::mask) - slide);
      if (slide < 0 && v > 63) v = 63;
      if (slide > 0 && v < 0) v = 0;
      SetVolume(ch, static_cast<uint8_t>(v));
    }
    if (ChannelState.PortaActive[ch] != 0) {
      int16_t d = static_cast<int8_t>(ChannelState.PortaSpeed[ch]);
      uint16_t level = ReadPitch(ch);
      uint16_t target = PortaTarget(ch);
      if (level == target) {
        ChannelState.PortaActive[ch] = 0;
      } else if (level > target) {
        // A step that reaches, passes or runs below 0 lands on the target.
        int32_t next = static_cast<int32_t>(level) - d;
        if (next <= static_cast<int32_t>(target)) {
          level = target;
          ChannelState.PortaActive[ch] = 0;
        } else {
          level = static_cast<uint16_t>(next);
        }
      } else {
        int32_t next = static_cast<int32_t>(level) + d;
        if (next >= static_cast<int32_t>(target)) {
          level = target;
          ChannelState.PortaActive[ch] = 0;
        } else {
          level = static_cast<uint16_t>(next);
        }
      }
      WritePitch(ch, level);
    }
  }
}
