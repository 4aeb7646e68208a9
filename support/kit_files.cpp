/*
 * Finds the kit's files from the running program's folder, trying the installed layout before the
 * build layout.
 */
#include "support/kit_files.h"

#include <filesystem>
#include <system_error>

namespace support {

namespace fs = std::filesystem;

std::string ProgramFolder() {
  std::error_code ec;
  // If the link cannot be read, the result is the current folder.
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

std::string FirstExisting(const std::vector<std::string>& candidates) {
  std::error_code ec;
  for (const std::string& c : candidates) {
    // Empty candidates are skipped, and a path whose existence cannot be checked counts as
    // missing.
    if (!c.empty() && fs::exists(c, ec)) return c;
  }
  return "";
}

std::string KitFile(const std::string& installed, const std::string& built) {
  const std::string up = ProgramFolder() + "/../";
  return FirstExisting({up + KIT_SHARE_DIR "/" + installed, up + built});
}

}  // namespace support
