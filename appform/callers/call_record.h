// The record of a call that left an application: one JSON object a line in
// the spool's calls.jsonl, one line per application, and the same facts as
// environment variables for the sysop's --notify command.
//
// The line's fields, in this order (null when the call did not tell):
//   "file"            the application's name in the spool ("XX-TRB.APP")
//   "saved"           when it was saved, UTC ("2026-12-13T23:10:05Z")
//   "medium"          "telnet" or "door"
//   "node"            the board's node number (a door's drop file)
//   "handle"          the caller's handle on the board (door32.sys; DOOR.SYS
//                     line 36 where the board writes it)
//   "real_name"       the caller's real name (door32.sys; DOOR.SYS line 10)
//   "peer_address"    the caller's internet address (telnet, a socket door)
//   "peer_port"       and port
//   "terminal_type"   the client's telnet terminal type
//   "columns", "rows" the client's window (telnet)
//   "charset"         what the caller was shown: "cp437" or "utf8"
//   "seconds_on_line" from the connection to the saving
// Every string is escaped to plain ASCII: '"', '\' and control characters
// by JSON's escapes, every character beyond ASCII as \uXXXX. Text from the
// board is taken as UTF-8 where it is valid, otherwise as code page 437.
//
// The environment variables: APPFORM_FILE (the file's path), then
// APPFORM_SAVED, APPFORM_MEDIUM, APPFORM_NODE, APPFORM_HANDLE,
// APPFORM_REAL_NAME, APPFORM_PEER_ADDRESS, APPFORM_PEER_PORT,
// APPFORM_TERMINAL_TYPE, APPFORM_COLUMNS, APPFORM_ROWS, APPFORM_CHARSET,
// APPFORM_SECONDS_ON_LINE as in the line (UTF-8, control characters shown
// as \xNN), each left out when the call did not tell.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace callers {

// The file beside the applications.
constexpr const char* kCallRecordFile = "calls.jsonl";

struct CallRecord {
  std::string file;
  time_t saved = 0;
  std::string medium;
  int node = -1;  // -1: not known
  std::string handle;
  std::string real_name;
  std::string peer_address;
  int peer_port = -1;  // -1: not known
  std::string terminal_type;
  int columns = 0;  // 0: not known
  int rows = 0;
  std::string charset;
  int64_t seconds_on_line = -1;
};

// The record as one line of JSON, with its line end.
std::string CallRecordLine(const CallRecord& record);

// The record as "NAME=value" environment entries; `path` is the file's.
std::vector<std::string> CallRecordEnvironment(const CallRecord& record, const std::string& path);

// A name from the board (a drop file's handle or real name, UTF-8 or code
// page 437) as code page 437 for a form's field, for a form that offers the
// board's names as first answers: a character the page lacks becomes '?',
// control characters are dropped.
std::string Cp437Name(const std::string& board_text);

// Appends `line` to the spool folder's calls.jsonl (made with mode 0600)
// in one write, under the file's lock, and flushes it to the disk. Returns
// 0 or the error number; a calls.jsonl that is not a plain file is refused
// at once (a link: ELOOP; a pipe is never waited on).
int AppendCallRecord(const std::string& spool, const std::string& line);

}  // namespace callers
