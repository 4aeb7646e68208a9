// The machine services of the DOS programs: interrupts and the vector table,
// BIOS video and keyboard, program start and end.
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/program.h"
#include "platform/retrace.h"
#include "platform/video.h"

namespace {

// The BIOS data area's time-of-day count: ticks since midnight, and the flag
// that a midnight has passed since DOS last looked.
constexpr uint32_t kBiosTickCount = 0x46C;
constexpr uint32_t kBiosMidnightFlag = 0x470;
constexpr uint32_t kTicksPerDay = 0x1800B0;

// Vectors that the program points elsewhere while it runs.
constexpr uint8_t kGuardedVectors[] = {0x1B, 0x23, 0x24};
FarPointer g_saved_guards[3];
FarPointer g_timer_vector_at_start;

void SetVector(uint8_t vector, FarPointer target) {
  volatile uint16_t* table = InterruptVectorTable();
  InterruptsDisable();
  table[vector * 2] = target.Offset;
  table[vector * 2 + 1] = target.Segment;
  InterruptsEnable();
}

FarPointer GetVector(uint8_t vector) {
  volatile uint16_t* table = InterruptVectorTable();
  return FarPointer{table[vector * 2], table[vector * 2 + 1]};
}

// Our timer stub took every tick away from the BIOS's handler, so the
// system's clock stood still while it was installed. Give the BIOS count the
// ticks it missed, with the midnight roll-over that its handler would do.
void CreditSystemClock() {
  uint32_t missed = 0;
  for (int i = 0; i < kInterruptSlots; ++i) missed += dos_interrupt_entries[i];
  if (missed == 0) return;
  volatile uint32_t* count = Linear<volatile uint32_t>(kBiosTickCount);
  InterruptsDisable();
  uint32_t now = *count + missed;
  if (now >= kTicksPerDay) {
    now %= kTicksPerDay;
    *Linear<volatile uint8_t>(kBiosMidnightFlag) = 1;
  }
  *count = now;
  InterruptsEnable();
}

}  // namespace

void Int10(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  dos_regs = DosRegisters{};
  dos_regs.eax = ax;
  dos_regs.ebx = bx;
  dos_regs.ecx = cx;
  dos_regs.edx = dx;
  DosCallInt10();
}

namespace {
uint16_t g_last_result = 0;
}

uint16_t DosCall(uint16_t ax, const void* ds_dx, uint16_t bx, uint16_t cx) {
  dos_regs = DosRegisters{};
  dos_regs.eax = ax;
  dos_regs.ebx = bx;
  dos_regs.ecx = cx;
  dos_regs.ds = SegmentOf(ds_dx);
  dos_regs.edx = OffsetOf(ds_dx);
  DosCallInt21();
  if (dos_regs.flags & kCarryFlag) {
    uint16_t error = static_cast<uint16_t>(dos_regs.eax);
    if (error == 83) {
      // "Fail" from our critical-error handler: ask DOS what went wrong
      // (write-protected disk, drive not ready, ...).
      dos_regs = DosRegisters{};
      dos_regs.eax = 0x5900;
      DosCallInt21();
      error = static_cast<uint16_t>(dos_regs.eax);
    }
    return error == 0 ? 83 : error;
  }
  g_last_result = static_cast<uint16_t>(dos_regs.eax);
  return 0;
}

uint16_t DosLastResult() {
  return g_last_result;
}

void DosInstallGuards() {
  const FarPointer targets[3] = {CodeAddress(reinterpret_cast<const void*>(&dos_ignore_interrupt)),
                                 CodeAddress(reinterpret_cast<const void*>(&dos_ignore_interrupt)),
                                 CodeAddress(reinterpret_cast<const void*>(&dos_critical_error))};
  g_timer_vector_at_start = GetVector(8);
  for (int i = 0; i < 3; ++i) {
    g_saved_guards[i] = GetVector(kGuardedVectors[i]);
    SetVector(kGuardedVectors[i], targets[i]);
  }
}

void DosRemoveGuards() {
  // A program that ends with one of our stubs still in the timer vector
  // would leave DOS jumping into freed memory 18 times a second.
  FarPointer timer = GetVector(8);
  if (timer.Segment == static_cast<uint16_t>(dos_base >> 4)) SetVector(8, g_timer_vector_at_start);
  for (int i = 0; i < 3; ++i) {
    if (g_saved_guards[i].Segment != 0 || g_saved_guards[i].Offset != 0) {
      SetVector(kGuardedVectors[i], g_saved_guards[i]);
    }
  }
}

extern "C" void DosMain() {
  DosInstallGuards();
  DosProgram();
  ProgramExit(0);
}

// ---- Interrupts -------------------------------------------------------------

