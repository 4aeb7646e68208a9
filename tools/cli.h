// The asset tools' command lines (support/cli.h): --help and --version print
// to stdout and exit 0; a usage error prints one line to stderr and exits 2;
// a fault in the input or the output exits 1.
#pragma once

#include <string>

#include "support/cli.h"

namespace tools {

inline constexpr int kExitFault = support::kExitNotWritten;
inline constexpr int kExitUsage = support::kExitUsage;

inline constexpr char kExitCodes[] =
    "Exit codes: 0 done, 1 an input is faulty or a file could not be read or\n"
    "written (then that output file is unchanged), 2 usage error.";

// Adds --version to `app`, reporting `name` and the kit's version, and lists
// the exit codes at the end of --help.
inline void AddVersion(CLI::App& app, const std::string& name) {
  support::AddVersion(app, name);
  app.footer(kExitCodes);
}

}  // namespace tools
