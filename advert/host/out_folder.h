// The folder a run writes its files into (--out, --record): made if it is
// missing (its parent must exist), and removed again, if this run made it,
// when the run fails or a terminating signal ends it, so that a failed run
// leaves nothing behind.
#pragma once

#include <string>

#include "support/output_file.h"

class OutFolder {
 public:
  OutFolder() = default;
  ~OutFolder();  // removes the folder this run made, unless kept
  OutFolder(const OutFolder&) = delete;
  OutFolder& operator=(const OutFolder&) = delete;

  // Returns false with a one-line message naming the folder and the reason.
  bool Make(const std::string& path, std::string* error);
  // The run succeeded: the folder stays.
  void Keep() {
    made_.clear();
    on_signal_.Forget();
  }

 private:
  std::string made_;  // the folder this run made
  host::FolderOnSignal on_signal_;
};

// Writes out what `out` still holds in its buffer, so that a full disk shows
// before any of a run's files is put in place. Returns false with the
// output's one-line message.
bool WrittenOut(support::OutputFile* out, std::string* error);
