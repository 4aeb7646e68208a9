/*
 * Implements every platform service over the one attached Machine: each free function at the end
 * goes through Current() to a Machine method or device model, which then reports to the Backend.
 * The interrupt lock (irq_mutex_) is shared by timer ticks and the foreground's cli sections. Two
 * thread-local flags record whether the calling thread already holds that lock, either as the
 * foreground or as a running handler, so nothing locks it twice. A tick resolves vector 8 either
 * to the BIOS handler or to an entry stub made by Entry. Attach must run before any service is
 * called.
 */
#include "platform/pc/machine.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/pc/textfile_posix.h"
#include "platform/port.h"
#include "platform/program.h"
#include "platform/retrace.h"
#include "platform/video.h"

namespace pc {
namespace {

// Set by Attach; Current aborts while it is still null.
Machine* g_machine = nullptr;
// Thread-local because ticks may arrive on a thread other than the foreground's; each thread needs
// its own answer.
thread_local bool t_cli = false;           // this thread holds the interrupt lock as the foreground
thread_local bool t_in_interrupt = false;  // this thread runs a timer handler

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "PC machine: %s\n", what);
  std::abort();
}

// The EOI goes through PortOut, so Out also counts it in eoi_count.
void BiosTimerHandler() {
  ++Current().bios_ticks;
  PortOut(kPicCommandPort, kEndOfInterrupt);
}

// Holds the interrupt lock for the foreground unless this thread already
// has it (a handler, or a cli section).
class ForegroundIrqLock {
 public:
  // take_ is false when this thread already holds the lock, since locking a std::mutex twice on
  // one thread is undefined.
  explicit ForegroundIrqLock(std::mutex& mutex) : mutex_(mutex), take_(!t_cli && !t_in_interrupt) {
    if (take_) mutex_.lock();
  }
  ~ForegroundIrqLock() {
    if (take_) mutex_.unlock();
  }

 private:
  std::mutex& mutex_;
  bool take_;
};

}  // namespace

Machine::Machine() {
  video.SetMode(3, dac);
  // Vector 8's offset and segment words; RunTimerHandler recognises this exact pair as the BIOS
  // handler.
  vector_table[kTimerOffsetWord] = kBiosTimerVector.Offset;
  vector_table[kTimerSegmentWord] = kBiosTimerVector.Segment;
}

void Attach(Machine* machine, Backend* backend) {
  machine->backend = backend;
  g_machine = machine;
  // Clears only the calling thread's flags; other threads keep theirs.
  t_cli = false;
  t_in_interrupt = false;
}

Machine& Current() {
  if (!g_machine) Fault("no machine is attached");
  return *g_machine;
}

bool InInterrupt() {
  return t_in_interrupt;
}

// ---- Interrupts ----------------------------------------------------------------

void Machine::TimerTick() {
  // Tick n starts at n x kTickPeriod and the first request is n = 1, so the third tick starts at 3
  // x kTickPeriod.
  const Time start = ++tick_requests_ * kTickPeriod;
  if (t_cli) {
    // The foreground's own thread, inside a cli section: the interrupt
    // controller holds the request (one per line) until sti.
    if (!tick_held_) held_tick_start_ = start;
    tick_held_ = true;
    return;
  }
  if (t_in_interrupt) Fault("a timer tick inside the timer handler");
  std::lock_guard<std::mutex> lock(irq_mutex_);
  RunTimerHandler(start);
}

void Machine::RunTimerHandler(Time start) {
  // A stopped tick runs nothing and does not count in ticks_delivered.
  if (ticks_stopped_) return;
  tick_start_ = start;
  FarPointer v = {vector_table[kTimerOffsetWord], vector_table[kTimerSegmentWord]};
  void (*handler)() = nullptr;
  if (v.Segment == kBiosTimerVector.Segment && v.Offset == kBiosTimerVector.Offset) {
    handler = BiosTimerHandler;
  } else if (v.Segment == kEntryStubSegment && v.Offset >= 0x100 && (v.Offset & 0xF) == 0) {
    int i = (v.Offset - 0x100) >> 4;
    if (i < entry_count_) handler = entries_[i];
  }
  if (!handler) Fault("timer interrupt through a vector that holds no handler");
  ++ticks_delivered;
  // While set, the handler's own cli/sti do nothing, its status reads never wait and its OPL
  // accesses are timed from tick_start_.
  t_in_interrupt = true;
  handler();
  t_in_interrupt = false;
}

void Machine::StopTicks() {
  ForegroundIrqLock lock(irq_mutex_);
  ticks_stopped_ = true;
}

void Machine::DisableInterrupts() {
  // A handler runs with interrupts off already; its cli and sti change
  // nothing that the machine models.
  if (t_in_interrupt || t_cli) return;
  // The lock is taken before the flag is set, so a tick on another thread blocks here until sti.
  irq_mutex_.lock();
  t_cli = true;
  interrupts_enabled = false;
}

