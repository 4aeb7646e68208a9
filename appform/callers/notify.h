// The sysop's notify step: a command run for each application saved.
#pragma once

#include <string>

namespace callers {

// Runs `command` with `path` as its only argument and waits for it: no
// shell, nothing of the caller's on its command line; its output goes to
// standard error, never to the caller. Nothing runs when either is empty.
void Notify(const std::string& command, const std::string& path);

}  // namespace callers
