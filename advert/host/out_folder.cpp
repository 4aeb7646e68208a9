/*
 * Creates a run's output folder when it is missing and records it, so the destructor removes it
 * and a signal registration covers it until Keep clears both; WrittenOut flushes an output so that
 * write errors show early.
 */
#include "advert/host/out_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

OutFolder::~OutFolder() {
  if (!made_.empty()) ::rmdir(made_.c_str());  // fails, harmlessly, once it holds a file
}

bool OutFolder::Make(const std::string& path, std::string* error) {
  struct stat st;
  // An existing directory is used but not recorded, so this run never removes it.
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = "cannot use " + path + " as a folder: " + std::strerror(ENOTDIR);
    return false;
  }
  if (::mkdir(path.c_str(), 0777) != 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  made_ = path;
  on_signal_.Register(path);
  return true;
}

bool WrittenOut(support::OutputFile* out, std::string* error) {
  out->Size();  // writes the buffer out to learn the size
  if (!out->Failed()) return true;
  *error = out->Problem();
  return false;
}