void Machine::EnableInterrupts() {
  if (t_in_interrupt || !t_cli) return;
  interrupts_enabled = true;
  t_cli = false;
  irq_mutex_.unlock();
  // Runs after the unlock and relocks, so the served tick takes the lock like any other. Its start
  // is the later of now and its due time, so its OPL writes never start before it was due.
  if (tick_held_) {
    tick_held_ = false;
    // The held request is served now, at sti.
    const Time now = backend->Now();
    std::lock_guard<std::mutex> lock(irq_mutex_);
    RunTimerHandler(now > held_tick_start_ ? now : held_tick_start_);
  }
}

void Machine::LeaveCliSection() {
  // Drops the lock at program end without serving a held tick.
  if (!t_cli) return;
  interrupts_enabled = true;
  t_cli = false;
  irq_mutex_.unlock();
}

FarPointer Machine::Entry(void (*handler)()) {
  ForegroundIrqLock lock(irq_mutex_);
  // A handler already registered gets its old stub back, so registering the same handler twice
  // uses no new slot.
  int i = 0;
  while (i < entry_count_ && entries_[i] != handler) ++i;
  if (i == entry_count_) {
    if (i == kMaxEntryStubs) Fault("too many interrupt handlers");
    entries_[entry_count_++] = handler;
  }
  return FarPointer{static_cast<uint16_t>(0x100 + 0x10 * i), kEntryStubSegment};
}

// ---- Ports -----------------------------------------------------------------------

uint8_t Machine::ReadInputStatus() {
  Time now = backend->Now();
  // A real clock read on another core may lag the edge last reported.
  if (status_known_ && now < status_time_) now = status_time_;
  bool in = InRetrace(now);
  // A handler never waits: it sees the signal as it is.
  if (t_in_interrupt) return in ? kVerticalRetraceBit : 0;
  // For example, reading "in retrace" twice with no edge between waits until the retrace ends and
  // returns 0.
  if (status_known_ && status_in_retrace_ == in &&
      RetraceEdgesBy(status_time_) == RetraceEdgesBy(now)) {
    // The same reading again: the program polls for a change. It sees the
    // state after the next edge, even if a real clock oversleeps it.
    Time edge = NextRetraceEdge(now);
    backend->WaitUntil(edge);
    now = edge;
    in = !in;
    // Reports only rising edges, the retrace starts.
    if (in) backend->RetraceStarted(edge);
  }
  status_known_ = true;
  status_time_ = now;
  status_in_retrace_ = in;
  return in ? kVerticalRetraceBit : 0;
}

Time Machine::OplAccessStart() {
  // A handler's accesses are timed from its tick's start, not the clock, so its writes are spaced
  // by bus time from that start.
  return t_in_interrupt ? tick_start_ : backend->Now();
}

void Machine::OplAccess() {
  opl_bus.StartAt(OplAccessStart());
  opl_bus.Accesses(1);
}

uint8_t Machine::In(uint16_t port) {
  uint8_t value = 0xFF;
  switch (port) {
    case kOplIndexPort: {
      // Returns here because it has already reported the access inside the chip lock.
      std::lock_guard<std::mutex> lock(opl_mutex);
      OplAccess();
      value = opl.StatusRead();
      backend->PortAccess(port, value, false);
      return value;
    }
    case kDacWriteIndexPort:
      value = dac.WriteIndex();
      break;
    case kDacDataPort:
      value = dac.ReadData();
      break;
    case kInputStatusPort:
      value = ReadInputStatus();
      break;
    default:
      break;
  }
  backend->PortAccess(port, value, false);
  return value;
}

void Machine::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kPicCommandPort:
      // Only EOI is counted; other commands are ignored.
      if (value == kEndOfInterrupt) ++eoi_count;
      break;
    case kOplIndexPort:
    case kOplDataPort: {
      std::lock_guard<std::mutex> lock(opl_mutex);
      OplAccess();
      backend->PortAccess(port, value, true);
      OplPorts::Write write;
      // The chip takes the value when the data write ends.
      if (opl.Out(port, value, &write)) {
        opl_device.Write(write.reg, write.value, opl_bus.Free());
        backend->OplWrite(write, opl_bus.Free());
      }
      return;
    }
    case kDacReadIndexPort:
      dac.SetReadIndex(value);
      break;
    case kDacWriteIndexPort:
      dac.SetWriteIndex(value);
      break;
    case kDacDataPort:
      dac.WriteData(value);
      break;
    default:
      break;
  }
  backend->PortAccess(port, value, true);
}

// ---- Console and program end ----------------------------------------------------

