// I/O port access: the IN and OUT instructions, one byte wide.
//
// Every device of the machine that the programs drive directly (the VGA's
// colour table and input status register, the OPL2 sound chip, the interrupt
// controller) is reached through these two calls and nothing else. Their
// port numbers are named here, once, for every program, backend and test.
#pragma once

#include <cstdint>

// The 8259 interrupt controller's command port; writing kEndOfInterrupt
// there ends the interrupt being served.
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

// The AdLib card (OPL2): the index port takes a register number and reads
// as the chip's status; the data port takes the value for that register.
constexpr uint16_t kOplIndexPort = 0x388;
constexpr uint16_t kOplDataPort = 0x389;

// The VGA DAC (the colour table): read index, write index, data (three
// 6-bit components per entry).
constexpr uint16_t kDacReadIndexPort = 0x3C7;
constexpr uint16_t kDacWriteIndexPort = 0x3C8;
constexpr uint16_t kDacDataPort = 0x3C9;

// The VGA input status register; bit 3 is set during vertical retrace.
constexpr uint16_t kInputStatusPort = 0x3DA;
constexpr uint8_t kVerticalRetraceBit = 0x08;

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
