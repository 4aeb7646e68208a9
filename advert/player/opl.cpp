// OPL2 register interface: the only code that touches the sound chip.
#include "advert/player/player.h"
#include "platform/port.h"

uint16_t OplPort = kOplIndexPort;

// Channel n's modulator in the 0x20 group: 0x20 plus the chip's operator
// offset (0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12).
const uint8_t OperatorRegisterTable[9] = {0x20, 0x21, 0x22, 0x28, 0x29, 0x2A, 0x30, 0x31, 0x32};

void OplWrite(uint8_t reg, uint8_t value) {
  // The chip needs time after the index and after the data; reading the
  // status port is the wait (values discarded): 6 reads, then 22.
  PortOut(OplPort, reg);
  for (int i = 0; i < 6; ++i) PortIn(OplPort);
  PortOut(static_cast<uint16_t>(OplPort + 1), value);
  for (int i = 0; i < 22; ++i) PortIn(OplPort);
}

void OplSilence() {
  for (uint16_t reg = 0x20; reg <= 0xF5; ++reg) OplWrite(static_cast<uint8_t>(reg), 0);
}