void InterruptsDisable() {
  asm volatile("cli" ::: "memory");
}
void InterruptsEnable() {
  asm volatile("sti" ::: "memory");
}

volatile uint16_t* InterruptVectorTable() {
  return Linear<volatile uint16_t>(0);
}

FarPointer InterruptEntry(void (*handler)()) {
  int slot = kInterruptSlots - 1;
  for (int i = 0; i < kInterruptSlots; ++i) {
    if (dos_interrupt_handlers[i] == handler || dos_interrupt_handlers[i] == nullptr) {
      slot = i;
      break;
    }
  }
  dos_interrupt_handlers[slot] = handler;
  return CodeAddress(dos_interrupt_stubs + slot * dos_interrupt_stub_size);
}

// ---- Video and keyboard -------------------------------------------------------

void VideoSetMode(uint8_t mode) {
  Int10(mode);
}
void VideoSetCursorShape(uint8_t start_line, uint8_t end_line) {
  Int10(0x0100, 0, static_cast<uint16_t>(start_line << 8 | end_line));
}
void VideoSetCursorPosition(uint8_t page, uint8_t row, uint8_t column) {
  Int10(0x0200, static_cast<uint16_t>(page << 8), 0, static_cast<uint16_t>(row << 8 | column));
}
void VideoSelectScanLines(uint8_t code) {
  Int10(static_cast<uint16_t>(0x1200 | code), 0x30);
}
void VideoLoadRomFont8x14(uint8_t block) {
  Int10(0x1111, block);
}

uint8_t* VideoFramebuffer() {
  return Linear<uint8_t>(0xA0000);
}
uint8_t* VideoTextBuffer() {
  return Linear<uint8_t>(0xB8000);
}

bool KeyWaiting() {
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x0100;
  DosCallInt16();
  return (dos_regs.flags & kZeroFlag) == 0;
}

// ---- Program end --------------------------------------------------------------

void ProgramExit(uint8_t code) {
  DosBeforeExit(code);
  DosRemoveGuards();
  CreditSystemClock();
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x4C00u | code;
  DosCallInt21();
  for (;;) {
  }
}

void RunTimeError(uint16_t error) {
  DosTextFileAbandon();
  char line[32] = "\r\n";
  int n = 2;
  for (const char* c = kRunTimeErrorText; *c != 0; ++c) line[n++] = *c;
  char digits[6];
  int d = 0;
  uint16_t v = error;
  do {
    digits[d++] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v != 0);
  while (d > 0) line[n++] = digits[--d];
  line[n++] = '\r';
  line[n++] = '\n';
  // To standard output, as DOS programs of the time reported it.
  DosCall(0x4000, line, 1, static_cast<uint16_t>(n));
  ProgramExit(static_cast<uint8_t>(error));
}

namespace {

constexpr uint8_t kDisplayDisabledBit = 0x01;
// More reads than a horizontal blank lasts on any bus (a read takes 0.3 to
// 1 us; the blank about 6 us).
constexpr uint8_t kVerticalBlankReads = 64;

uint8_t InputStatusRaw() {
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(kInputStatusPort));
  return value;
}

// True while the display is blank below the picture: bit 0 (display
// disabled) holds for longer than a horizontal blank, or the retrace shows.
bool InVerticalBlank() {
  for (uint8_t i = 0; i < kVerticalBlankReads; ++i) {
    const uint8_t value = InputStatusRaw();
    if (value & kVerticalRetraceBit) return true;
    if (!(value & kDisplayDisabledBit)) return false;
  }
  return true;
}

uint32_t g_status_ticks = 0;
bool g_status_waiting = false;

}  // namespace

uint32_t dos_retraces_after_tick = 0;

// The retrace pulse lasts two scan lines (64 us); the timer tick's handler
// lasts longer (the sound chip's status-read waits), so a tick that falls
// on the pulse while the foreground polls for it hides the pulse, and the
// foreground would wait a whole frame more. A poll that finds no retrace
// right after a tick that came between two such polls therefore looks
// whether the display is in the vertical blank, around the retrace, and
// then reports the retrace: the frame starts in the blank as it would have.
uint8_t DosInputStatus() {
  uint8_t value = InputStatusRaw();
  const uint32_t ticks = *static_cast<volatile uint32_t*>(&dos_interrupt_total);
  const bool tick_since = ticks != g_status_ticks;
  g_status_ticks = ticks;
  if (!(value & kVerticalRetraceBit) && tick_since && g_status_waiting && InVerticalBlank()) {
    value = static_cast<uint8_t>(value | kVerticalRetraceBit);
    ++dos_retraces_after_tick;
  }
  g_status_waiting = !(value & kVerticalRetraceBit);
  return value;
}
