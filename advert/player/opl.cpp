// OPL2 register interface: the only code that touches the sound chip.
#include "advert/player/player.h"
#include "platform/opl2_registers.h"
#include "platform/port.h"

uint16_t OplPort = kOplIndexPort;

// Channel n's modulator in the flags group.
#define OPL2_FLAGS(n) static_cast<uint8_t>(opl2reg::kFlagsGroup + opl2reg::kOperatorOffset[n])
const uint8_t OperatorRegisterTable[9] = {OPL2_FLAGS(0), OPL2_FLAGS(1), OPL2_FLAGS(2),
                                          OPL2_FLAGS(3), OPL2_FLAGS(4), OPL2_FLAGS(5),
                                          OPL2_FLAGS(6), OPL2_FLAGS(7), OPL2_FLAGS(8)};
#undef OPL2_FLAGS

void OplWrite(uint8_t reg, uint8_t value) {
  // The chip needs time after the index and after the data; reading the
  // status port is the wait (values discarded): 6 reads, then 22.
  PortOut(OplPort, reg);
  for (int i = 0; i < 6; ++i) PortIn(OplPort);
  PortOut(static_cast<uint16_t>(OplPort + 1), value);
  for (int i = 0; i < 22; ++i) PortIn(OplPort);
}

void OplSilence() {
  // Every operator and channel register, from the first operator group to
  // the last waveform register.
  for (uint16_t reg = opl2reg::kFlagsGroup;
       reg < opl2reg::kWaveformGroup + opl2reg::kOperatorOffsets; ++reg) {
    OplWrite(static_cast<uint8_t>(reg), 0);
  }
}
