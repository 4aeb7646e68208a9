// The kit's command lines, on CLI11: --help and --version print to stdout
// and exit 0; a usage error prints one line, "NAME: reason (see NAME
// --help)", to standard error and exits 2. An empty value ("--out ''") is
// a usage error too. The build's tools and makeadvert exit 1 on a fault in
// an input or an output (kExitFault) and list their exit codes in --help.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <vector>

#include "support/printable.h"
#include "support/version.h"

namespace support {

// The exit codes that mean the same failure in every program and tool.
// A file could not be read or written (then no output file is changed).
inline constexpr int kExitNotWritten = 1;
// The command line is wrong.
inline constexpr int kExitUsage = 2;
// A tool's or makeadvert's input is faulty, or a file could not be read or
// written.
inline constexpr int kExitFault = kExitNotWritten;

inline constexpr char kFaultExitCodes[] =
    "Exit codes: 0 done, 1 an input is faulty or a file could not be read or\n"
    "written (then that output file is unchanged), 2 usage error.";

// Adds --version to `app`, reporting `name` and the kit's version.
inline void AddVersion(CLI::App& app, const std::string& name) {
  app.set_version_flag("--version", VersionLine(name), "print the version and exit");
}

// AddVersion, and the exit codes of a program that exits kExitFault listed
// at the end of --help.
inline void AddVersionAndFaultCodes(CLI::App& app, const std::string& name) {
  AddVersion(app, name);
  app.footer(kFaultExitCodes);
}

// Prints a usage error, "NAME: message (see NAME --help)", as one printable
// line; returns kExitUsage.
inline int UsageError(const std::string& name, const std::string& message) {
  Report(name.c_str(), message + " (see " + name + " --help)");
  return kExitUsage;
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
    return UsageError(name, e.what());
  }
  // An empty value names no file, folder or number, in the program's own
  // options and in those of its commands.
  std::vector<const CLI::App*> apps = {&app};
  for (size_t i = 0; i < apps.size(); ++i) {
    for (const CLI::Option* option : apps[i]->get_options()) {
      if (option->get_type_size() == 0) continue;  // a flag
      for (const std::string& value : option->results()) {
        if (value.empty()) return UsageError(name, option->get_name() + ": an empty value");
      }
    }
    for (const CLI::App* command : apps[i]->get_subcommands()) apps.push_back(command);
  }
  return -1;
}

}  // namespace support
