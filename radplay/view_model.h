// radplay's view model: what a view of the playing song shows besides the
// module itself (where the song stands, the channel levels, the listener's
// settings), and the listener's keys as commands. The drawing
// (view_draw.h) and the terminal session (live_view.h) build on it.
#pragma once

#include <cstdint>

#include "platform/pc/machine.h"
#include "radplay/now_playing.h"

namespace radplay {

enum class Command { kNone, kPause, kPreviousOrder, kNextOrder, kLouder, kQuieter, kLoop, kQuit };

// The listener's key as a command.
Command CommandForKey(const pc::Key& key);

// Everything a view shows besides the module itself.
struct ViewState {
  Moment now;
  uint8_t levels[kChannels] = {};
  bool paused = false;
  bool looping = false;
  int volume_percent = 100;
};

}  // namespace radplay
