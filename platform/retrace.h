// The VGA input status register (kInputStatusPort, platform/port.h). Bit 3 is set while the display
// is in vertical retrace. Both programs pace every animation step on it.
#pragma once

#include <cstdint>

#include "platform/port.h"

// Returns at the start of the next vertical retrace: waits while a retrace
// that is already under way lasts, then until the next one begins.
inline void WaitRetrace() {
  while (PortIn(kInputStatusPort) & kVerticalRetraceBit) {
  }
  while (!(PortIn(kInputStatusPort) & kVerticalRetraceBit)) {
  }
}
