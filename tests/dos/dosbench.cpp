// DOSBENCH.EXE: what the intro's pieces cost on the target, in emulator
// cycles. Each piece runs over and over for 36 BIOS ticks (about 2 s) and
// its calls are counted; the command tail gives the emulator's cycles per millisecond (for
// DOSBox, its "cycles=fixed N"), so the time converts to cycles per call.
// Prints one line per piece on standard output.
#include <cstdint>

#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/player/player.h"
#include "platform/dos/dos.h"
#include "tests/dos/print.h"
#include "advert/dos/fast.h"
#include "platform/interrupts.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

volatile uint32_t* Ticks() {
  return Linear<volatile uint32_t>(0x46C);
}

uint32_t g_cycles_per_ms = 20000;

uint32_t ParseCycles() {
  const uint8_t* tail = Linear<const uint8_t>(static_cast<uint32_t>(dos_psp_segment) * 16 + 0x80);
  uint32_t value = 0;
  for (uint8_t i = 1; i <= tail[0]; ++i) {
    if (tail[i] >= '0' && tail[i] <= '9') value = value * 10 + (tail[i] - '0');
  }
  return value == 0 ? 20000 : value;
}

// One tick is 65,536 / 1,193,182 s = 54.925 ms; a retrace (70.086 Hz) 14.268 ms.
constexpr uint32_t kMicrosecondsPerTick = 54925;
constexpr uint32_t kMicrosecondsPerRetrace = 14268;
// The time each piece runs for: calls are counted until this many ticks have
// passed, so the last call's part of a tick is at most one call in hundreds.
constexpr uint32_t kTicksPerPiece = 36;

// Runs `piece` from the start of a tick for kTicksPerPiece ticks; prints its
// cost in cycles and, with `retraces`, in retraces at this cycle setting.
void Measure(const char* name, void (*piece)(), bool retraces = false) {
  uint32_t t0 = *Ticks();
  while (*Ticks() == t0) {
  }
  t0 = *Ticks();
  uint32_t calls = 0;
  while (*Ticks() - t0 < kTicksPerPiece) {
    piece();
    ++calls;
  }
  const uint32_t us = kTicksPerPiece * kMicrosecondsPerTick;
  // Cycles per call: microseconds x cycles per microsecond (below 2,000).
  const uint32_t cycles = us * (g_cycles_per_ms / 1000u) / calls;
  Print(name);
  Print(" ");
  PrintNumber(cycles);
  Print(" cycles per call (");
  PrintNumber(calls);
  Print(" calls in ");
  PrintNumber(kTicksPerPiece);
  Print(" ticks)");
  if (retraces) {
    // Hundredths of a retrace per call.
    const uint32_t hundredths = us / calls * 100u / kMicrosecondsPerRetrace;
    Print(", ");
    PrintNumber(hundredths / 100);
    Print(".");
    PrintNumber(hundredths / 10 % 10);
    PrintNumber(hundredths % 10);
    Print(" retraces");
  }
  Print("\r\n");
}

void FastFrame() {
  DosFastSeedSmoke();
  DosFastDiffuseSmoke();
  TextStep();
  DosFastCompositeFrame();
}

void Tick() {
  InterruptsDisable();
  PlayerTick();
  InterruptsEnable();
}

}  // namespace

void DosProgram() {
  g_cycles_per_ms = ParseCycles();
  VideoSetMode(kGraphicsMode);
  PlayerInit(ModuleImage);
  for (int i = 0; i < 30; ++i) LoopFrameStep();  // past the first text steps
  Measure("frame (portable core)", LoopFrameStep, true);
  Measure("frame (DOS build)", FastFrame, true);
  Measure("SeedSmoke", SeedSmoke);
  Measure("DiffuseSmoke", DiffuseSmoke);
  Measure("TextStep", TextStep);
  Measure("CompositeFrame", CompositeFrame);
  Measure("DosFastSeedSmoke", DosFastSeedSmoke);
  Measure("DosFastDiffuseSmoke", DosFastDiffuseSmoke);
  Measure("DosFastCompositeFrame", DosFastCompositeFrame);
  Measure("PlayerTick", Tick);
  VideoSetMode(kTextMode);
  ProgramExit(0);
}
