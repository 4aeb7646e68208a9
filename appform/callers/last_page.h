// The last page as a caller sees it: the sysop's address in place of the
// built-in one, and the name the spool gave the application where it
// differs from the one the form wrote.
#pragma once

#include <cstdint>
#include <string>

#include "appform/screens/screens.h"

namespace callers {

// Changes the text screen `text` (80x25 cells, character then attribute)
// once it shows the last page's send line: `address` (kSubmissionAddressLength
// characters of code page 437; null: the built-in one stays) over the
// address, and `name_used` (code page 437) over the file name, the rest of
// the line moved right to make room.
void AdjustLastPage(uint8_t* text, const uint8_t* address, const std::string& name_used);

}  // namespace callers
