/*
 * Runs the PC in virtual time: one lazily created Machine is attached to a backend that records
 * OPL and port writes, turns program exits into ProgramEnded exceptions and advances time instead
 * of sleeping. Scripted keys wait in a time-sorted queue and enter the keyboard buffer once due
 * and when there is room; each retrace start is counted and fires a hook.
 */
#include "platform/sim/sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/pc/textfile_posix.h"

namespace sim {
namespace {

Machine* g_machine = nullptr;
OplWriteHook g_opl_hook = nullptr;
void* g_opl_context = nullptr;
RetraceHook g_retrace_hook = nullptr;
void* g_retrace_context = nullptr;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "simulated PC: %s\n", what);
  std::abort();
}

void ReleaseScheduledKeys() {
  Machine& m = Pc();
  // Keys that are due wait, as a typist would, while the BIOS buffer is
  // full.
  size_t n = 0;
  while (n < m.scheduled_keys.size() && m.scheduled_keys[n].time <= m.now && !m.keyboard.Full()) {
    m.keyboard.Push(m.scheduled_keys[n].key);
    ++n;
  }
  // Erasing the released prefix in one step keeps the queue sorted, front first.
  m.scheduled_keys.erase(m.scheduled_keys.begin(), m.scheduled_keys.begin() + n);
}

class VirtualBackend final : public pc::Backend {
 public:
  Time Now() override { return Pc().now; }
  void WaitUntil(Time t) override { AdvanceTo(t); }
  void PollKeys() override { ReleaseScheduledKeys(); }

  // With no key left to come the wait could never end, so the run ends with OutOfKeys; otherwise
  // time jumps to the next key's arrival.
  void WaitForKey() override {
    Machine& m = Pc();
    if (m.scheduled_keys.empty()) throw OutOfKeys{};
    AdvanceTo(m.scheduled_keys.front().time);
  }

  void OplWrite(const pc::OplPorts::Write& w, Time at) override {
    Machine& m = Pc();
    // Each record keeps the ticks delivered so far and whether the write came from the interrupt
    // handler.
    const OplRegisterWrite record{w.reg, w.value,           w.status_reads_before,
                                  at,    m.ticks_delivered, pc::InInterrupt()};
    if (m.record_opl) m.opl_writes.push_back(record);
    if (g_opl_hook) g_opl_hook(record, g_opl_context);
  }

  void PortAccess(uint16_t port, uint8_t value, bool write) override {
    Machine& m = Pc();
    if (m.record_ports) m.ports.push_back({port, value, write});
  }

  [[noreturn]] void ExitProgram(uint8_t code) override { throw ProgramEnded{code, false}; }

  [[noreturn]] void ExitRunTimeError(uint16_t error) override {
    Pc().runtime_errors.push_back(pc::RunTimeErrorLine(error));
    throw ProgramEnded{static_cast<uint8_t>(error), true};
  }
};

VirtualBackend g_backend;

// What falls in virtual time besides the timer's ticks: scripted keys and
// retrace starts.
class SimEvents final : public pc::VirtualEvents {
 public:
  Time NextEvent(Time now) override {
    const Machine& m = Pc();
    // A key already due waits for room in the keyboard buffer, not for time.
    const Time key = m.scheduled_keys.empty() || m.scheduled_keys.front().time <= now
                         ? ~Time{0}
                         : m.scheduled_keys.front().time;
    // The next event is the earlier of the next not-yet-due key and the next retrace start.
    return std::min(key, pc::NextRetraceStart(now));
  }
  void Reach(Time t) override {
    Machine& m = Pc();
    ReleaseScheduledKeys();
    // A retrace is counted only when t falls exactly on a retrace start, so reaching a key's time
    // between retraces adds none.
    if (t == pc::RetraceStart(pc::RetracesBy(t))) {
      ++m.retraces;
      if (g_retrace_hook) g_retrace_hook(m.retraces, g_retrace_context);
    }
  }
};

}  // namespace

Machine& Pc() {
  if (!g_machine) Reset();
  return *g_machine;
}

// Replaces the machine, clears both hooks and resets the text-file directory and faults.
void Reset() {
  delete g_machine;
  g_machine = new Machine();
  g_opl_hook = nullptr;
  g_retrace_hook = nullptr;
  pc::Attach(g_machine, &g_backend);
  pc::TextFileSetDirectory("");
  pc::TextFileSetFaults({});
}

void SetOplWriteHook(OplWriteHook hook, void* context) {
  g_opl_hook = hook;
  g_opl_context = context;
}

void SetRetraceHook(RetraceHook hook, void* context) {
  g_retrace_hook = hook;
  g_retrace_context = context;
}

Time RetraceStartTime(uint64_t retrace) {
  return pc::RetraceStart(retrace);
}

void ScheduleKeyAt(Time time, pc::Key key) {
  Machine& m = Pc();
  // upper_bound places a key after any already scheduled for the same time, so equal times keep
  // their scheduling order.
  auto pos = std::upper_bound(m.scheduled_keys.begin(), m.scheduled_keys.end(), time,
                              [](Time t, const ScheduledKey& k) { return t < k.time; });
  m.scheduled_keys.insert(pos, ScheduledKey{time, key});
  ReleaseScheduledKeys();
}

void ScheduleKeyAtRetrace(uint64_t retrace, pc::Key key) {
  ScheduleKeyAt(RetraceStartTime(retrace), key);
}

void AdvanceTo(Time t) {
  Machine& m = Pc();
  if (pc::InInterrupt()) Fault("the interrupt handler waited for time to pass");
  SimEvents events;
  pc::AdvanceVirtualTime(m, &m.now, t, &events);
  ReleaseScheduledKeys();
}

int Run(void (*entry)()) {
  try {
    entry();
  } catch (const ProgramEnded& ended) {
    return ended.code;
  }
  // Reached only if entry returns normally; OutOfKeys is not caught here and passes to the caller.
  Fault("the program returned without ending through DOS");
}

// Row and column are one-based: column 1, row 2 is cell 80, so its character is byte 160.
uint8_t CharAt(int column, int row) {
  return Pc().video.text[((row - 1) * kTextModeColumns + column - 1) * 2];
}
uint8_t AttrAt(int column, int row) {
  return Pc().video.text[((row - 1) * kTextModeColumns + column - 1) * 2 + 1];
}
std::string TextAt(int column, int row, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(CharAt(column + i, row)));
  return s;
}

}  // namespace sim
