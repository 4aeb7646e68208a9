#include "makeadvert/write_all.h"

#include <filesystem>
#include <memory>

#include "support/output_file.h"

namespace makeadvert {

namespace fs = std::filesystem;

bool WriteAll(const std::vector<Output>& outputs, std::string* error,
              const std::vector<std::string>& inputs) {
  std::vector<fs::path> made;
  std::error_code ec;
  auto undo = [&]() {
    for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ec);
  };
  for (const Output& o : outputs) {
    std::vector<fs::path> missing;
    for (fs::path p = fs::path(o.path).parent_path(); !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
      missing.push_back(p);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (!fs::create_directory(*it, ec)) {
        *error = "cannot make the folder " + it->string() + ": " + ec.message();
        undo();
        return false;
      }
      made.push_back(*it);
    }
  }
  std::vector<std::unique_ptr<support::OutputFile>> files;
  for (const Output& o : outputs) {
    files.push_back(std::make_unique<support::OutputFile>());
    support::OutputFile& file = *files.back();
    if (!file.Open(o.path, error, inputs) || !file.Write(o.bytes.data(), o.bytes.size())) {
      if (error->empty()) *error = file.Problem();
      files.clear();
      undo();
      return false;
    }
  }
  for (auto& file : files) {
    if (!file->Commit(error)) return false;
  }
  return true;
}

}  // namespace makeadvert
