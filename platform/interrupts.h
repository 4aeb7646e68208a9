// Maskable interrupts and the real-mode interrupt vector table.
//
// The vector table lies at 0000:0000: vector n is the 4-byte entry at address
// 4n, offset word first, segment word second. Vector 8 is IRQ 0, the timer.
#pragma once

#include <cstdint>

struct FarPointer {
  uint16_t Offset;
  uint16_t Segment;
};

void InterruptsDisable();  // CLI
void InterruptsEnable();   // STI

// The vector table as 512 words: word 2n is vector n's offset, word 2n+1 its
// segment.
volatile uint16_t* InterruptVectorTable();

// Vector 8, the timer's, in that table of words.
constexpr int kTimerVector = 8;
constexpr int kTimerOffsetWord = 2 * kTimerVector;
constexpr int kTimerSegmentWord = 2 * kTimerVector + 1;

// The far address of an entry stub that, installed in a vector, saves every
// register of the interrupted program (32-bit halves, FS and GS included),
// calls `handler` with interrupts still disabled, restores the registers and
// returns with IRET. The handler acknowledges the interrupt itself.
FarPointer InterruptEntry(void (*handler)());
