// DOSTEST.EXE: a smoke test of the DOS platform layer's memory model and
// interrupt stub, for DOSBox and for Bochs (which enforces real-mode segment
// limits). It reports one line per check on standard output and ends with
// the number of failed checks as its return code.
//
// Command tail words: FILES also exercises the text file service (DOS only),
// FAULT ends with a deliberate read beyond the 64 KB code segment limit,
// which an emulator that enforces limits must refuse. SCREEN does nothing
// but record the state that the previous program left: SCREEN.BIN gets the
// 80x28 text buffer (4,480 bytes), the BIOS cursor column and row, the
// number of rows less one, the video mode, whether a key is waiting and
// that key (2 bytes); then it waits three seconds for a screenshot.
#include <cstdint>

#include "platform/dos/dos.h"
#include "tests/dos/print.h"
#include "platform/interrupts.h"
#include "platform/port.h"
#include "platform/program.h"
#include "platform/textfile.h"
#include "platform/video.h"

namespace {

// Far beyond the first 64 KB of the segment.
uint8_t g_big[200000];
uint8_t g_copy[70000];

[[gnu::noinline]] uint32_t DynamicValue() {
  return 0x600DF00Du;
}
uint32_t g_initialised = DynamicValue();

volatile uint32_t g_ticks = 0;
int g_failures = 0;

void PrintHex(uint32_t v) {
  char s[9];
  for (int i = 0; i < 8; ++i) s[i] = "0123456789ABCDEF"[(v >> (28 - 4 * i)) & 15];
  s[8] = 0;
  Print(s);
}

void Check(const char* name, bool ok) {
  Print(ok ? "PASS " : "FAIL ");
  Print(name);
  Print("\r\n");
  if (!ok) ++g_failures;
}

void TickHandler() {
  g_ticks = g_ticks + 1;
  PortOut(kPicCommandPort, kEndOfInterrupt);
}

bool TailHas(const char* word) {
  const uint8_t* tail = Linear<const uint8_t>(static_cast<uint32_t>(dos_psp_segment) * 16 + 0x80);
  uint8_t length = tail[0];
  for (uint8_t i = 1; i + 1 <= length; ++i) {
    uint8_t j = 0;
    while (word[j] != 0 && i + j <= length && (tail[i + j] & 0xDF) == word[j]) ++j;
    if (word[j] == 0) return true;
  }
  return false;
}

// A read through SS with a base register other than ESP: g++ emits such
// addressing for any pointer it keeps in EBP.
[[gnu::noinline]] uint8_t ReadThroughEbp(const uint8_t* p) {
  uint8_t v;
  asm volatile(
      "pushl %%ebp\n\t"
      "movl %1, %%ebp\n\t"
      "movb (%%ebp), %0\n\t"
      "popl %%ebp"
      : "=q"(v)
      : "r"(p)
      : "memory");
  return v;
}

void FileChecks() {
  static const uint8_t kName[] = "T-TRB.APP";
  static const uint8_t kLine[] = "Hello from DOS";
  for (int round = 0; round < 2; ++round) {
    Check("file create", TextFileCreate(kName, 9) == 0);
    TextFileWrite(kLine, 14);
    if (round == 1) TextFileWrite(kLine, 5);
    Check("file line end", TextFileLineEnd() == 0);
    Check("file close", TextFileClose() == 0);
  }
  static const uint8_t kBad[] = "A:X";
  Check("drive name refused", TextFileCreate(kBad, 3) == 3);
  static const uint8_t kSlash[] = "..\\X";
  Check("path name refused", TextFileCreate(kSlash, 4) == 3);
}

void RecordScreen() {
  static uint8_t record[4480 + 8];
  const uint8_t* text = VideoTextBuffer();
  for (uint16_t i = 0; i < 4480; ++i) record[i] = text[i];
  const uint8_t* bios = Linear<const uint8_t>(0x400);
  record[4480] = bios[0x50];  // cursor column, page 0
  record[4481] = bios[0x51];  // cursor row
  record[4482] = bios[0x84];  // rows on screen less one
  record[4483] = bios[0x49];  // video mode
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x0100;
  DosCallInt16();
  record[4484] = (dos_regs.flags & kZeroFlag) ? 0 : 1;
  record[4485] = static_cast<uint8_t>(dos_regs.eax);
  record[4486] = static_cast<uint8_t>(dos_regs.eax >> 8);
  static const uint8_t kName[] = "SCREEN.BIN";
  if (TextFileCreate(kName, 10) != 0) ProgramExit(1);
  TextFileWrite(record, 4487);
  if (TextFileClose() != 0) ProgramExit(1);
  volatile uint32_t* ticks = Linear<volatile uint32_t>(0x46C);
  uint32_t start = *ticks;
  while (*ticks - start < 55) {
  }
  ProgramExit(0);
}

}  // namespace

