// The browser backend's parts, shared by its files: the backend itself with
// its pacing, keys and program end (backend.cpp), the ring of frames the
// page shows (frames.cpp), the chip's sound for the audio device
// (audio.cpp) and the functions the page calls (exports.cpp).
#pragma once

#include <cstdint>
#include <deque>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/web/backend.h"

namespace web {

// The page's one machine, and how its run is paced (backend.cpp).
extern pc::Machine g_machine;
extern Pacing g_pacing;
// Keys from the page wait here while the BIOS buffer is full, as typed-ahead
// input waits in the browser's event queue.
extern std::deque<pc::Key> g_typed;
// Machine time now.
pc::Time MachineNow();

// ---- Frames (frames.cpp) ---------------------------------------------------

constexpr int kCellBytes = 2;  // character, attribute

// Stores the display as it is now as the newest frame, shown from machine
// time `t` on.
void StoreFrame(pc::Time t);
// The newest frame that the page's clock (`clock`, in chip samples) has
// reached, as RGBA pixels; null when nothing new is to be shown. `retrace`
// drives the text mode's blink (negative: the frame's own retrace).
const uint32_t* ShowFrame(double clock, double retrace);
int FrameWidth();
int FrameHeight();

// ---- Sound (audio.cpp) -----------------------------------------------------

// Whether anyone hears the machine's chip: the page in real time, a test
// capture in virtual time (SetPacing, CaptureAudio).
void ListenForPacing();
// Pulls the machine's chip up to machine time `t` and, in real time, sends
// the samples to the page.
void FlushAudio(pc::Time t);
// Output samples pulled from the chip.
uint64_t ChipSamples();

}  // namespace web
