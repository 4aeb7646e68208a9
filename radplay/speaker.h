// radplay's default output: the song through the speakers, with the live
// view (radplay/live_view.h) on the terminal: its keys pause, seek,
// change the volume, loop and quit; the terminal is left as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "radplay/play.h"

namespace radplay {

// Thrown out of the sink's TickEnd when the listener stopped the song; the
// caller catches it around Play and then calls Finish.
struct SpeakerStopped {
  int signal_number = 0;  // the signal that asked for the stop (LiveView), or 0: a key
};

// `module` is the module being played, `size` its bytes and `name` what the
// view calls it. Returns null with a message when no audio device opens.
std::unique_ptr<Sink> OpenSpeakerSink(const uint8_t* module, size_t size, const std::string& name,
                                      std::string* error);

}  // namespace radplay
