// ADVTEST.EXE: ADVERT.EXE with test hooks in its port access, for runs
// without a keyboard (CI, DOSBox with no display).
//
// - Every read of the input status register is watched: a read that finds
//   the retrace after one that did not is the end of a WaitRetrace. The
//   intro waits 222 times in its opening, once per loop frame, and 63 times
//   in its fade, so loop frame n ends with wait 222 + n.
// - At the start of loop frame K (command tail "ADVTEST K", default 200) a
//   space is put into the BIOS keyboard buffer (INT 16h AH=05h), where the
//   intro's own key check finds it.
// - At the 10th wait of the opening the register soak runs: every general
//   register, FS and GS hold fixed patterns across 20 timer ticks.
// - PIT channel 2 (the speaker's, gate on, speaker off; the timer's channel
//   0 is left alone) counts freely in mode 2; its count at the end of each
//   wait gives every loop frame's length, rounded to retrace periods
//   (1,193,182 / 70.086 = 17,025 counts), for the frames before the key.
// - At the end ADVTEST.TXT receives the counters.
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/interrupts.h"
#include "platform/port.h"
#include "platform/textfile.h"

namespace {

constexpr uint32_t kOpeningWaits = 222;
constexpr uint32_t kFadeWaits = 63;
constexpr uint32_t kSoakWait = 10;
constexpr uint32_t kSoakTicks = 20;

uint32_t g_key_frame = 0;
uint32_t g_waits = 0;
bool g_last_clear = false;
uint32_t g_eois = 0;
uint32_t g_opl_index_writes = 0;
uint32_t g_opl_status_reads = 0;
uint32_t g_ticks_at_loop = 0;
uint32_t g_ticks_at_key = 0;
bool g_started = false;
uint8_t g_port61_at_start = 0;
uint16_t g_last_count = 0;
uint32_t g_frames_by_retraces[4];
uint32_t g_long[8];
uint32_t g_long_count = 0;  // 1, 2, 3, 4 or more retraces
FarPointer g_vector8_at_start;

uint32_t ParseKeyFrame() {
  const uint8_t* tail = Linear<const uint8_t>(static_cast<uint32_t>(dos_psp_segment) * 16 + 0x80);
  uint32_t value = 0;
  bool any = false;
  for (uint8_t i = 1; i <= tail[0]; ++i) {
    uint8_t c = tail[i];
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    } else if (any) {
      break;
    }
  }
  return any && value > 0 ? value : 200;
}

