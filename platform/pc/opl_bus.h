// When register writes reach the chip: every port access to the AdLib card
// takes ISA bus time (kOplPortAccess), and a write is the sum of its
// accesses. A write made as index write, n status reads and data write
// reaches the chip when its data write ends; the status reads after it hold
// the next write back. So within a timer tick, a key-off and the key-on
// that follows it a few writes later reach the chip several samples apart,
// as on the card.
//
// The machine (platform/pc/machine.h) keeps the one bus clock of a PC: it
// steps it on every access to the card's ports and hands each completed
// write to the backend with its landing time.
//
// The bus is one resource: accesses follow one another, and a run of
// writes that starts while earlier accesses are still under way waits for
// them.
#pragma once

#include <cstdint>

#include "platform/pc/clock.h"

namespace pc {

class OplBus {
 public:
  // The CPU starts accessing the card at machine time `t` (a tick's start,
  // or wherever the program writes from): accesses from here on start no
  // earlier than t.
  void StartAt(Time t) {
    if (t > free_) free_ = t;
  }

  // `count` port accesses one after another; returns the time the last one
  // ends.
  Time Accesses(uint64_t count) {
    free_ += count * kOplPortAccess;
    return free_;
  }

  // The time the bus is free again.
  Time Free() const { return free_; }

 private:
  Time free_ = 0;
};

}  // namespace pc
