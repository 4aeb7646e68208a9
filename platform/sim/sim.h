// The simulated PC: the machine model (platform/pc/machine.h) on a
// deterministic virtual clock, for tests and headless runs.
//
// Time is virtual. It advances only when the program waits: polling the
// input status register (kInputStatusPort) moves it to the next edge of the retrace
// signal, a key read moves it to the next scripted key, a delay moves it by
// its length. Timer interrupts are delivered at their exact times on the
// way, to whatever vector 8 holds. Machine time 0 lies just after a retrace
// ended (platform/pc/clock.h).
//
// Port traffic and OPL2 register writes are kept only when a test asks for
// them (Machine::record_ports, Machine::record_opl); a run that uses the
// writes as they happen (radplay's register log and VGM) takes them from the
// OPL2 write hook, with the time each reaches the chip on the machine's bus
// clock. The chip's sound is pulled from the machine's chip
// (Machine::opl_device).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/devices.h"
#include "platform/pc/machine.h"

namespace sim {

using pc::kBiosTimerVector;
using pc::kFramePeriod;
using pc::kTickPeriod;
using pc::kUnitsPerSecond;
using pc::Time;

// The program ended through ProgramExit or RunTimeError.
struct ProgramEnded {
  uint8_t code;
  bool runtime_error;
};
// ConsoleGetKey was called with no key waiting and none scheduled.
struct OutOfKeys {};

struct OplRegisterWrite {
  uint8_t reg;
  uint8_t value;
  uint32_t status_reads_before;
  Time at;        // when the chip takes the value (the machine's bus clock)
  uint64_t tick;  // timer interrupts delivered before the write
  bool in_interrupt;
};

struct PortAccess {
  uint16_t port;
  uint8_t value;
  bool write;
};

struct ScheduledKey {
  Time time;
  pc::Key key;
};

struct Machine : pc::Machine {
  Time now = 0;
  uint64_t retraces = 0;  // retrace starts that virtual time has passed

  // Recording, off until a test turns it on.
  bool record_ports = false;
  std::vector<PortAccess> ports;
  bool record_opl = false;
  std::vector<OplRegisterWrite> opl_writes;

  std::vector<ScheduledKey> scheduled_keys;  // sorted by time
  std::vector<std::string> runtime_errors;
};

// A fresh machine: mode 3 text, default palette, BIOS timer handler in
// vector 8, interrupts enabled, time 0.
void Reset();
Machine& Pc();

// Hooks the player and the headless runs use.
// Called after every OPL2 register write (in interrupt context or not),
// whether or not writes are recorded.
using OplWriteHook = void (*)(const OplRegisterWrite&, void* context);
void SetOplWriteHook(OplWriteHook hook, void* context);
// Called at every retrace start that virtual time passes.
using RetraceHook = void (*)(uint64_t retrace_number, void* context);
void SetRetraceHook(RetraceHook hook, void* context);

// Key scripting. A key becomes waiting at the given time or at the start of
// the given retrace (counted from 1).
void ScheduleKeyAt(Time time, pc::Key key);
void ScheduleKeyAtRetrace(uint64_t retrace, pc::Key key);
Time RetraceStartTime(uint64_t retrace);

// Advances virtual time to `t`, delivering timer ticks on the way.
void AdvanceTo(Time t);

// Files: the simulated PC uses the POSIX text file service, pointed at a
// folder with pc::TextFileSetDirectory and given faults with
// pc::TextFileSetFaults (platform/pc/textfile_posix.h).

// Runs a program's entry until it ends; returns its exit code.
int Run(void (*entry)());

// Text buffer helpers for tests: the character and attribute at (column,
// row), both 1-based as the console counts them.
uint8_t CharAt(int column, int row);
uint8_t AttrAt(int column, int row);
std::string TextAt(int column, int row, int length);

}  // namespace sim
