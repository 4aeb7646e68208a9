// Tick source: hooks the timer interrupt (IRQ 0, vector 8) so that every
// timer tick, about 18.2 a second, runs one PlayerTick.
#include "advert/player/player.h"
#include "platform/port.h"

FarPointer SavedTimerVector = {0, 0};

void TickHookInstall() {
  // Interrupts stay off while the two words change, so no tick can find a
  // half-written vector.
  InterruptsDisable();
  volatile uint16_t* table = InterruptVectorTable();
  SavedTimerVector.Offset = table[kTimerOffsetWord];
  SavedTimerVector.Segment = table[kTimerSegmentWord];
  FarPointer entry = InterruptEntry(TickHookHandler);
  table[kTimerOffsetWord] = entry.Offset;
  table[kTimerSegmentWord] = entry.Segment;
  InterruptsEnable();
}

void TickHookRemove() {
  InterruptsDisable();
  volatile uint16_t* table = InterruptVectorTable();
  table[kTimerOffsetWord] = SavedTimerVector.Offset;
  table[kTimerSegmentWord] = SavedTimerVector.Segment;
  InterruptsEnable();
}

void TickHookHandler() {
  PlayerTick();
  // Non-specific end of interrupt to the master controller, only after the
  // tick is done, so ticks never nest. The saved handler is not chained.
  PortOut(kPicCommandPort, kEndOfInterrupt);
}
