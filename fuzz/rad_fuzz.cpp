// Fuzz target: any bytes as a RAD file. A file that the module check accepts
// is loaded, exactly as large as it is, and played for 2,000 ticks; the
// sanitizers catch any read outside it, and the player's invariants between
// ticks are checked.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "advert/player/player.h"
#include "content/rad/module_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!rad::CheckModule(data, size).empty()) return 0;
  std::unique_ptr<uint8_t[]> module(new uint8_t[size]);
  std::memcpy(module.get(), data, size);
  PlayerResetState();
  if (!PlayerInit(module.get())) __builtin_trap();  // the check accepted it
  for (int tick = 0; tick < 2000; ++tick) {
    PlayerTick();
    if (PlayerState.CurrentLine > 63) __builtin_trap();
    if (PlayerState.OrderPosition >= PlayerState.OrderCount) __builtin_trap();
    if (PlayerState.LinePointer >= size) __builtin_trap();
    for (int ch = 0; ch < 9; ++ch) {
      // Block and F-number stay on the chip's scale: key-on, 3 bits, 10 bits.
      if (ChannelState.KeyBlock[ch] & 0xC0) __builtin_trap();
    }
  }
  return 0;
}
