// The bytes on their way to a caller: written without ever blocking, so
// that a caller who stops reading cannot hold the program in a write.
// What the connection does not take waits here; the caller's backend draws
// nothing new while anything waits, and reads no more keys once the queue
// is full, so a caller who never reads costs a bounded amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace callers {

class OutputQueue {
 public:
  // Bytes that may wait before the caller's keys are left unread.
  static constexpr size_t kLimit = 64 * 1024;

  // Writes to `fd`: a socket with MSG_DONTWAIT; anything else (a pipe, a
  // board's terminal) is made non-blocking until RestoreFlags.
  void Attach(int fd);
  void Add(const std::string& wire);
  // Writes what the connection takes now: 0, or the error number of a
  // failed write (EPIPE, ECONNRESET...).
  int Flush();
  size_t Waiting() const { return queue_.size() - sent_; }
  bool Full() const { return Waiting() >= kLimit; }
  // When the caller last took bytes, or when bytes began to wait (ns of
  // term::NowNs); 0 while nothing waits.
  uint64_t StalledSince() const { return Waiting() == 0 ? 0 : progress_ns_; }
  // Waits up to `timeout_ms` without progress for the rest to go out. True
  // when everything went.
  bool Finish(int timeout_ms);
  // Puts back the descriptor's flags changed by Attach. Async-signal-safe.
  static void RestoreFlags();

 private:
  int fd_ = -1;
  bool socket_ = false;
  std::string queue_;
  size_t sent_ = 0;
  uint64_t progress_ns_ = 0;
};

}  // namespace callers
