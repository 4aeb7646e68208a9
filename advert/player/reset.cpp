// Program-start values of every player variable, for tests.
#include "advert/player/player.h"
#include "platform/port.h"

void PlayerResetState() {
  PlayerState = PlayerStateRecord{nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
  for (uint16_t& entry : InstrumentTable) entry = 0;
  ChannelState = ChannelStateArrays{{}, {}, {}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {}, {}, {}, {}, {}};
  SavedTimerVector = FarPointer{0, 0};
  OplPort = kOplIndexPort;
}
