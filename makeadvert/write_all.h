// Writing files all or none: init's content files and palette's file.
#pragma once

#include <string>
#include <vector>

#include "content/maker/maker.h"

namespace makeadvert {

// A file to write.
struct Output {
  std::string path;
  maker::Bytes bytes;
};

// Makes the folders, writes every file into its output and replaces the
// targets only once all are complete. Folders it made are removed again
// when nothing could be written. No output replaces one of `inputs`.
bool WriteAll(const std::vector<Output>& outputs, std::string* error,
              const std::vector<std::string>& inputs = {});

}  // namespace makeadvert
