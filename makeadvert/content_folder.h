// Reading a content folder: only its content files, each a plain file in
// the folder, each within its size limit.
#pragma once

#include <string>

#include "content/maker/maker.h"

namespace makeadvert {

// Reads the file at `path` whole; false with the reason in `error`.
bool ReadFile(const std::string& path, maker::Bytes* out, std::string* error);

// The content files the folder holds; every file refused goes to `problems`.
// False with `error` when `dir` is not a folder.
bool ReadFolder(const std::string& dir, maker::Content* content, maker::Problems* problems,
                std::string* error);

// Checks and builds a folder's block; prints every problem, and the notes on
// what was done to the pictures. False with the exit code when the folder
// does not build.
bool BuildFolder(const std::string& dir, maker::Bytes* block, int* exit_code);

}  // namespace makeadvert
