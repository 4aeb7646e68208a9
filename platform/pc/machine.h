// The PC as the programs see it, written once: every platform service
// (platform/port.h, video.h, retrace.h, interrupts.h, keyboard.h,
// console.h, program.h) is implemented here over the device models of
// platform/pc/devices.h, for every runtime but DOS. A runtime attaches a
// Machine and its Backend (platform/pc/backend.h) before the program runs.
//
// The retrace signal is computed from machine time (platform/pc/clock.h).
// A program that reads the input status register and gets the same value
// as at its last reading, with no edge of the signal in between, is polling
// for a change: the machine asks the backend to wait until the next edge
// and reports the state after it. In virtual time that advances the clock,
// in real time it sleeps; either way WaitRetrace returns at each retrace
// start.
//
// Threads and interrupts. The program's own code is the foreground. The
// timer interrupt (vector 8) runs when the backend calls TimerTick, on the
// foreground's thread or on another one. Three rules keep them apart:
// - a tick runs with the interrupt lock held, and the foreground holds the
//   same lock from InterruptsDisable to InterruptsEnable, so a tick never
//   falls inside a cli/sti section and ticks never overlap; a tick that the
//   foreground's own thread delivers inside such a section is held and
//   taken at InterruptsEnable, as the interrupt controller holds a request;
// - the vector table and the entry stubs are only touched under that lock;
// - the OPL2 ports and the backend's chip are touched only under the chip
//   lock (opl_mutex), which a backend that generates samples also holds.
//
// The OPL2 bus clock (platform/pc/opl_bus.h) is the machine's: every access
// to the card's ports takes its bus time, from the moment the program makes
// it. A timer tick's handler makes its accesses from the tick's start
// (tick n starts at n x kTickPeriod, or later if the foreground held it in a
// cli section); the foreground from the backend's Now(). Each completed
// register write lands in the machine's OPL2 (opl_device) at the time its
// data write ends, when the chip takes the value, and goes to
// Backend::OplWrite with that time.
// The display memory, the colour table, the console and the keyboard
// buffer belong to the foreground's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/interrupts.h"
#include "platform/pc/backend.h"
#include "platform/pc/clock.h"
#include "platform/pc/devices.h"
#include "platform/pc/opl_bus.h"
#include "platform/pc/opl_device.h"

namespace pc {

// Where the BIOS's own timer handler lives. It acknowledges the interrupt
// and does nothing else that the programs can see.
constexpr FarPointer kBiosTimerVector = {0xFEA5, 0xF000};
// Entry stubs made by InterruptEntry lie at 1000:0100, 1000:0110, ...
constexpr uint16_t kEntryStubSegment = 0x1000;
constexpr int kMaxEntryStubs = 16;

class Machine {
 public:
  // A PC as the BIOS leaves it: text mode 3 with the default palette, the
  // BIOS's timer handler in vector 8, interrupts enabled.
  Machine();
  virtual ~Machine() = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // IRQ 0: runs whatever vector 8 holds, as the processor would, unless
  // ticks have been stopped. Called by the backend from any thread.
  void TimerTick();
  // No tick handler runs after this returns (a runtime shutting down).
  void StopTicks();

  Dac dac;
  OplPorts opl;    // guarded by opl_mutex
  OplBus opl_bus;  // guarded by opl_mutex
  // The chip behind the ports, which every output of the sound pulls its
  // samples from (platform/pc/opl_device.h); guarded by opl_mutex.
  OplDevice opl_device;
  Video video;
  KeyboardBuffer keyboard;
  TextConsole console;
  std::mutex opl_mutex;

  // The vector table, 256 far pointers; guarded by the interrupt lock.
  uint16_t vector_table[512] = {};
  // The foreground's interrupt flag.
  bool interrupts_enabled = true;

  // An extended key's scan code, waiting for the next ConsoleGetKey.
  bool scan_pending = false;
  uint8_t pending_scan = 0;

  // Counters.
  std::atomic<uint64_t> ticks_delivered{0};  // IRQ 0s that ran a handler
  std::atomic<uint64_t> bios_ticks{0};       // ticks that reached the BIOS handler
  std::atomic<uint64_t> eoi_count{0};        // end-of-interrupt commands (kPicCommandPort)

  // ---- The services' work (called through the free functions) --------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  void DisableInterrupts();
  void EnableInterrupts();
  FarPointer Entry(void (*handler)());
  uint8_t GetKey();
  [[noreturn]] void Exit(uint8_t code);
  [[noreturn]] void Fail(uint16_t error);

  Backend* backend = nullptr;

 private:
  uint8_t ReadInputStatus();
  // With the interrupt lock held; the handler's accesses start at `start`.
  void RunTimerHandler(Time start);
  // Where the next access to the OPL2 ports starts, at the earliest.
  Time OplAccessStart();
  void OplAccess();  // with the chip lock held
  void LeaveCliSection();

  std::mutex irq_mutex_;
  void (*entries_[kMaxEntryStubs])() = {};  // guarded by irq_mutex_
  int entry_count_ = 0;                     // guarded by irq_mutex_
  bool ticks_stopped_ = false;              // guarded by irq_mutex_
  bool tick_held_ = false;                  // foreground's thread only
  Time held_tick_start_ = 0;                // foreground's thread only
  std::atomic<uint64_t> tick_requests_{0};  // IRQ 0s requested, run or not
  Time tick_start_ = 0;                     // the running handler's; interrupt lock

  // The retrace signal as the program last read it.
  bool status_known_ = false;
  Time status_time_ = 0;
  bool status_in_retrace_ = false;
};

// ---- Shared by the backends --------------------------------------------------

// The line a run-time error reports: "Runtime error N" (platform/program.h).
std::string RunTimeErrorLine(uint16_t error);

// Virtual time, for backends whose machine time moves only when the program
// waits (the simulated PC, the browser). The timer's ticks fall at
// n x kTickPeriod (n >= 1) and are delivered at their exact times; a
// backend's own events (retraces it reports, scheduled keys) are taken in
// time order with them, an event before a tick at the same time.
class VirtualEvents {
 public:
  virtual ~VirtualEvents() = default;
  // The time of the next event after `now`, or ~Time{0} for none.
  virtual Time NextEvent(Time now) = 0;
  // Time has reached the event at `t`.
  virtual void Reach(Time t) = 0;
};
// Moves `*now` to `t` (never back), delivering on the way every timer tick
// to `machine` and every event of `events` (may be null).
void AdvanceVirtualTime(Machine& machine, Time* now, Time t, VirtualEvents* events);

// Makes `machine` the PC that the platform services act on, with `backend`
// as its runtime; both must outlive the program's run. Resets the calling
// thread's interrupt state.
void Attach(Machine* machine, Backend* backend);
// The attached machine (aborts when there is none).
Machine& Current();
// True on a thread that is running a timer interrupt handler.
bool InInterrupt();

}  // namespace pc
