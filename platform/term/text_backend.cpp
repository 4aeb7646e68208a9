#include "platform/term/text_backend.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/clock.h"

namespace term {

uint64_t NowNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * kNsPerSecond + static_cast<uint64_t>(ts.tv_nsec);
}

void SleepUntilNs(uint64_t deadline_ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(deadline_ns / kNsPerSecond);
  ts.tv_nsec = static_cast<long>(deadline_ns % kNsPerSecond);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

uint16_t WriteAll(int fd, const char* data, size_t length, int timeout_ms) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd p = {fd, POLLOUT, 0};
        if (poll(&p, 1, timeout_ms) == 0) return ETIMEDOUT;
        continue;
      }
      return static_cast<uint16_t>(errno);
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return 0;
}

pc::Time TextBackend::Now() {
  return pc::NsToTime(NowNs() - start_ns_);
}

void TextBackend::WaitUntil(pc::Time t) {
  SleepUntilNs(start_ns_ + pc::TimeToNs(t) + 1);
}

bool TextBackend::MoveKeys() {
  bool moved = false;
  while (keys_.HasKey() && !m_.keyboard.Full()) {
    m_.keyboard.Push(keys_.PopKey());
    moved = true;
  }
  return moved;
}

}  // namespace term
