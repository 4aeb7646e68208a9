// What every output of the kit shares while it is written: the descriptors
// it holds, the temporary name it is made under beside its target, the mark
// and the lock that tell the kit's leftovers from a user's files and from a
// living run's, and the removal of a run's temporary files and folders when
// a terminating signal ends it.
//
// The temporary name of NAME is ".NAME.trb-kit-temporary.XXXXXX" (six
// random letters or digits; NAME shortened so that the whole fits the
// folder's longest name), for a file (replaced_file.h) and for a folder
// (output_folder.h) alike. The mark is the extended attribute
// "user.trb-kit.temporary", set from the creation until the temporary
// becomes the target; a file system without extended attributes keeps no
// mark, and then nothing of it is ever taken for a leftover. A writer holds
// an exclusive lock (flock) on its temporary file, a folder's writer on the
// folder's parent: a lock that can be taken belongs to no living run.
#pragma once

#include <dirent.h>
#include <signal.h>

#include <cstddef>
#include <string>

namespace support {

// An open file descriptor, closed when its owner goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();
  // Closes the descriptor held (async-signal-safe) and holds `fd`.
  void Reset(int fd = -1);
  // Closes it now: 0 or the error number of the close.
  int Close();

 private:
  int fd_ = -1;
};

// The entries of an open folder, closed when the listing goes.
class FolderListing {
 public:
  explicit FolderListing(const std::string& path) : dir_(opendir(path.c_str())) {}
  ~FolderListing();
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;

  bool valid() const { return dir_ != nullptr; }
  // The next entry's name ("." and ".." included), or nullptr at the end.
  const char* Next();
  // The folder's own descriptor, for the *at calls.
  int fd() const { return dirfd(dir_); }

 private:
  DIR* dir_;
};

// ---- Names, mark and lock ---------------------------------------------------

// The temporary name for `name` in a folder whose names may be `name_max`
// bytes long, with the six random characters given as "XXXXXX".
std::string TemporaryPattern(const std::string& name, size_t name_max);
// True when `name` is `pattern` with letters or digits for its "XXXXXX".
bool MatchesTemporaryPattern(const char* name, const std::string& pattern);
// True when `name` is the temporary name of some file.
bool HasTemporaryTag(const std::string& name);
// Random letters or digits for the "XXXXXX" at the end of `path`.
void RandomSuffix(std::string& path);
// The name of `folder`'s longest entry, as the file system allows.
size_t LongestName(int folder_fd);

// Marks an open file or folder as a temporary one of the kit (false where
// the file system keeps no extended attributes); tells whether it is one;
// takes the mark off.
bool MarkTemporary(int fd);
bool IsMarkedTemporary(int fd);
void UnmarkTemporary(int fd);
void UnmarkTemporary(const std::string& path);
// Marks or unmarks the folder `name` in the folder `parent_fd`.
void MarkFolderAt(int parent_fd, const std::string& name, bool temporary);

// Takes the writer's lock on `fd` without waiting: false while another
// living run holds it.
bool TryLock(int fd);

// ---- Removal on terminating signals -----------------------------------------

// Removes every temporary file and every folder registered for removal of
// this process. Async-signal-safe: for programs with their own handlers of
// terminating signals.
void RemoveTemporaries();

// A file or a folder (made by this run) removed, a folder only if empty,
// when SIGINT, SIGTERM or SIGHUP ends the run; where the program has no
// handler of its own, the kit's removes it before the signal ends the
// process. Forget undoes the registration.
class OnSignal {
 public:
  enum class Kind { kFile, kFolder };
  OnSignal() = default;
  ~OnSignal() { Forget(); }
  OnSignal(const OnSignal&) = delete;
  OnSignal& operator=(const OnSignal&) = delete;

  // False when the path is too long to be kept (it is then not removed).
  bool Register(const std::string& path, Kind kind);
  void Forget();  // async-signal-safe
  bool registered() const { return entry_ != nullptr; }
  // The path registered, or "".
  const char* path() const;

 private:
  void* entry_ = nullptr;
};

// The signals that remove the registered files: held back
// (host::SignalsHeld) while a temporary file is made and registered, so that
// a signal never meets a file it does not know of.
inline constexpr int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace support
