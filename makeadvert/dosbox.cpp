// makeadvert dosbox: a built advert run in DOSBox.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "makeadvert/commands.h"
#include "support/kit_files.h"

namespace makeadvert {
namespace {

namespace fs = std::filesystem;

// The first folder of PATH that holds `program`, or "".
std::string InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  for (size_t start = 0; start <= folders.size();) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string file =
        (end > start ? folders.substr(start, end - start) : ".") + "/" + program;
    if (access(file.c_str(), X_OK) == 0) return file;
    start = end + 1;
  }
  return "";
}

}  // namespace

// OUT/ADVERT.EXE in DOSBox with the configuration of the kit's own DOS
// programs (dosbox.sh: an OPL2, the CPU speed of one frame per retrace, 4:3);
// `args` go to DOSBox.
int Dosbox(const std::string& out, const std::vector<std::string>& args) {
  std::error_code ec;
  if (!fs::is_regular_file(out + "/ADVERT.EXE", ec)) {
    return Fault("no ADVERT.EXE in " + out + "; makeadvert build DIR --out " + out + " makes it");
  }
  const std::string script = support::KitFile("dos/dosbox.sh", "dos/dosbox.sh");
  if (script.empty()) return Fault("dosbox.sh is not installed next to makeadvert");
  if (InPath("dosbox").empty()) return Fault("DOSBox is not installed (Debian package dosbox)");
  std::vector<std::string> command = {"bash", script, out, "ADVERT"};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::fflush(stdout);
  execvp("bash", argv.data());
  return Fault(std::string("cannot run bash: ") + std::strerror(errno));
}

}  // namespace makeadvert
