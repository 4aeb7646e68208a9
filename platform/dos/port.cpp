// I/O ports: the IN and OUT instructions.
#include "platform/port.h"

#include "platform/dos/dos.h"
#include "platform/retrace.h"

uint8_t PortIn(uint16_t port) {
  if (port == kInputStatusPort) return DosInputStatus();
  uint8_t value;
  asm volatile("inb %w1, %b0" : "=a"(value) : "Nd"(port));
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}
