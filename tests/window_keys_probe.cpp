// A program on the window's runtime that prints every key the PC's keyboard
// buffer receives, one line each, "ASCII SCAN" in hexadecimal, and ends at
// Esc: how the window's keys reach a program, for window_keys_e2e.py.
#include <cstdio>

#include "platform/keyboard.h"
#include "platform/pc/machine.h"
#include "platform/program.h"
#include "platform/retrace.h"
#include "platform/video.h"
#include "platform/sdl/runtime.h"

namespace {

void Probe() {
  VideoSetMode(0x13);
  for (;;) {
    WaitRetrace();
    while (KeyWaiting()) {
      const pc::Key key = pc::Current().keyboard.Pop();
      std::fprintf(stderr, "key %02x %02x\n", key.ascii, key.scan);
      std::fflush(stderr);
      if (key.ascii == 0x1B) ProgramExit(0);  // Esc
    }
  }
}

}  // namespace

int main() {
  sdl::RuntimeOptions options;
  options.title = "window keys probe";
  return sdl::RunInWindow(Probe, options);
}
