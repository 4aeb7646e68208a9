#include "appform/callers/call_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/pc/cp437.h"
#include "support/printable.h"

namespace callers {
namespace {

// Whether `text` is all valid UTF-8 (pc::DecodeUtf8 refuses overlong forms
// and surrogates).
bool ValidUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    uint32_t code_point = 0;
    const size_t n = pc::DecodeUtf8(text.data() + at, text.size() - at, &code_point);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

// Text from the board or the client as UTF-8: as it is when it is valid
// UTF-8, otherwise read as code page 437 (what DOS boards write).
std::string AsUtf8(const std::string& text) {
  if (ValidUtf8(text)) return text;
  std::string out;
  for (char c : text) out += pc::Cp437ToUtf8(static_cast<uint8_t>(c));
  return out;
}

void AppendEscape(std::string& out, uint32_t unit) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(unit));
  out += hex;
}

// A JSON string of plain ASCII.
std::string JsonString(const std::string& text) {
  const std::string utf8 = AsUtf8(text);
  std::string out = "\"";
  for (size_t at = 0; at < utf8.size();) {
    uint32_t c = 0;
    at += pc::DecodeUtf8(utf8.data() + at, utf8.size() - at, &c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c > 0xffff) {
      AppendEscape(out, 0xd800 + ((c - 0x10000) >> 10));
      AppendEscape(out, 0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      AppendEscape(out, c);
    }
  }
  return out + "\"";
}

std::string UtcTime(time_t when) {
  struct tm utc {};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The fields in their order, each as its JSON value ("" for null) and its
// environment value.
struct Field {
  const char* name;
  std::string json;
  std::string text;
};

std::vector<Field> Fields(const CallRecord& r) {
  auto text = [](const std::string& value) {
    return Field{nullptr, value.empty() ? "" : JsonString(value),
                 value.empty() ? "" : support::Printable(AsUtf8(value))};
  };
  auto number = [](int64_t value, bool known) {
    const std::string digits = known ? std::to_string(value) : "";
    return Field{nullptr, digits, digits};
  };
  std::vector<Field> fields = {
      text(r.file),
      text(UtcTime(r.saved)),
      text(r.medium),
      number(r.node, r.node >= 0),
      text(r.handle),
      text(r.real_name),
      text(r.peer_address),
      number(r.peer_port, r.peer_port >= 0),
      text(r.terminal_type),
      number(r.columns, r.columns > 0),
      number(r.rows, r.rows > 0),
      text(r.charset),
      number(r.seconds_on_line, r.seconds_on_line >= 0),
  };
  static const char* const kNames[] = {
      "file",      "saved",         "medium",  "node", "handle",  "real_name",      "peer_address",
      "peer_port", "terminal_type", "columns", "rows", "charset", "seconds_on_line"};
  for (size_t i = 0; i < fields.size(); ++i) fields[i].name = kNames[i];
  return fields;
}

}  // namespace

std::string CallRecordLine(const CallRecord& record) {
  std::string line = "{";
  for (const Field& field : Fields(record)) {
    if (line.size() > 1) line += ",";
    line += "\"" + std::string(field.name) + "\":" + (field.json.empty() ? "null" : field.json);
  }
  return line + "}\n";
}

std::vector<std::string> CallRecordEnvironment(const CallRecord& record, const std::string& path) {
  std::vector<std::string> environment = {"APPFORM_FILE=" + support::Printable(path)};
  for (const Field& field : Fields(record)) {
    if (field.text.empty() || std::string(field.name) == "file") continue;
    std::string name = "APPFORM_";
    for (const char* c = field.name; *c != '\0'; ++c) {
      name += static_cast<char>(*c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
    }
    environment.push_back(name + "=" + field.text);
  }
  return environment;
}

std::string Cp437Name(const std::string& board_text) {
  if (!ValidUtf8(board_text)) {
    std::string out;
    for (char c : board_text) {
      if (static_cast<uint8_t>(c) >= 0x20 && c != 0x7f) out += c;
    }
    return out;
  }
  std::string out;
  for (size_t at = 0; at < board_text.size();) {
    uint32_t c = 0;
    at += pc::DecodeUtf8(board_text.data() + at, board_text.size() - at, &c);
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) continue;
    const int code = c < 0x80 ? static_cast<int>(c) : pc::Cp437FromUnicode(c);
    out += static_cast<char>(code < 0 ? '?' : code);
  }
  return out;
}

int AppendCallRecord(const std::string& spool, const std::string& line) {
  const std::string path = spool + "/" + kCallRecordFile;
  // Never through a link, and never waiting on a pipe put in its place.
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return errno;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat st {};
  if (fstat(fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return errno;
  }
  // One write: a reader never sees half a line, or two lines mixed.
  for (size_t done = 0; done < line.size();) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return fsync(fd) == 0 ? 0 : errno;
}

}  // namespace callers
