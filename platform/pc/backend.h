// What a runtime gives the PC machine model (platform/pc/machine.h): a
// clock, a way to show the display, keys, and the end of the program (the
// sound chip is the machine's own, platform/pc/opl_device.h). Everything the PC itself
// does (ports, BIOS, interrupts, the retrace signal) is the machine's; a
// backend only connects it to the world.
//
// Threads: the machine calls the backend from the program's thread (the
// foreground), except OplWrite and PortAccess, which also come from the
// thread that runs the timer interrupt (see Machine::TimerTick).
#pragma once

#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/devices.h"

namespace pc {

class Backend {
 public:
  virtual ~Backend() = default;

  // ---- Time ----------------------------------------------------------------
  // Timer ticks are the backend's to deliver: it calls Machine::TimerTick at
  // each tick's time, from the foreground inside WaitUntil (virtual time) or
  // from the thread that keeps its clock (an audio device's callback).

  // Machine time now; 0 is when the machine started.
  virtual Time Now() = 0;
  // Returns once machine time has reached `t`: virtual time advances to it,
  // real time sleeps until then (and may oversleep). Never called from an
  // interrupt handler.
  virtual void WaitUntil(Time t) = 0;

  // ---- Presentation ----------------------------------------------------------
  // The program waited for the retrace that started at `t`: display memory
  // and the colour table hold a finished frame.
  virtual void RetraceStarted(Time /*t*/) {}
  // The console changed the text screen, or the program is about to wait
  // for a key or a delay: what it wrote should be seen now. Returns 0, or
  // the error number of a failed output (the console write reports it).
  virtual uint16_t ShowText() { return 0; }

  // ---- Input -----------------------------------------------------------------
  // Puts keys that have arrived into Machine::keyboard, without waiting.
  virtual void PollKeys() {}
  // Waits for input and puts what arrived into Machine::keyboard. May
  // return with the buffer still empty; the machine then calls it again.
  virtual void WaitForKey() = 0;

  // ---- Sound -----------------------------------------------------------------
  // The chip is the machine's (Machine::opl_device), which has taken the
  // write already; a backend plays it by pulling its samples. This only
  // reports a completed OPL2 register write that reaches the chip at
  // machine time `t`, when its data write has gone over the ISA bus (the
  // machine's bus clock, platform/pc/opl_bus.h), to backends that record
  // the traffic; with the chip lock held (Machine::opl_mutex). `t` may lie
  // ahead of Now(): the bus is still busy with earlier accesses.
  virtual void OplWrite(const OplPorts::Write& /*write*/, Time /*t*/) {}
  // Every port access, after it took effect; for backends that record the
  // traffic. Accesses to the OPL2 ports come with the chip lock held.
  virtual void PortAccess(uint16_t /*port*/, uint8_t /*value*/, bool /*write*/) {}

  // ---- Program end -----------------------------------------------------------
  // The program ended with DOS's terminate call.
  [[noreturn]] virtual void ExitProgram(uint8_t code) = 0;
  // The program ended with a run-time error (exit code: error & 0xFF). The
  // machine has already removed an unfinished output file.
  [[noreturn]] virtual void ExitRunTimeError(uint16_t error) = 0;
};

}  // namespace pc
