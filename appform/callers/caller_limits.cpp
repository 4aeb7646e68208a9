#include "appform/callers/caller_limits.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "appform/callers/call_record.h"

namespace callers {
namespace {

// The caller log, open and locked for the life of the object.
class CallerLog {
 public:
  explicit CallerLog(const std::string& spool) {
    const std::string path = spool + "/" + kCallerLogFile;
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat st {};
    if (fd_ >= 0 && (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) Close();
    while (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) Close();
    }
  }
  ~CallerLog() { Close(); }
  CallerLog(const CallerLog&) = delete;
  CallerLog& operator=(const CallerLog&) = delete;
  bool Open() const { return fd_ >= 0; }

  // The lines of the last hour; a line that does not parse is dropped.
  std::deque<std::string> Recent(time_t now) {
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = pread(fd_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
      text.append(buffer, static_cast<size_t>(n));
    }
    std::deque<std::string> lines;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      char* rest = nullptr;
      const long long when = std::strtoll(line.c_str(), &rest, 10);
      if (rest == line.c_str() || when > now || now - when >= kRateWindowSeconds) continue;
      lines.push_back(line);
    }
    return lines;
  }

  void Rewrite(std::deque<std::string>& lines) {
    while (lines.size() > kCallerLogLines) lines.pop_front();
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    if (ftruncate(fd_, 0) != 0) return;
    [[maybe_unused]] ssize_t ignored = pwrite(fd_, text.data(), text.size(), 0);
  }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

std::string Line(time_t now, char kind, const std::string& address) {
  return std::to_string(static_cast<long long>(now)) + " " + kind + " " + address;
}

int Count(const std::deque<std::string>& lines, char kind, const std::string& address) {
  const std::string tail = std::string(" ") + kind + " " + address;
  int count = 0;
  for (const std::string& line : lines) {
    const size_t at = line.find(' ');
    if (at != std::string::npos && line.compare(at, std::string::npos, tail) == 0) ++count;
  }
  return count;
}

}  // namespace

bool PeerAddress(int fd, std::string* address, int* port) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return false;
  char text[INET6_ADDRSTRLEN] = {};
  if (peer.ss_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(&peer);
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *port = ntohs(in->sin_port);
  } else if (peer.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&peer);
    // An IPv4 caller on an IPv6 socket is counted by its IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      inet_ntop(AF_INET, &in6->sin6_addr.s6_addr[12], text, sizeof text);
    } else {
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    *port = ntohs(in6->sin6_port);
  } else {
    return false;
  }
  *address = text;
  return true;
}

Refusal AdmitCall(const std::string& spool, const std::string& address, const CallerLimits& limits,
                  time_t now, std::string* why) {
  if (limits.spool_applications > 0) {
    const int held = SpoolApplications(spool);
    if (held >= limits.spool_applications) {
      *why = "the spool holds " + std::to_string(held) + " applications (limit " +
             std::to_string(limits.spool_applications) + ")";
      return Refusal::kSpoolFull;
    }
  }
  if (address.empty()) return Refusal::kNone;
  CallerLog log(spool);
  if (!log.Open()) return Refusal::kNone;
  std::deque<std::string> lines = log.Recent(now);
  const int calls = Count(lines, 'c', address);
  const int applications = Count(lines, 'a', address);
  // A refused call is counted too: calling on does not wear the limit out.
  lines.push_back(Line(now, 'c', address));
  log.Rewrite(lines);
  if (limits.calls_per_hour > 0 && calls >= limits.calls_per_hour) {
    *why = address + ": " + std::to_string(calls + 1) + " calls in the last hour (limit " +
           std::to_string(limits.calls_per_hour) + ")";
    return Refusal::kCalls;
  }
  if (limits.applications_per_hour > 0 && applications >= limits.applications_per_hour) {
    *why = address + ": " + std::to_string(applications) +
           " applications in the last hour (limit " + std::to_string(limits.applications_per_hour) +
           ")";
    return Refusal::kApplications;
  }
  return Refusal::kNone;
}

void RecordApplication(const std::string& spool, const std::string& address, time_t now) {
  if (address.empty()) return;
  CallerLog log(spool);
  if (!log.Open()) return;
  std::deque<std::string> lines = log.Recent(now);
  lines.push_back(Line(now, 'a', address));
  log.Rewrite(lines);
}

std::string RefusalLine(Refusal refusal) {
  switch (refusal) {
    case Refusal::kCalls:
      return "Sorry, there have been too many calls from your address; please try again in an "
             "hour.";
    case Refusal::kApplications:
      return "Sorry, your address has sent as many applications as the board takes in an hour; "
             "please try again later.";
    case Refusal::kSpoolFull:
      return "Sorry, the board cannot take more applications now; please try again later.";
    case Refusal::kNone:
      break;
  }
  return "";
}

int SpoolApplications(const std::string& spool) {
  DIR* folder = opendir(spool.c_str());
  if (folder == nullptr) return 0;
  int count = 0;
  while (const dirent* entry = readdir(folder)) {
    const std::string name = entry->d_name;
    if (name[0] != '.' && name != kCallRecordFile) ++count;
  }
  closedir(folder);
  return count;
}

}  // namespace callers
