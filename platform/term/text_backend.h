// What every terminal-drawn PC backend shares: real time from the monotonic
// clock, the keys decoded from the bytes a terminal sends, and the renderer
// that draws the text screen as escape sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pc/backend.h"
#include "platform/pc/machine.h"
#include "platform/term/keys.h"
#include "platform/term/render.h"

namespace term {

constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr uint64_t kNsPerMs = 1000000ull;

uint64_t NowNs();
void SleepUntilNs(uint64_t deadline_ns);

// Writes all of `data` to `fd`; 0 or the error number. A reader that takes
// nothing for `timeout_ms` (-1: no limit) is ETIMEDOUT.
uint16_t WriteAll(int fd, const char* data, size_t length, int timeout_ms = -1);

class TextBackend : public pc::Backend {
 public:
  explicit TextBackend(pc::Machine& machine) : m_(machine), start_ns_(NowNs()) {}

  pc::Time Now() override;
  // One nanosecond past the deadline, so that the clock read on waking is
  // never short of `t`.
  void WaitUntil(pc::Time t) override;

 protected:
  // Decoded keys go into the BIOS keyboard buffer while it has room; the
  // rest wait here, as typed-ahead input waits in the terminal.
  bool MoveKeys();

  pc::Machine& m_;
  uint64_t start_ns_;
  KeyDecoder keys_;
  ScreenRenderer renderer_;
  std::string output_;
};

}  // namespace term
