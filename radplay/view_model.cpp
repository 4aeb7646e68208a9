/*
 * Maps a terminal key to a listener command; every key not listed here gives kNone.
 */
#include "radplay/view_model.h"

#include "platform/term/keys.h"

namespace radplay {

Command CommandForKey(const pc::Key& key) {
  // An ascii of 0 marks a key without a character, so it is told apart by its scan code alone.
  if (key.ascii == 0) {
    if (key.scan == term::scan::kLeft) return Command::kPreviousOrder;
    if (key.scan == term::scan::kRight) return Command::kNextOrder;
    return Command::kNone;
  }
  switch (key.ascii) {
    case ' ':
      return Command::kPause;
    case '+':
    case '=':
      return Command::kLouder;
    case '-':
    case '_':
      return Command::kQuieter;
    case 'l':
    case 'L':
      return Command::kLoop;
    case 'q':
    case 'Q':
    case 0x1B:  // Esc
      return Command::kQuit;
    default:
      return Command::kNone;
  }
}

}  // namespace radplay
