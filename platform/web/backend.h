// The browser backend of the PC machine model (platform/pc/machine.h).
//
// Time: machine time maps onto the OPL2's own sample clock
// (pc::OplSampleAt). The page supplies a clock in chip samples: for a
// program with sound, how many samples the audio device has taken (the
// sound card is the one clock); otherwise the page's own clock. The machine
// may run at most a set lead ahead of it, delivering timer ticks at their
// exact times. In virtual time (the pages' test mode) it never waits.
//
// Presentation: at every retrace the program waits for, and whenever the
// console shows text, the display's state (mode 13h framebuffer or text
// buffer, DAC, cursor) is copied into a small ring of frames stamped with
// their chip sample. The page shows the newest frame whose sample its clock
// has reached, so picture and music stay together.
//
// Audio: the machine's chip (platform/pc/opl_device.h), where each OPL2
// register write lands at the time the machine's bus clock gives it (its
// data write has gone over the ISA bus); its samples are pulled up to the
// machine's time and go to the page in chunks (no shared memory).
//
// The program runs as an asynchronous call (Asyncify): a wait yields to the
// browser and resumes on a timer; the program's end suspends it for good.
#pragma once

#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace web {

enum class Pacing : uint8_t { kRealTime, kVirtual };

// Attaches the page's one machine to the browser backend (power-on state).
void StartMachine();
pc::Machine& Pc();

// How the program's run is paced, and how far (in chip samples) the
// machine may run ahead of the page's clock: the audio queued for the
// device, or 0 for a program without sound.
void SetPacing(Pacing pacing, uint32_t lead_samples);

// The sound chip as it sounds at the machine's present time (its output
// generated up to now): for level meters.
const opl2::Chip& ChipNow();

// Stores the display as it is now as a frame the page shows at once (a
// page's own screen before the program runs).
void Present();
// The frame stored last as RGBA pixels (0xAABBGGRR words), `width` x
// `height`: 320 x 200 in mode 13h, 640 x rows x 14 in text mode.
const uint32_t* RenderLatest(int* width, int* height);

// A program's page glue may watch the retraces the program waits for (test
// snapshots, scripted keys) and the program's end (before the prompt is
// shown). In virtual time a wait for a key with none waiting ends the run
// (exit code 0, the message "out of keys"): only a retrace hook gives keys.
using RetraceHook = void (*)(uint64_t retrace);
void SetRetraceHook(RetraceHook hook);
using EndHook = void (*)(uint8_t code);
void SetEndHook(EndHook hook);

// Keeps the chip's first `samples` output samples in `buffer` (test mode).
void CaptureAudio(int16_t* buffer, uint32_t samples);
uint32_t CapturedSamples();

}  // namespace web
