// The kit's command lines, on CLI11: --help and --version print to stdout
// and exit 0; a usage error prints one line, "NAME: reason (see NAME
// --help)", to standard error and exits 2.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "support/version.h"

namespace support {

// The exit codes that mean the same failure in every program and tool.
// A file could not be read or written (then no output file is changed).
inline constexpr int kExitNotWritten = 1;
// The command line is wrong.
inline constexpr int kExitUsage = 2;

// Adds --version to `app`, reporting `name` and the kit's version.
inline void AddVersion(CLI::App& app, const std::string& name) {
  app.set_version_flag("--version", VersionLine(name), "print the version and exit");
}

// Parses the command line into `app`. Returns -1 when the program is to go
// on, otherwise its exit code: 0 after --help or --version, kExitUsage after
// a usage error.
inline int ParseCommandLine(CLI::App& app, int argc, char** argv, const std::string& name) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", name.c_str(), e.what(), name.c_str());
    return kExitUsage;
  }
  return -1;
}

}  // namespace support
