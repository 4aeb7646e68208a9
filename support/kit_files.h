// Where a program finds the kit's other files (ADVERT.EXE, the DOS
// programs, the web site): from its own folder, in the installed kit
// (../share/trb-kit) or in the build folder.
#pragma once

#include <string>
#include <vector>

namespace support {

// The folder of the running program, or "." when it cannot be told.
std::string ProgramFolder();
// The first of `candidates` that exists, or "".
std::string FirstExisting(const std::vector<std::string>& candidates);
// One of the kit's files or folders: `installed` in the installed kit's
// data folder, else `built` in the build folder (both the program's
// folder's parent); "" when neither exists.
std::string KitFile(const std::string& installed, const std::string& built);

}  // namespace support
