// The platform services as no-ops (null_platform.h).
#include "platform/null/null_platform.h"

#include "platform/interrupts.h"
#include "platform/port.h"

uint64_t g_null_port_writes = 0;

uint8_t PortIn(uint16_t) {
  return 0;
}
void PortOut(uint16_t, uint8_t) {
  ++g_null_port_writes;
}
void InterruptsDisable() {}
void InterruptsEnable() {}
volatile uint16_t* InterruptVectorTable() {
  static uint16_t table[512];
  return table;
}
FarPointer InterruptEntry(void (*)()) {
  return FarPointer{0x0100, 0x1000};
}
