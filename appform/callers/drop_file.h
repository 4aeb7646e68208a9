// The drop files that bulletin board software writes for a door (an
// external program run for a caller): door32.sys and the older DOOR.SYS.
// Their names are matched without regard to case, as boards on Linux write
// them lower-case.
//
// door32.sys, one value a line: comm type (0 local, 1 serial, 2 telnet);
// comm or socket handle; baud rate; board name; user record number; real
// name; handle; security level; minutes left; emulation (0 ASCII, 1 ANSI,
// 2 AVATAR, 3 RIP, 4 max graphics); node number.
//
// DOOR.SYS, CR LF lines (LF alone is taken too): the node on line 4, the
// minutes left on line 19, the graphics mode on line 20 (GR: ANSI, NG: none,
// 7E: 7-bit, RIP).
#pragma once

#include <string>

namespace callers {

struct DropFile {
  enum class Kind { kDoor32, kDoorSys };
  enum class Comm { kLocal, kSerial, kTelnet };
  Kind kind = Kind::kDoor32;
  Comm comm = Comm::kLocal;
  int handle = -1;       // door32.sys: the socket's descriptor for telnet
  bool ansi = true;      // false: the caller's terminal shows plain ASCII only
  int minutes_left = 0;  // of the caller's time on the board
  int node = 0;
};

// Reads and checks the drop file at `path`: every number in its range, the
// lines the format needs all present. False with one line saying what is
// wrong in `why` (names from the file are never put into it).
bool ReadDropFile(const std::string& path, DropFile* drop, std::string* why);

// Whether `fd` is an open, connected stream socket.
bool IsStreamSocket(int fd);

}  // namespace callers
