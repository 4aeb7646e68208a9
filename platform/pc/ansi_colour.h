// Text attributes as ANSI's SGR colour codes, for every writer of ANSI
// text: the terminal's renderer in 16 colours, the window's text left on
// the terminal, and ANSI art files. Blink is bit 7, the bright foregrounds
// are 8..15, the background one of 8 (platform/pc/colour.h has the order).
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc/colour.h"

namespace pc {

// How a bright foreground is written: bold (1), as ANSI.SYS and BBS
// clients show it, or aixterm's 90..97, as today's terminals do.
enum class AnsiBright { kBold, kAixterm };

// The SGR sequence that sets the colours of `attribute` from a reset pen,
// "\x1b[0;1;37;44m" (kBold) or "\x1b[0;97;44m" (kAixterm); blink is left
// out.
inline std::string AnsiSgr(uint8_t attribute, AnsiBright bright) {
  const uint8_t fg = attribute & 0x0F;
  const uint8_t bg = (attribute >> 4) & 0x07;
  std::string out = "\x1b[0;";
  if (bright == AnsiBright::kBold) {
    if (fg >= 8) out += "1;";
    out += std::to_string(30 + kAnsiColourOfText[fg & 7]);
  } else {
    out += std::to_string((fg >= 8 ? 90 : 30) + kAnsiColourOfText[fg & 7]);
  }
  out += ";" + std::to_string(40 + kAnsiColourOfText[bg]) + "m";
  return out;
}

// The fewest SGR parameters that take a pen from `now` to `next` (bold
// for the bright foregrounds, 5 for blink; a reset, to light grey on
// black, where bold or blink must go off); "" when nothing changes.
inline std::string AnsiSgrChange(uint8_t now, uint8_t next) {
  constexpr uint8_t kResetAttribute = 0x07;
  std::string params;
  auto add = [&](int n) {
    if (!params.empty()) params += ';';
    params += std::to_string(n);
  };
  if (((now & 0x08) && !(next & 0x08)) || ((now & 0x80) && !(next & 0x80))) {
    add(0);
    now = kResetAttribute;
  }
  if ((next & 0x08) && !(now & 0x08)) add(1);
  if ((next & 0x80) && !(now & 0x80)) add(5);
  if ((next & 0x07) != (now & 0x07)) add(30 + kAnsiColourOfText[next & 0x07]);
  if ((next & 0x70) != (now & 0x70)) add(40 + kAnsiColourOfText[(next >> 4) & 0x07]);
  return params.empty() ? "" : "\x1b[" + params + "m";
}

}  // namespace pc
