// Where a telnet caller's connection is, the way a socket-activated service
// finds it.
#pragma once

#include <string>

namespace callers {

// The caller's connection: the socket passed as descriptor 3 when
// LISTEN_FDS and LISTEN_PID name this process (systemd-socket-activate -a,
// systemd's own passing), else standard input and output (inetd, systemd
// StandardInput=socket). The LISTEN_ variables are removed, so that no
// program started later takes them for its own. -1 with one line in `why`
// for a listening socket (the activator must start one program per
// connection: Accept=yes, systemd-socket-activate -a) or a passed
// descriptor that is not a stream socket.
int FindTelnetConnection(std::string* why);

// Whether `fd` is a socket that listens for connections.
bool IsListeningSocket(int fd);

}  // namespace callers
