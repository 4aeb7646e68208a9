#include "appform/callers/connection.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "appform/callers/drop_file.h"

namespace callers {
namespace {

// The first descriptor an activator passes.
constexpr int kFirstPassedFd = 3;

// How many sockets the activator passed to this process; 0 for none.
int PassedSockets() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  if (pid == nullptr || fds == nullptr) return 0;
  char* end = nullptr;
  const long owner = std::strtol(pid, &end, 10);
  if (*end != '\0' || owner != static_cast<long>(getpid())) return 0;
  const long count = std::strtol(fds, &end, 10);
  if (*end != '\0' || count < 1 || count > 1024) return 0;
  return static_cast<int>(count);
}

}  // namespace

bool IsListeningSocket(int fd) {
  int listening = 0;
  socklen_t length = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0;
}

int FindTelnetConnection(std::string* why) {
  const int passed = PassedSockets();
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) unsetenv(name);
  const int fd = passed > 0 ? kFirstPassedFd : STDIN_FILENO;
  const std::string which =
      passed > 0 ? "the passed descriptor " + std::to_string(fd) : std::string("standard input");
  if (IsListeningSocket(fd)) {
    *why = which +
           " is a listening socket: start appform once per connection (systemd Accept=yes, "
           "systemd-socket-activate -a)";
    return -1;
  }
  if (passed > 0 && !IsStreamSocket(fd)) {
    *why = which + " is not a connected stream socket";
    return -1;
  }
  return fd;
}

}  // namespace callers
