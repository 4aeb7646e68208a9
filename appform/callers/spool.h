// A spool folder: files that callers leave for the sysop, each under a name
// of its own. A file is never overwritten and never lost to another one of
// the same name: the first gets NAME.EXT, later ones NAME.2.EXT,
// NAME.3.EXT ... NAME.999.EXT, in the order their names were taken.
//
// A name is taken (reserved) while its writer works: a folder ".NAME.EXT.d"
// beside it, locked (flock) by the writer for as long as it holds it, in
// which the file is written (platform/host/replaced_file.h). Delivery links
// the complete file under its name, which fails rather than replace a file
// that appeared there meanwhile (then the next free name is used), and
// removes the reservation. Reserving and delivering hold a lock on the
// spool folder itself, so two writers never pick the same name. A
// reservation whose writer died (unlocked) is removed by the next writer
// that looks at its name.
#pragma once

#include <limits.h>

#include <string>

#include "platform/pc/textfile_posix.h"

namespace callers {

// The highest number a name gets.
constexpr int kSpoolMaxNumber = 999;

// Makes `path` a folder with mode 0700 if it is missing (its parent must
// exist). Returns 0 or the error number; ENOTDIR when it is something else.
int MakeSpoolFolder(const std::string& path);

// The name of number `number`: "STEM.EXT" for 1, "STEM.N.EXT" after; `name`
// is split at its last dot (a name without one gets ".N" at its end).
std::string SpoolName(const std::string& name, int number);

class SpoolEntry {
 public:
  SpoolEntry() = default;
  ~SpoolEntry() { Release(); }
  SpoolEntry(const SpoolEntry&) = delete;
  SpoolEntry& operator=(const SpoolEntry&) = delete;

  // Takes the first free name for `name` in `folder`. Returns 0 or the
  // error number (EEXIST when all 999 are taken).
  int Reserve(const std::string& folder, const std::string& name);
  // The number of the name taken (1 for the name itself).
  int Number() const { return number_; }
  // Where the file is to be written before delivery.
  std::string WorkPath() const { return work_file_; }
  // Links the complete file at WorkPath under the reserved name (or the
  // next free one, which Number then gives) and drops the reservation.
  // Returns 0 or the error number.
  int Deliver();
  // The delivered file's path, or "".
  const std::string& Delivered() const { return delivered_; }
  // Drops the reservation and what was written in it. Async-signal-safe.
  void Release();

 private:
  std::string folder_;
  std::string name_;
  std::string delivered_;
  int number_ = 0;
  int lock_fd_ = -1;
  // Plain arrays, for Release from a signal handler.
  char work_folder_[PATH_MAX] = {};
  char work_file_[PATH_MAX] = {};
};

// The text file service's files in a spool folder: each gets a name of its
// own and none is ever replaced. The name is the program's to choose: a
// '/', '\', ':' or NUL in it, or a '.' at its start, becomes '_', so that
// no caller's application is refused for its name.
class SpoolPlace final : public pc::TextFilePlace {
 public:
  explicit SpoolPlace(std::string folder) : folder_(std::move(folder)) {}
  void FitName(uint8_t* name, uint8_t length) override;
  int Reserve(const std::string& name, const std::string& plain, std::string* path) override;
  int Deliver() override;
  void Release() override { entry_.Release(); }
  // The name (code page 437) that the file being written gets: its
  // numbered form; "" before a creation.
  const std::string& NameUsed() const { return name_used_; }
  // The path of the file last delivered, or "".
  const std::string& Delivered() const { return entry_.Delivered(); }

 private:
  std::string folder_;
  std::string name_;  // code page 437, as asked
  std::string name_used_;
  SpoolEntry entry_;
};

}  // namespace callers
