// The limits a sysop sets on callers: calls and saved applications per
// caller address in the last hour, and the applications a spool holds.
//
// The counts of each address live in the spool folder's ".callers", one
// line per event ("SECONDS c|a ADDRESS", the time since the epoch), kept
// for an hour and at most kCallerLogLines lines, read and rewritten under
// the file's lock by every call. A caller whose address is not known (a
// door on standard input and output, a pipe) is only held to the spool's
// limit.
#pragma once

#include <ctime>
#include <string>

namespace callers {

// The file's name in the spool, and its size bound: the oldest lines go
// first.
constexpr const char* kCallerLogFile = ".callers";
constexpr int kCallerLogLines = 4096;
constexpr int kRateWindowSeconds = 3600;

struct CallerLimits {
  int calls_per_hour = 30;        // calls from one address; 0: no limit
  int applications_per_hour = 5;  // applications saved from one address
  int spool_applications = 1000;  // files in the spool
};

// The internet address and port of the peer on `fd`; false when it is not
// an internet socket.
bool PeerAddress(int fd, std::string* address, int* port);

enum class Refusal { kNone, kCalls, kApplications, kSpoolFull };

// Counts this call against the address's limits (recording it) and checks
// the spool's. kNone when the caller is served; otherwise `why` says which
// limit, for the log. A caller log that cannot be read or written does not
// refuse a caller.
Refusal AdmitCall(const std::string& spool, const std::string& address, const CallerLimits& limits,
                  time_t now, std::string* why);

// Records a saved application of `address` (nothing when it is "").
void RecordApplication(const std::string& spool, const std::string& address, time_t now);

// The line a refused caller sees.
std::string RefusalLine(Refusal refusal);

// The applications in the spool: its entries, but for the hidden ones and
// the call record.
int SpoolApplications(const std::string& spool);

}  // namespace callers
