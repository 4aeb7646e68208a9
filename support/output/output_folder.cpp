#include "support/output/output_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/output/output_file.h"

namespace support {
namespace {

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? std::string() : name.substr(0, slash);
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  for (const std::string& entry : list) {
    if (entry == item) return true;
  }
  return false;
}

// The subfolders (relative paths) that the files `names` lie in, parents
// before their children.
std::vector<std::string> Subfolders(const std::vector<std::string>& names) {
  std::vector<std::string> folders;
  for (const std::string& name : names) {
    std::vector<std::string> chain;
    for (std::string f = FolderOf(name); !f.empty(); f = FolderOf(f)) chain.push_back(f);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!Contains(folders, *it)) folders.push_back(*it);
    }
  }
  return folders;
}

void SyncFolder(const std::string& path) {
  const Descriptor fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid())
    fsync(fd.get());  // some file systems cannot sync a folder: it still holds its files
}

// The first entry of `folder` (relative to the earlier folder as `prefix`)
// that is not a file of the set or one of its subfolders, or "".
std::string ForeignEntry(const std::string& folder, const std::string& prefix,
                         const std::vector<std::string>& names,
                         const std::vector<std::string>& subfolders, std::string* kind) {
  FolderListing listing(folder);
  if (!listing.valid()) {
    *kind = "cannot be read";
    return prefix.empty() ? "." : prefix;
  }
  while (const char* entry = listing.Next()) {
    const std::string name = entry;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    std::string found;
    if (S_ISDIR(st.st_mode) && Contains(subfolders, relative)) {
      found = ForeignEntry(folder + "/" + name, relative, names, subfolders, kind);
    } else if (!Contains(names, relative)) {
      *kind = "is not a file that build writes";
      found = relative;
    } else if (!S_ISREG(st.st_mode)) {
      *kind = "is not a regular file";
      found = relative;
    }
    if (!found.empty()) return found;
  }
  return "";
}