uint8_t Machine::GetKey() {
  // The call after an extended key returns its scan code at once, with no wait or screen update.
  if (scan_pending) {
    scan_pending = false;
    return pending_scan;
  }
  // Whatever is on the screen is seen before the program waits.
  backend->ShowText();
  while (!keyboard.Waiting()) backend->WaitForKey();
  Key key = keyboard.Pop();
  if (key.ascii == 0) {
    // An extended key: 0 now, its scan code at the next call.
    scan_pending = true;
    pending_scan = key.scan;
  }
  return key.ascii;
}

void Machine::Exit(uint8_t code) {
  LeaveCliSection();
  backend->ExitProgram(code);
  // Aborts if the backend's ExitProgram ever returns.
  Fault("the runtime returned from the program's end");
}

void Machine::Fail(uint16_t error) {
  // An interrupted run leaves no half-written file behind.
  TextFileAbandon();
  LeaveCliSection();
  backend->ExitRunTimeError(error);
  Fault("the runtime returned from the program's end");
}

// ---- Shared by the backends ------------------------------------------------------

std::string RunTimeErrorLine(uint16_t error) {
  return kRunTimeErrorText + std::to_string(error);
}

void AdvanceVirtualTime(Machine& machine, Time* now, Time t, VirtualEvents* events) {
  // The first tick strictly after *now: with *now at 2.5 periods, next_tick is 3 periods.
  Time next_tick = (*now / kTickPeriod + 1) * kTickPeriod;
  for (;;) {
    const Time next_event = events ? events->NextEvent(*now) : ~Time{0};
    const Time next = next_event < next_tick ? next_event : next_tick;
    if (next > t) break;
    *now = next;
    // When an event and a tick fall at the same time, the event is reached first.
    if (next == next_event) events->Reach(next);
    if (next == next_tick) {
      next_tick += kTickPeriod;
      machine.TimerTick();
    }
  }
  // The final move never goes back: a t earlier than *now leaves it unchanged.
  if (t > *now) *now = t;
}

}  // namespace pc

using pc::Current;

// ---- The platform services -------------------------------------------------------

uint8_t PortIn(uint16_t port) {
  return Current().In(port);
}
void PortOut(uint16_t port, uint8_t value) {
  Current().Out(port, value);
}

void VideoSetMode(uint8_t mode) {
  pc::Machine& m = Current();
  m.video.SetMode(mode, m.dac);
}
void VideoSetCursorShape(uint8_t start_line, uint8_t end_line) {
  pc::Video& video = Current().video;
  video.cursor_start = start_line;
  video.cursor_end = end_line;
}
void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  pc::Video& video = Current().video;
  video.cursor_page = page;
  video.cursor_row = row;
  video.cursor_column = column;
}
void VideoSelectScanLines(uint8_t code) {
  Current().video.SelectScanLines(code);
}
void VideoLoadRomFont8x14(uint8_t /*block*/) {
  Current().video.LoadRomFont8x14();
}
uint8_t* VideoFramebuffer() {
  return Current().video.framebuffer;
}
uint8_t* VideoTextBuffer() {
  return Current().video.text;
}

void InterruptsDisable() {
  Current().DisableInterrupts();
}
void InterruptsEnable() {
  Current().EnableInterrupts();
}
volatile uint16_t* InterruptVectorTable() {
  return Current().vector_table;
}
FarPointer InterruptEntry(void (*handler)()) {
  return Current().Entry(handler);
}

bool KeyWaiting() {
  pc::Machine& m = Current();
  // A handler only checks the buffer; polling the backend is left to the foreground.
  if (!pc::InInterrupt()) m.backend->PollKeys();
  return m.keyboard.Waiting();
}

void ConsoleGoto(uint8_t column, uint8_t row) {
  pc::Machine& m = Current();
  m.console.Goto(column, row, m.video);
}
void ConsoleForeground(uint8_t colour) {
  Current().console.SetForeground(colour);
}
void ConsoleBackground(uint8_t colour) {
  Current().console.SetBackground(colour);
}
uint16_t ConsoleWrite(const uint8_t* text, uint16_t length) {
  pc::Machine& m = Current();
  for (uint16_t i = 0; i < length; ++i) m.console.Put(text[i], m.video);
  return m.backend->ShowText();
}
uint16_t ConsoleLineEnd() {
  pc::Machine& m = Current();
  m.console.LineEnd(m.video);
  return m.backend->ShowText();
}
uint8_t ConsoleGetKey() {
  return Current().GetKey();
}
void ConsoleDelay(uint16_t delay_ms) {
  pc::Machine& m = Current();
  m.backend->ShowText();
  // The delay counts from the time after the screen update.
  m.backend->WaitUntil(m.backend->Now() + pc::MsToTime(delay_ms));
}

void ProgramExit(uint8_t code) {
  Current().Exit(code);
}
void RunTimeError(uint16_t error) {
  Current().Fail(error);
}
