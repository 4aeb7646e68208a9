// The maker's compiler, given the content to fall back on explicitly: the
// build-time generator of the built-in block (content_gen.cpp) passes the
// asset sources themselves, everything else goes through maker.h, which
// falls back on the built-in content.
#pragma once

#include "content/maker/maker.h"

namespace maker {

// Checks `content`, taking each missing file from `defaults` (whose files
// are not checked again), and on success fills `block`. What was done to
// the pictures goes to `notes`.
bool Compile(const Content& content, const Content& defaults, Bytes* block, Problems* problems,
             Problems* notes = nullptr);

}  // namespace maker
