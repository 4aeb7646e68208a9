// makeadvert's commands (main.cpp reads the command line and runs one):
// each returns the program's exit code, having said what it did or what went
// wrong.
#pragma once

#include <string>
#include <vector>

namespace makeadvert {

int Init(const std::string& dir);
int Check(const std::string& dir);
int Build(const std::string& dir, const std::string& out, std::string exe_path, std::string site);
int Palette(const std::string& dir, const std::string& gpl, const std::string& act);
int Preview(const std::string& dir, std::vector<std::string> args);
// dosbox.cpp
int Dosbox(const std::string& out, const std::vector<std::string>& args);

// Reports "makeadvert: MESSAGE" on standard error; returns support::kExitFault.
int Fault(const std::string& message);

}  // namespace makeadvert
