// The SDL2 runtime of a program written against the platform services: the
// PC machine (platform/pc/machine.h) in real time, its display in a window,
// its sound chip on the sound device, which also clocks the timer
// interrupt, and the keyboard.
#pragma once

#include <cstdint>

#include "platform/pc/opl_device.h"

namespace sdl {

// The window's own keys, for a program's --help. They never reach the
// program; every other key does.
inline constexpr const char kWindowKeysHelp[] =
    "Keys in the window (any other key goes to the program):\n"
    "  Alt+Enter             full screen on/off\n"
    "  Alt+M                 sound on/off\n"
    "  Alt+Up, Alt+Down      volume up/down by 10% (also Alt+plus, Alt+minus)\n"
    "  Alt+F                 frame-time overlay: frames per second, late frames\n";

static_assert(pc::OplDevice::kVolumeStepPercent == 10, "kWindowKeysHelp names the step");

// The window's largest first size: kMaxWindowScale x (320 x 240).
inline constexpr int kMaxWindowScale = 8;

struct RuntimeOptions {
  // The window's title.
  const char* title = "";
  // How long the final text screen stays in the window, unless a key comes
  // first.
  int end_screen_ms = 1500;
  // The hint printed when no window can be opened.
  const char* no_display_hint = "";
  // Start in full screen.
  bool fullscreen = false;
  // The window's first size: 0 fits the display (up to kMaxWindowScale),
  // N is N x (320 x 240), 1 to kMaxWindowScale.
  int scale = 0;
  // The listener's volume, 0..100 %, and muting (the machine's chip,
  // platform/pc/opl_device.h). A muted run opens no sound device: the music
  // stays silent for the whole run.
  int volume_percent = 100;
  bool muted = false;
};

// Opens the window and the sound device, then runs `entry` as the program.
// The program ends through ProgramExit, which closes everything, prints a
// final text screen to the terminal and exits the process with its code.
// Returns only when no window could be opened: the exit code to use (1).
int RunInWindow(void (*entry)(), const RuntimeOptions& options);

}  // namespace sdl
