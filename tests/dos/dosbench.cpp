// DOSBENCH.EXE: what the intro's pieces cost on the target, in emulator
// cycles. Each piece runs many times between two readings of the BIOS tick
// count; the command tail gives the emulator's cycles per millisecond (for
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

// Runs `piece` `calls` times from the start of a tick; prints its cost.
void Measure(const char* name, void (*piece)(), uint32_t calls) {
  uint32_t t0 = *Ticks();
  while (*Ticks() == t0) {
  }
  t0 = *Ticks();
  for (uint32_t i = 0; i < calls; ++i) piece();
  uint32_t ticks = *Ticks() - t0;
  // One tick is 65,536 / 1,193,182 s = 54.925 ms.
  uint32_t ms = ticks * 54925u / 1000u;
  uint32_t cycles = ms * g_cycles_per_ms / calls;
  Print(name);
  Print(" ");
  PrintNumber(cycles);
  Print(" cycles per call (");
  PrintNumber(ticks);
  Print(" ticks for ");
  PrintNumber(calls);
  Print(" calls)\r\n");
}

void FastFrame() {
  SeedSmoke();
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
  VideoSetMode(0x13);
  PlayerInit(ModuleImage);
  for (int i = 0; i < 30; ++i) LoopFrameStep();  // past the first text steps
  Measure("frame (portable core)", LoopFrameStep, 40);
  Measure("frame (DOS build)", FastFrame, 80);
  Measure("SeedSmoke", SeedSmoke, 100);
  Measure("DiffuseSmoke", DiffuseSmoke, 40);
  Measure("TextStep", TextStep, 200);
  Measure("CompositeFrame", CompositeFrame, 40);
  Measure("DosFastDiffuseSmoke", DosFastDiffuseSmoke, 80);
  Measure("DosFastCompositeFrame", DosFastCompositeFrame, 80);
  Measure("PlayerTick", Tick, 2000);
  VideoSetMode(0x03);
  ProgramExit(0);
}
