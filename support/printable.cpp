#include "support/printable.h"

#include <cstdio>

#include "platform/pc/cp437.h"

namespace support {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || c == '\r' || c == '\t') {
      out += c == '\n' ? "\\n" : (c == '\r' ? "\\r" : "\\t");
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      out += escape;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      uint32_t code_point = 0;
      const size_t length = pc::DecodeUtf8(text.data() + i, text.size() - i, &code_point);
      if (length == 0) {
        std::snprintf(escape, sizeof escape, "\\x%02x", c);
        out += escape;
        ++i;
      } else if (code_point < 0xA0) {
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(code_point));
        out += escape;
        i += length;
      } else {
        out.append(text.data() + i, length);
        i += length;
      }
    }
  }
  return out;
}

void Report(const char* program, std::string_view message) {
  std::fprintf(stderr, "%s: %s\n", program, Printable(message).c_str());
}

void ReportLine(std::string_view line) {
  std::fprintf(stderr, "%s\n", Printable(line).c_str());
}

}  // namespace support
