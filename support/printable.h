// Text from outside (file names, arguments) made safe to print: control
// bytes could otherwise retitle the terminal, move its cursor, colour it or
// break a one-line message in two.
#pragma once

#include <string>
#include <string_view>

namespace support {

// `text` with every control character escaped: C0 controls and DEL as
// `\xNN` (`\n`, `\r`, `\t` by their letters), the C1 controls U+0080..U+009F
// as `\u00NN`, the invisible format characters (bidirectional overrides
// such as U+202E, zero-width spaces, U+FEFF) and the line and paragraph
// separators U+2028, U+2029 as `\uNNNN` (`\UNNNNNNNN` beyond U+FFFF), and
// bytes that are not UTF-8 as `\xNN`. Everything else, other languages'
// letters included, stays as it is.
std::string Printable(std::string_view text);

// Prints "program: message" as one line on standard error, the message
// made printable.
void Report(const char* program, std::string_view message);
// Prints `line`, made printable, as one line on standard error (for
// "FILE:LINE: what" diagnostics).
void ReportLine(std::string_view line);

}  // namespace support
