#include "support/printable.h"

#include <cstdio>

#include "platform/pc/cp437.h"

namespace support {
namespace {

// The invisible format characters (Unicode's category Cf: bidirectional
// overrides and isolates, zero-width spaces and joiners, the byte order
// mark, tags) and the line and paragraph separators (Zl, Zp), as of
// Unicode 15.1. A terminal shows none of them, yet they reorder or break
// what it shows around them.
struct Range {
  uint32_t first, last;
};
constexpr Range kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool IsFormatCharacter(uint32_t code_point) {
  for (const Range& range : kFormatCharacters) {
    if (code_point >= range.first && code_point <= range.last) return true;
  }
  return false;
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[12];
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
      } else if (code_point < 0xA0 || IsFormatCharacter(code_point)) {
        std::snprintf(escape, sizeof escape, code_point > 0xFFFF ? "\\U%08x" : "\\u%04x",
                      static_cast<unsigned>(code_point));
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
