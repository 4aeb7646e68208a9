// Internals of the DOS platform layer: the register block of the BIOS/DOS
// call gates, the program's segment, and far-address helpers.
#pragma once

#include <cstdint>

#include "platform/interrupts.h"

// The register block that the call gates (start.S) load before the software
// interrupt and store back after it.
struct DosRegisters {
  uint32_t eax, ebx, ecx, edx, esi, edi;
  uint16_t ds, es;
  uint16_t flags;
  uint16_t unused;
};
constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

extern "C" {
extern DosRegisters dos_regs;
// Linear address of the program's segment (CS = DS = ES = SS), load segment x 16.
extern uint32_t dos_base;
extern uint16_t dos_psp_segment;
// Interrupt stubs: per slot the C++ handler, the number of entries; the
// number of entries that found another stub still running.
extern void (*dos_interrupt_handlers[4])();
extern uint32_t dos_interrupt_entries[4];
extern uint32_t dos_interrupt_overlaps;
extern uint8_t dos_interrupt_stubs[];
extern uint16_t dos_interrupt_stub_size;
void dos_ignore_interrupt();
void dos_critical_error();

void DosCallInt10();
void DosCallInt15();
void DosCallInt16();
void DosCallInt21();
void DosMain();
}

constexpr int kInterruptSlots = 4;

// A program pointer (an offset from the program's segment) as a real-mode
// far address, for the BIOS and DOS.
inline uint16_t SegmentOf(const void* p) {
  return static_cast<uint16_t>((dos_base + reinterpret_cast<uintptr_t>(p)) >> 4);
}
inline uint16_t OffsetOf(const void* p) {
  return static_cast<uint16_t>((dos_base + reinterpret_cast<uintptr_t>(p)) & 15);
}
// A linear address as a program pointer.
template <typename T>
inline T* Linear(uint32_t address) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(address - dos_base));
}
// The stub's own code address, as CS:offset.
inline FarPointer CodeAddress(const void* p) {
  return FarPointer{static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p)),
                    static_cast<uint16_t>(dos_base >> 4)};
}

// Clears the register block, sets AX, and calls the gate.
void Int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0);

// INT 21h with a program buffer in DS:DX; returns 0 or the DOS error number
// (with an INT 24h "fail" turned into the extended error that caused it).
uint16_t DosCall(uint16_t ax, const void* ds_dx, uint16_t bx = 0, uint16_t cx = 0);
uint16_t DosLastResult();  // AX after the last successful DosCall

// Run once at program start by DosMain and at program end by ProgramExit.
void DosInstallGuards();
void DosRemoveGuards();

// The program: IntroDriver or FormDriver, given by the program's main file.
void DosProgram();
// Called by ProgramExit before DOS ends the program (test counters).
void DosBeforeExit(uint8_t code);
// Closes and deletes an unfinished output file (text file service).
void DosTextFileAbandon();
// What PortIn gives for the VGA's input status register (kInputStatusPort): the
// register, with one correction for the tick's handler (see machine.cpp),
// counted in dos_retraces_after_tick.
uint8_t DosInputStatus();
extern uint32_t dos_retraces_after_tick;

// Test aid (start.S): holds fixed patterns in every general register, FS and
// GS while `ticks` interrupt stub entries happen; the values before and
// after: EAX, EBX, ECX, EDX, ESI, EDI, EBP, then FS and GS as two words.
extern "C" {
extern uint32_t dos_interrupt_total;
extern uint32_t dos_soak_before[8];
extern uint32_t dos_soak_after[8];
void DosRegisterSoak(uint32_t ticks);
}