// True for a file in one of the kit's temporary folders that a run left:
// one of the set, or an output's temporary file whose writer is gone (in the
// kit's own folder its temporary name is enough: one killed before it could
// mark the file has none).
bool LeftInSet(int folder_fd, const char* entry, const std::string& relative,
               const std::vector<std::string>& names) {
  struct stat st;
  if (fstatat(folder_fd, entry, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    return false;
  }
  if (Contains(names, relative)) return true;
  if (!HasTemporaryTag(entry)) return false;
  const Descriptor fd(openat(folder_fd, entry, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return fd.valid() && TryLock(fd.get());
}

}  // namespace

OutputFolder::~OutputFolder() {
  Abandon();
}

bool OutputFolder::Open(const std::string& path, const std::vector<std::string>& names,
                        const std::vector<std::string>& inputs,
                        const std::function<void()>& waiting, std::string* error) {
  Abandon();
  path_ = path;
  names_ = names;
  subfolders_ = Subfolders(names);
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) return Refuse(FailureLine("cannot write", path, ENOENT), error);
  if (!TakeTarget(target, error) || !LockParent(waiting, error) || !CheckEarlier(inputs, error)) {
    return false;
  }
  if (locked_) RemoveStaleSets(TemporaryPattern(name_, LongestName(parent_fd_.get())));
  return MakeStaging(error);
}

bool OutputFolder::Refuse(const std::string& message, std::string* error) {
  *error = message;
  Abandon();
  return false;
}

// The real parent and name of `target`, its missing parent folders made, so
// that a link to a folder has its folder replaced and "out/." or "." is
// refused as a name.
bool OutputFolder::TakeTarget(const std::string& target, std::string* error) {
  struct stat st;
  existed_ = stat(target.c_str(), &st) == 0;
  if (existed_ && !S_ISDIR(st.st_mode))
    return Refuse(FailureLine("cannot write into", path_, ENOTDIR), error);
  if (!existed_ && !MakeParents(target, error)) return false;
  std::string real;
  if (existed_) {
    char* resolved = realpath(target.c_str(), nullptr);
    if (resolved != nullptr) real = resolved;
    std::free(resolved);
  } else {
    const std::string folder =
        FolderOf(target).empty() && target[0] != '/' ? "." : FolderOf(target);
    char* resolved = realpath(folder.empty() ? "/" : folder.c_str(), nullptr);
    if (resolved != nullptr) {
      real = std::string(resolved) + "/" + target.substr(target.rfind('/') + 1);
    }
    std::free(resolved);
  }
  if (real.empty() || real == "/") {
    return Refuse(FailureLine("cannot write into", path_, real.empty() ? errno : EBUSY), error);
  }
  const size_t slash = real.rfind('/');
  parent_ = slash == 0 ? "/" : real.substr(0, slash);
  name_ = real.substr(slash + 1);
  return true;
}

// The target's missing parent folders (removed again on failure).
bool OutputFolder::MakeParents(const std::string& target, std::string* error) {
  std::vector<std::string> missing;
  for (std::string f = target; (f = FolderOf(f)) != "" && access(f.c_str(), F_OK) != 0;) {
    missing.push_back(f);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (mkdir(it->c_str(), 0777) != 0) {
      return Refuse(FailureLine("cannot make the folder", *it, errno), error);
    }
    made_parents_.push_back(*it);
  }
  return true;
}

// One run at a time into this parent folder. A file system without locks
// (some network ones) runs without, and then leaves the temporary folders
// of killed runs alone: they could belong to a living one.
bool OutputFolder::LockParent(const std::function<void()>& waiting, std::string* error) {
  parent_fd_.Reset(open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!parent_fd_.valid()) return Refuse(FailureLine("cannot write into", path_, errno), error);
  locked_ = TryLock(parent_fd_.get());
  if (!locked_ && errno == EWOULDBLOCK) {
    if (waiting) waiting();
    while (!(locked_ = flock(parent_fd_.get(), LOCK_EX) == 0) && errno == EINTR) {
    }
  }
  return true;
}

// The earlier folder, as the lock finds it: only files of the set, none of
// them an input.
bool OutputFolder::CheckEarlier(const std::vector<std::string>& inputs, std::string* error) {
  struct stat st;
  existed_ = fstatat(parent_fd_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (!existed_) {
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0777 & ~mask;
    return true;
  }
  if (!S_ISDIR(st.st_mode)) return Refuse(FailureLine("cannot write into", path_, ENOTDIR), error);
  mode_ = st.st_mode & 07777;
  const std::string real_target = parent_ == "/" ? "/" + name_ : parent_ + "/" + name_;
  std::string kind;
  const std::string foreign = ForeignEntry(real_target, "", names_, subfolders_, &kind);
  if (!foreign.empty()) {
    return Refuse("cannot write into " + path_ + ": " + foreign + " there " + kind +
                      "; build replaces the whole folder, so it writes only into a new or empty "
                      "folder or one it made",
                  error);
  }
  for (const std::string& name : names_) {
    for (const std::string& input : inputs) {
      if (SameFile(real_target + "/" + name, input)) {
        return Refuse("cannot write " + path_ + "/" + name + ": it is an input file", error);
      }
    }
  }
  return true;
}

// Killed runs' temporary folders of this target: only those marked, or
// empty.
void OutputFolder::RemoveStaleSets(const std::string& pattern) {
  std::vector<std::string> stale;
  FolderListing listing(parent_);
  while (const char* entry = listing.Next()) {
    if (!MatchesTemporaryPattern(entry, pattern)) continue;
    const Descriptor fd(
        openat(parent_fd_.get(), entry, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) continue;
    if (IsMarkedTemporary(fd.get())) {
      stale.push_back(parent_ + "/" + entry);
    } else {
      // Killed between making the folder and marking it: still empty.
      unlinkat(parent_fd_.get(), entry, AT_REMOVEDIR);
    }
  }
  for (const std::string& folder : stale) RemoveSet(folder);
}

// The temporary folder the new set is made in, beside the target, marked,
// and with every file a set may hold registered to go with it on a signal:
// the new set's before the exchange, the earlier set's after it.
bool OutputFolder::MakeStaging(std::string* error) {
  std::string staging = parent_ + "/" + TemporaryPattern(name_, LongestName(parent_fd_.get()));
  for (int attempt = 0; attempt < 100 && staging_.empty(); ++attempt) {
    RandomSuffix(staging);
    if (mkdir(staging.c_str(), 0700) == 0) {
      staging_ = staging;
    } else if (errno != EEXIST) {
      // The new set is made beside the folder, in its parent.
      return Refuse(FailureLine("cannot write into", path_, errno) + " (in its parent folder " +
                        parent_ + ", where the new folder is made)",
                    error);
    }
  }
  if (staging_.empty()) return Refuse(FailureLine("cannot write into", path_, EEXIST), error);
  on_signal_.emplace_back().Register(staging_, OnSignal::Kind::kFolder);
  {
    const Descriptor fd(open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) MarkTemporary(fd.get());
  }
  for (const std::string& folder : subfolders_) {
    on_signal_.emplace_back().Register(staging_ + "/" + folder, OnSignal::Kind::kFolder);
  }
  for (const std::string& name : names_) {
    on_signal_.emplace_back().Register(staging_ + "/" + name, OnSignal::Kind::kFile);
  }
  return true;
}

std::string OutputFolder::Stage(const std::string& name, std::string* error) {
  if (staging_.empty() || !Contains(names_, name)) {
    *error = FailureLine("cannot write", path_ + "/" + name, EINVAL);
    return "";
  }
  for (const std::string& folder : Subfolders({name})) {
    if (Contains(staged_folders_, folder)) continue;
    if (mkdir((staging_ + "/" + folder).c_str(), 0777) != 0 && errno != EEXIST) {
      *error = FailureLine("cannot make the folder", path_ + "/" + folder, errno);
      return "";
    }
    staged_folders_.push_back(folder);
  }
  return staging_ + "/" + name;
}

bool OutputFolder::Commit(std::string* error) {
  if (staging_.empty()) {
    *error = FailureLine("cannot write into", path_, EBADF);
    return false;
  }
  // Every file is synced by its output; then the folders' entries.
  for (auto it = staged_folders_.rbegin(); it != staged_folders_.rend(); ++it) {
    SyncFolder(staging_ + "/" + *it);
  }
  if (chmod(staging_.c_str(), mode_) != 0)
    return Refuse(FailureLine("cannot write into", path_, errno), error);
  SyncFolder(staging_);
  const std::string staging_name = staging_.substr(staging_.rfind('/') + 1);
  // The earlier folder is marked before it takes the temporary name, so
  // that a run killed before it is removed knows it for a leftover.
  if (existed_) MarkFolderAt(parent_fd_.get(), name_, true);
  if (renameat2(parent_fd_.get(), staging_name.c_str(), parent_fd_.get(), name_.c_str(),
                existed_ ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
    const int e = errno;
    if (existed_) MarkFolderAt(parent_fd_.get(), name_, false);
    return Refuse(FailureLine("cannot write into", path_, e), error);
  }
  fsync(parent_fd_.get());
  MarkFolderAt(parent_fd_.get(), name_, false);
  made_parents_.clear();
  // The temporary name now holds the earlier set (or nothing).
  Abandon();
  return true;
}

// Removes the files of the set, the temporary files of their outputs and the
// subfolders from one of the kit's temporary folders, then the folder.
// Anything else in it (never written by a run) keeps it.
void OutputFolder::RemoveSet(const std::string& folder) {
  std::vector<std::string> folders = {""};
  folders.insert(folders.end(), subfolders_.begin(), subfolders_.end());
  for (const std::string& sub : folders) {
    const std::string here = sub.empty() ? folder : folder + "/" + sub;
    std::vector<std::string> doomed;
    FolderListing listing(here);
    while (const char* entry = listing.Next()) {
      const std::string relative = sub.empty() ? entry : sub + "/" + entry;
      if (LeftInSet(listing.fd(), entry, relative, names_)) doomed.push_back(here + "/" + entry);
    }
    for (const std::string& path : doomed) unlink(path.c_str());
  }
  for (auto it = subfolders_.rbegin(); it != subfolders_.rend(); ++it) {
    rmdir((folder + "/" + *it).c_str());
  }
  rmdir(folder.c_str());
}

void OutputFolder::Abandon() {
  if (!staging_.empty()) {
    RemoveSet(staging_);
    if (parent_fd_.valid()) fsync(parent_fd_.get());
  }
  staging_.clear();
  staged_folders_.clear();
  on_signal_.clear();
  for (auto it = made_parents_.rbegin(); it != made_parents_.rend(); ++it) rmdir(it->c_str());
  made_parents_.clear();
  parent_fd_.Reset();  // and with it the lock
  locked_ = false;
}

bool WriteFolder(const std::string& path, const std::vector<std::string>& names,
                 const std::vector<FolderFile>& files, const std::vector<std::string>& inputs,
                 const std::function<void()>& waiting, std::string* error) {
  OutputFolder folder;
  if (!folder.Open(path, names, inputs, waiting, error)) return false;
  for (const FolderFile& file : files) {
    const std::string staged = folder.Stage(file.name, error);
    OutputFile out;
    if (!staged.empty() && out.Open(staged, error)) {
      out.Write(file.bytes.data(), file.bytes.size());
      if (out.Commit(error)) continue;
    }
    // The message names the file in the folder, not the temporary one.
    const size_t at = staged.empty() ? std::string::npos : error->find(staged);
    if (at != std::string::npos) error->replace(at, staged.size(), path + "/" + file.name);
    return false;
  }
  return folder.Commit(error);
}

RunFolder::~RunFolder() {
  if (!made_.empty()) rmdir(made_.c_str());  // fails, harmlessly, once it holds a file
}

bool RunFolder::Make(const std::string& path, std::string* error) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    *error = FailureLine("cannot use", path + " as a folder", ENOTDIR);
    return false;
  }
  if (mkdir(path.c_str(), 0777) != 0) {
    *error = FailureLine("cannot create", path, errno);
    return false;
  }
  made_ = path;
  on_signal_.Register(path, OnSignal::Kind::kFolder);
  return true;
}

void RunFolder::Keep() {
  made_.clear();
  on_signal_.Forget();
}

}  // namespace support
