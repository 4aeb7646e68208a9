// The module player: plays a RAD version 1.0 module on the OPL2, one step per
// timer tick.
//
// Everything here is program-global state with fixed start values, as the
// one player of the program needs. The foreground calls PlayerInit once, then
// TickHookInstall; from then on every timer interrupt runs PlayerTick. At
// shut-down the foreground calls TickHookRemove and then OplSilence.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

// ---- OPL2 register interface -----------------------------------------------

// Index/status port of the chip; the data port is the next one.
extern uint16_t OplPort;
// Modulator register of channels 0..8 in the 0x20 group. From a channel's
// entry M: carrier = M + 3; the 0x40, 0x60, 0x80 and 0xE0 groups are M + 0x20,
// M + 0x40, M + 0x60 and M + 0xC0.
extern const uint8_t OperatorRegisterTable[9];

// Writes one chip register: index, 6 status reads, value, 22 status reads.
void OplWrite(uint8_t reg, uint8_t value);
// Writes 0 to every register 0x20..0xF5 in ascending order (214 writes).
void OplSilence();

// ---- Module loader -------------------------------------------------------

struct PlayerStateRecord {
  const uint8_t* ModuleBase;    // the accepted module; every offset counts from here
  uint8_t Speed;                // ticks per pattern line (0 means 256)
  uint8_t SpeedCounter;         // ticks still to wait before the next line
  uint16_t OrderCount;          // entries in the order list
  uint16_t OrderListOffset;     // offset of order entry 0
  uint16_t OrderPosition;       // order entry now playing
  uint16_t PatternTableOffset;  // offset of the 32-entry pattern table
  uint16_t LinePointer;         // next stored line of the current pattern; 0 = none
  uint8_t CurrentLine;          // line now due in the current pattern, 0..63
};
extern PlayerStateRecord PlayerState;

// Module offset of the 11 instrument bytes of instrument n (entry n - 1 for
// n = 1..31); 0 = the module defines no such instrument.
extern uint16_t InstrumentTable[31];

// Silences and sets up the chip, then checks the signature ("RAD ") and the
// version byte (0x10) and indexes the module. Returns false when rejected;
// the chip has been set up all the same and the player state is unchanged.
// The module must stay in place, unchanged, while the player runs.
bool PlayerInit(const uint8_t* module);
// Module offset of pattern `pattern`'s first stored line, from the pattern
// table; 0 = the pattern is absent. Needs an accepted module.
uint16_t PatternStart(uint8_t pattern);

// ---- Sequencer -------------------------------------------------------------

// One timer tick: a line tick plays the line due, a wait tick counts down;
// every tick ends with ChannelUpdate. Does nothing until a module has been
// accepted.
void PlayerTick();
// Moves to the next order entry to play, following jump entries; returns
// whether its pattern is present.
bool OrderAdvance();
// Points LinePointer at the current pattern's first stored line numbered
// `line` or more (0 when there is none).
void LineSeek(uint8_t line);

// ---- Channel engine ------------------------------------------------------

// The nine channels' register copies and effect state, one array per field.
struct ChannelStateArrays {
  uint8_t CarrierLevel[9];     // copy of the carrier's 0x40-group register
  uint8_t FreqLow[9];          // copy of 0xA0 + channel
  uint8_t KeyBlock[9];         // copy of 0xB0 + channel
  uint8_t PortaSpeed[9];       // tone-portamento step per tick (signed)
  uint8_t PortaTargetLow[9];   // tone-portamento target pitch value, low bytes
  uint8_t PortaTargetHigh[9];  //   ... and high bytes
  uint8_t PortaActive[9];      // tone portamento running
  int8_t Slide[9];             // pitch change per tick; 0 = none
  int8_t VolumeSlide[9];       // volume change per tick, positive = quieter
};
extern ChannelStateArrays ChannelState;

// F-numbers of notes 1..12 (C# up to the C that closes the octave), entry
// note - 1.
extern const uint16_t NoteFnumTable[12];

// ChannelEntry's result when the entry asks for no pattern break.
constexpr uint8_t kNoBreak = 0xFF;

// Sets up one pattern entry on its channel (channel byte with bit 7 cleared).
// Returns kNoBreak or the line 0..63 that a pattern break continues at.
uint8_t ChannelEntry(uint8_t channel, uint8_t note, uint8_t instrument_effect, uint8_t parameter);
// Applies the per-tick effects (pitch slide, volume slide, tone portamento)
// to channels 0..8 in turn.
void ChannelUpdate();
// Loads instrument n (1..31) onto a channel; nothing when it is not defined.
void LoadInstrument(uint8_t channel, uint8_t instrument);
// Sets the carrier's attenuation to 63 - volume (volume 64 and above as 63).
void SetVolume(uint8_t channel, uint8_t volume);
// The channel's pitch value: 344 x block + F-number - 342, in 16 bits.
uint16_t ReadPitch(uint8_t channel);
// Writes a pitch value back as block and F-number (0xB0 first, then 0xA0),
// keeping the key-on bit.
void WritePitch(uint8_t channel, uint16_t pitch);

// ---- Tick source -----------------------------------------------------------

// What vector 8 held when the hook was installed.
extern FarPointer SavedTimerVector;
// Makes TickHookHandler the timer interrupt's handler.
void TickHookInstall();
// Gives vector 8 back its saved address.
void TickHookRemove();
// The timer interrupt's handler: one PlayerTick, then the end-of-interrupt.
void TickHookHandler();

// ---- Tests -----------------------------------------------------------------

// Brings every variable of the player back to its program-start value:
// PlayerState and InstrumentTable 0, ChannelState as at start (PortaSpeed 1),
// SavedTimerVector 0, OplPort kOplIndexPort. Tests use it between cases; the
// programs never call it.
void PlayerResetState();
