// Signals held back on this thread while an object lives, so that no
// handler runs in the middle of a step it must not cut into (a temporary
// file made but not yet registered, an escape sequence half written). A
// signal that comes meanwhile is delivered when the object goes.
// Header-only: the outputs (support/output) use it as well as the
// terminal session, and link nothing of platform/.
#pragma once

#include <signal.h>

namespace host {

class SignalsHeld {
 public:
  // `signals`: any range of signal numbers (an array of them).
  template <typename Signals>
  explicit SignalsHeld(const Signals& signals) {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : signals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace host