void DosProgram() {
  if (TailHas("SCREEN")) RecordScreen();
  Print("DOSTEST\r\n");
  Check("dynamic initialiser", g_initialised == 0x600DF00Du);
  Check("bss zeroed", g_big[0] == 0 && g_big[sizeof g_big - 1] == 0 && g_copy[69999] == 0);

  // Data beyond 64 KB through DS (memset, plain stores) and ES (memcpy).
  for (uint32_t i = 0; i < sizeof g_big; ++i) g_big[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  bool ok = true;
  for (uint32_t i = 0; i < sizeof g_big; i += 997) {
    ok = ok && g_big[i] == static_cast<uint8_t>(i * 7 + (i >> 9));
  }
  Check("data beyond 64 KB", ok);
  __builtin_memcpy(g_copy, g_big + 120000, sizeof g_copy);
  Check("memcpy beyond 64 KB", __builtin_memcmp(g_copy, g_big + 120000, sizeof g_copy) == 0);
  __builtin_memmove(g_big + 100001, g_big + 100000, 65536);
  ok = true;
  for (uint32_t i = 0; i < 65536; i += 331) {
    uint32_t j = 100000 + i;
    ok = ok && g_big[j + 1] == static_cast<uint8_t>(j * 7 + (j >> 9));
  }
  Check("memmove overlapping", ok);
  __builtin_memset(g_big + 150000, 0xA5, 40000);
  Check("memset beyond 64 KB",
        g_big[150000] == 0xA5 && g_big[189999] == 0xA5 &&
            g_big[190000] == static_cast<uint8_t>(190000 * 7 + (190000 >> 9)));
  Check("memcmp order", __builtin_memcmp(g_big + 150000, g_copy, 1) != 0);
  Check("SS-based read beyond 64 KB", ReadThroughEbp(g_big + 160000) == 0xA5);

  // Mode 13h framebuffer and the text buffer as plain pointers.
  VideoSetMode(kGraphicsMode);
  uint8_t* fb = VideoFramebuffer();
  for (int i = 0; i < 320; ++i) fb[320 * 100 + i] = static_cast<uint8_t>(i);
  ok = fb[320 * 100 + 200] == 200 && fb[320 * 199 + 319] == 0;
  VideoSetMode(kTextMode);
  Check("mode 13h framebuffer", ok);
  VideoTextBuffer()[0] = 'D';
  Check("text buffer", VideoTextBuffer()[0] == 'D');

  // The timer through the interrupt stub.
  volatile uint16_t* ivt = InterruptVectorTable();
  InterruptsDisable();
  uint16_t old_offset = ivt[16];
  uint16_t old_segment = ivt[17];
  FarPointer entry = InterruptEntry(&TickHandler);
  ivt[16] = entry.Offset;
  ivt[17] = entry.Segment;
  InterruptsEnable();
  while (g_ticks < 3) {
  }
  DosRegisterSoak(12);
  InterruptsDisable();
  ivt[16] = old_offset;
  ivt[17] = old_segment;
  InterruptsEnable();
  Check("ticks through the stub", g_ticks >= 15 && dos_interrupt_total == g_ticks);
  Check("no nested stub entries", dos_interrupt_overlaps == 0);
  ok = true;
  for (int i = 0; i < 8; ++i) ok = ok && dos_soak_before[i] == dos_soak_after[i];
  Check("registers kept across ticks (32-bit, FS, GS)", ok);
  Check("soak patterns loaded",
        dos_soak_before[0] == 0x11223344u && dos_soak_before[7] == 0x56781234u);
  Check("vector 8 restored", ivt[16] == old_offset && ivt[17] == old_segment);
  Print("ticks ");
  PrintHex(g_ticks);
  Print("\r\n");

  if (TailHas("FILES")) FileChecks();

  if (TailHas("FAULT")) {
    Print("probing the code segment limit\r\n");
    uint8_t v;
    asm volatile("movb %%cs:(%1), %0" : "=q"(v) : "r"(0x12345u) : "memory");
    Print("no fault: limits are not enforced\r\n");
  }
  Print(g_failures == 0 ? "ALL PASS\r\n" : "SOME FAILED\r\n");
  ProgramExit(static_cast<uint8_t>(g_failures));
}
