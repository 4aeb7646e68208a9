#include "appform/callers/charset_probe.h"

namespace callers {

const char kCharsetProbe[] = "\r\xE2\x94\x80\x1b[6n";
const char kCharsetProbeErase[] = "\r\x1b[K";
const char kCharsetQuestion[] =
    "\r\nDo you see a box here: \xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90 ? Press Y or N: ";

char CharsetAnswer(char key) {
  if (key == 'y' || key == 'Y') return 'y';
  if (key == 'n' || key == 'N') return 'n';
  return 0;
}

namespace {

// Reads decimal digits at `at` (at most 4); -1 when there are none.
int Number(const std::string& text, size_t& at) {
  int value = 0;
  size_t digits = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 4) {
    value = value * 10 + (text[at] - '0');
    ++at;
    ++digits;
  }
  return digits == 0 ? -1 : value;
}

}  // namespace

bool TakeCursorReport(std::string& input, int* column) {
  for (size_t start = input.find("\x1b["); start != std::string::npos;
       start = input.find("\x1b[", start + 1)) {
    size_t at = start + 2;
    if (Number(input, at) < 0 || at >= input.size() || input[at] != ';') continue;
    ++at;
    const int col = Number(input, at);
    if (col < 0 || at >= input.size() || input[at] != 'R') continue;
    input.erase(start, at + 1 - start);
    *column = col;
    return true;
  }
  return false;
}

bool ShowsUtf8(int column) {
  return column == 2;
}

}  // namespace callers
