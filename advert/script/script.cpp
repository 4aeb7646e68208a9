#include "advert/script/script.h"

#include "advert/intro/intro.h"
#include "platform/pc/keys.h"
#include "platform/pc/machine.h"

namespace script {
namespace {

Script g_script;
pc::Machine* g_machine = nullptr;
long g_frames_done = 0;
bool g_loop_over = false;
bool g_limit_reached = false;

}  // namespace

void Start(const Script& script, pc::Machine* machine) {
  g_script = script;
  g_machine = machine;
  g_frames_done = 0;
  g_loop_over = false;
  g_limit_reached = false;
}

void RunIntro() {
  IntroStartUp();
  OpeningSequence();
  for (;;) {
    const bool go_on = FrameLoopPass();
    ++g_frames_done;
    if (!go_on) break;
    if (g_frames_done == g_script.frame_limit) {
      g_limit_reached = true;
      break;
    }
  }
  g_loop_over = true;
  IntroShutDown();
}

long AtRetrace(uint64_t retrace) {
  // Frame K starts when frame K - 1's wait returns: at retrace
  // kOpeningRetraces + K - 1.
  if (g_script.key_frame > 0 &&
      retrace == kOpeningRetraces + static_cast<uint64_t>(g_script.key_frame) - 1) {
    g_machine->keyboard.Push(pc::kSpaceKey);
  }
  if (retrace <= kOpeningRetraces || g_loop_over) return 0;
  return static_cast<long>(retrace - kOpeningRetraces);
}

bool LoopOver() {
  return g_loop_over;
}
bool LimitReached() {
  return g_limit_reached;
}
long FramesDone() {
  return g_frames_done;
}

}  // namespace script