uint8_t RawIn(uint16_t port);
void RawOut(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

uint16_t Channel2Count() {
  RawOut(0x43, 0x80);  // latch channel 2
  uint8_t low = RawIn(0x42);
  uint8_t high = RawIn(0x42);
  return static_cast<uint16_t>(high << 8 | low);
}

void Start() {
  g_started = true;
  g_port61_at_start = RawIn(0x61);
  RawOut(0x61, static_cast<uint8_t>((g_port61_at_start & ~0x02) | 0x01));
  RawOut(0x43, 0xB4);  // channel 2, low then high byte, mode 2, binary
  RawOut(0x42, 0);
  RawOut(0x42, 0);
  g_key_frame = ParseKeyFrame();
  volatile uint16_t* ivt = InterruptVectorTable();
  g_vector8_at_start = FarPointer{ivt[16], ivt[17]};
}

void PutKey() {
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x0500;
  dos_regs.ecx = 0x3920;  // space: scan code 39h, character 20h
  DosCallInt16();
}

void WaitEnded() {
  ++g_waits;
  uint16_t count = Channel2Count();
  if (g_waits > kOpeningWaits && g_waits < kOpeningWaits + g_key_frame) {
    uint32_t retraces = (static_cast<uint16_t>(g_last_count - count) + 8512u) / 17025u;
    // A frame takes at least one retrace: 0 is a count that wrapped (4+).
    if (g_waits > kOpeningWaits + 1) {
      ++g_frames_by_retraces[retraces == 0 || retraces > 4 ? 3 : retraces - 1];
      if (retraces != 1 && g_long_count < 8) g_long[g_long_count++] = g_waits - kOpeningWaits;
    }
  }
  g_last_count = count;
  if (g_waits == kSoakWait) DosRegisterSoak(kSoakTicks);
  if (g_waits == kOpeningWaits) g_ticks_at_loop = dos_interrupt_total;
  if (g_waits == kOpeningWaits + g_key_frame - 1) {
    g_ticks_at_key = dos_interrupt_total;
    PutKey();
  }
}

uint8_t RawIn(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

uint32_t Fnv(const uint32_t* words, int n) {
  uint32_t h = 2166136261u;
  for (int i = 0; i < n; ++i) {
    for (int b = 0; b < 4; ++b) {
      h ^= (words[i] >> (8 * b)) & 0xFF;
      h *= 16777619u;
    }
  }
  return h;
}

void Line(const char* label, uint32_t value, bool hex = false) {
  uint8_t text[48];
  uint16_t n = 0;
  while (label[n] != 0) {
    text[n] = static_cast<uint8_t>(label[n]);
    ++n;
  }
  text[n++] = ' ';
  char digits[12];
  int d = 0;
  uint32_t base = hex ? 16 : 10;
  do {
    digits[d++] = "0123456789ABCDEF"[value % base];
    value /= base;
  } while (value != 0);
  if (hex) {
    while (d < 8) digits[d++] = '0';
  }
  while (d > 0) text[n++] = static_cast<uint8_t>(digits[--d]);
  TextFileWrite(text, n);
  TextFileLineEnd();
}

}  // namespace

uint8_t PortIn(uint16_t port) {
  uint8_t value = port == kInputStatusPort ? DosInputStatus() : RawIn(port);
  if (port == kInputStatusPort) {
    bool retrace = (value & 0x08) != 0;
    if (retrace && g_last_clear) WaitEnded();
    g_last_clear = !retrace;
  } else if (port == kOplIndexPort) {
    ++g_opl_status_reads;
  }
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  if (!g_started) Start();
  if (port == kPicCommandPort && value == kEndOfInterrupt) ++g_eois;
  if (port == kOplIndexPort) ++g_opl_index_writes;
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

void DosBeforeExit(uint8_t code) {
  RawOut(0x61, g_port61_at_start);
  volatile uint16_t* ivt = InterruptVectorTable();
  bool restored = ivt[16] == g_vector8_at_start.Offset && ivt[17] == g_vector8_at_start.Segment;
  uint32_t loop_ticks = g_ticks_at_key - g_ticks_at_loop;
  uint32_t measured = g_key_frame > 1 ? g_key_frame - 1 : 1;
  static const uint8_t kName[] = "ADVTEST.TXT";
  if (TextFileCreate(kName, 11) != 0) return;
  Line("exit_code", code);
  Line("key_frame", g_key_frame);
  Line("loop_frames", g_waits - kOpeningWaits - kFadeWaits);
  Line("retrace_waits", g_waits);
  Line("ticks", dos_interrupt_total);
  Line("eois", g_eois);
  Line("overlaps", dos_interrupt_overlaps);
  Line("vector8_restored", restored ? 1 : 0);
  Line("opl_writes", g_opl_index_writes);
  Line("opl_status_reads", g_opl_status_reads);
  Line("regs_before", Fnv(dos_soak_before, 8), true);
  Line("regs_after", Fnv(dos_soak_after, 8), true);
  Line("loop_ticks", loop_ticks);
  Line("measured_frames", measured);
  // 70.086 retraces per second / 18.2065 ticks per second = 3.8495.
  Line("retraces_per_frame_x100", loop_ticks * 38495u / 100u / measured);
  // Frames 2..K-1 by their length in retraces (a frame of four or more
  // counts as four; channel 2 wraps after 3.85 retraces).
  Line("frames_1_retrace", g_frames_by_retraces[0]);
  Line("frames_2_retraces", g_frames_by_retraces[1]);
  Line("frames_3_retraces", g_frames_by_retraces[2]);
  Line("frames_4plus_retraces", g_frames_by_retraces[3]);
  // Retraces that a tick's handler hid and the input status read reported
  // after it (the whole run).
  Line("retraces_after_tick", dos_retraces_after_tick);
  for (uint32_t i = 0; i < g_long_count; ++i) Line("long_frame", g_long[i]);
  TextFileClose();
}
