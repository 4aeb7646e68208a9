/*
 * Queues bytes for a caller and writes them without blocking. Attach chooses send for sockets or
 * sets O_NONBLOCK; Add appends; Flush writes what the connection takes; Finish polls until the
 * rest goes or time runs out. One descriptor's saved flags live in globals for RestoreFlags.
 */
#include "appform/callers/output_queue.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/term/text_backend.h"

namespace callers {
namespace {

// The descriptor made non-blocking, and its flags before (for the board's
// side of a shared terminal or pipe, which must block as it did).
int g_flagged_fd = -1;
int g_saved_flags = 0;

}  // namespace

void OutputQueue::Attach(int fd) {
  fd_ = fd;
  struct stat st;
  socket_ = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
  if (socket_ || g_flagged_fd == fd) return;
  const int flags = fcntl(fd, F_GETFL);
  // A descriptor already non-blocking is left as it is, so RestoreFlags never touches it.
  if (flags < 0 || (flags & O_NONBLOCK) != 0) return;
  g_saved_flags = flags;
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) g_flagged_fd = fd;
}

void OutputQueue::RestoreFlags() {
  if (g_flagged_fd >= 0) fcntl(g_flagged_fd, F_SETFL, g_saved_flags);
}

void OutputQueue::Add(const std::string& wire) {
  if (wire.empty()) return;
  // An emptied queue starts again from nothing, so queue_ never keeps bytes sent before it last
  // emptied.
  if (Waiting() == 0) {
    queue_.clear();
    sent_ = 0;
    progress_ns_ = term::NowNs();
  }
  queue_ += wire;
}

int OutputQueue::Flush() {
  while (Waiting() > 0) {
    const char* data = queue_.data() + sent_;
    const size_t length = Waiting();
    const ssize_t n =
        socket_ ? send(fd_, data, length, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd_, data, length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full connection is not an error: the rest stays queued, with sent_ marking where to
      // resume.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      return errno != 0 ? errno : EIO;
    }
    sent_ += static_cast<size_t>(n);
    progress_ns_ = term::NowNs();
  }
  queue_.clear();
  sent_ = 0;
  return 0;
}

bool OutputQueue::Finish(int timeout_ms) {
  for (;;) {
    if (Flush() != 0) return false;
    if (Waiting() == 0) return true;
    struct pollfd p = {fd_, POLLOUT, 0};
    const int ready = poll(&p, 1, timeout_ms);
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace callers
