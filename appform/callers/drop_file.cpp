/*
 * Reads a bulletin board's drop file into a DropFile, and checks whether a descriptor is a
 * connected stream socket. ReadDropFile picks the format from the lower-cased file name and checks
 * the file with stat. It then reads the file whole, splits it into lines and hands them to
 * ReadDoor32 or ReadDoorSys. Those parse fixed lines with Number and report the first bad one
 * through Fail. Fields are stored into the DropFile as their lines pass, so a failure can leave
 * earlier fields already set.
 */
#include "appform/callers/drop_file.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace callers {
namespace {

// A drop file is a few hundred bytes; anything far larger is not one.
constexpr size_t kLargestDropFile = 64 * 1024;
constexpr int kLargestMinutes = 100000;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Splits on LF and drops one trailing CR from each line, so CR LF and LF files give the same
// lines; a final newline adds no empty line, e.g. "a\r\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A whole line of decimal digits (surrounding blanks allowed) within
// [low, high].
bool Number(const std::string& line, long low, long high, int* value) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  size_t end = line.size();
  while (end > i && line[end - 1] == ' ') --end;
  // At most nine digits keep v below 10^9, so the sum cannot overflow and any value in range fits
  // an int; an empty or all-blank line fails.
  if (i == end || end - i > 9) return false;
  long v = 0;
  for (size_t k = i; k < end; ++k) {
    if (line[k] < '0' || line[k] > '9') return false;
    v = v * 10 + (line[k] - '0');
  }
  if (v < low || v > high) return false;
  *value = static_cast<int>(v);
  return true;
}

bool Fail(std::string* why, const std::string& text) {
  *why = text;
  return false;
}

std::string LineName(const char* file, size_t line) {
  return std::string(file) + " line " + std::to_string(line);
}

bool ReadDoor32(const std::vector<std::string>& lines, DropFile* drop, std::string* why) {
  if (lines.size() < 11) return Fail(why, "door32.sys has fewer than its 11 lines");
  int comm = 0, handle = 0, baud = 0, record = 0, level = 0, emulation = 0;
  const struct {
    size_t line;
    long low, high;
    int* value;
    const char* what;
  } numbers[] = {
      {1, 0, 2, &comm, "the comm type (0 local, 1 serial, 2 telnet)"},
      {2, 0, INT_MAX, &handle, "the comm handle"},
      {3, 0, 100000000, &baud, "the baud rate"},
      {5, 0, 100000000, &record, "the user record number"},
      {8, 0, 65535, &level, "the security level"},
      {9, 0, kLargestMinutes, &drop->minutes_left, "the minutes left"},
      {10, 0, 4, &emulation, "the emulation (0 ASCII to 4)"},
      {11, 0, 65535, &drop->node, "the node number"},
  };
  for (const auto& n : numbers) {
    // The first line out of range stops the loop; minutes_left and node are written straight into
    // drop as they pass.
    if (!Number(lines[n.line - 1], n.low, n.high, n.value)) {
      return Fail(why, LineName("door32.sys", n.line) + " is not " + n.what);
    }
  }
  drop->kind = DropFile::Kind::kDoor32;
  // The range 0 to 2 checked above matches the order kLocal, kSerial, kTelnet, so the cast always
  // gives one of the three.
  drop->comm = static_cast<DropFile::Comm>(comm);
  drop->handle = handle;
  drop->ansi = emulation != 0;
  return true;
}

bool ReadDoorSys(const std::vector<std::string>& lines, DropFile* drop, std::string* why) {
  if (lines.size() < 20) return Fail(why, "DOOR.SYS has fewer than 20 lines");
  const std::string& port = lines[0];
  // rfind at position 0 is a prefix test: "COM1:" and "com0" both pass.
  if (Lower(port).rfind("com", 0) != 0) return Fail(why, "DOOR.SYS line 1 is not a COM port");
  if (!Number(lines[3], 0, 65535, &drop->node)) {
    return Fail(why, "DOOR.SYS line 4 is not the node number");
  }
  if (!Number(lines[18], 0, kLargestMinutes, &drop->minutes_left)) {
    return Fail(why, "DOOR.SYS line 19 is not the minutes left");
  }
  std::string mode = Lower(lines[19]);
  while (!mode.empty() && mode.back() == ' ') mode.pop_back();
  if (mode == "gr" || mode == "rip") {
    drop->ansi = true;
  } else if (mode == "ng" || mode == "7e") {
    drop->ansi = false;
  } else {
    return Fail(why, "DOOR.SYS line 20 is not a graphics mode (GR, NG, 7E or RIP)");
  }
  drop->kind = DropFile::Kind::kDoorSys;
  // COM0: is a local caller; a board on Linux gives the caller on standard
  // input and output either way.
  drop->comm = Lower(port).rfind("com0", 0) == 0 ? DropFile::Comm::kLocal : DropFile::Comm::kSerial;
  return true;
}

}  // namespace

bool ReadDropFile(const std::string& path, DropFile* drop, std::string* why) {
  const size_t slash = path.rfind('/');
  // The format follows the base name alone, lower-cased: "/bbs/node1/DOOR32.SYS" reads as
  // door32.sys.
  const std::string name = Lower(slash == std::string::npos ? path : path.substr(slash + 1));
  const bool door32 = name == "door32.sys";
  if (!door32 && name != "door.sys") {
    return Fail(why, "the drop file must be named door32.sys or DOOR.SYS");
  }
  struct stat st;
  // stat follows symbolic links, so a link to a regular file passes the next check.
  if (stat(path.c_str(), &st) != 0) return Fail(why, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return Fail(why, "the drop file is not a regular file");
  if (static_cast<size_t>(st.st_size) > kLargestDropFile) {
    return Fail(why, "the drop file is too large to be one");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(why, std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  if (text.find('\0') != std::string::npos) return Fail(why, "the drop file holds a NUL byte");
  const std::vector<std::string> lines = Lines(text);
  return door32 ? ReadDoor32(lines, drop, why) : ReadDoorSys(lines, drop, why);
}

bool IsStreamSocket(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  // SO_TYPE turns away datagram and other non-stream sockets.
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return false;
  }
  // getpeername succeeds only when a peer is connected, so a listening or unconnected socket gives
  // false.
  struct sockaddr_storage peer;
  socklen_t peer_length = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

}  // namespace callers
