#include "support/output_folder.h"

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

#include "support/output_file.h"

namespace support {
namespace {

std::string Reason(const std::string& what, const std::string& path, int error_number) {
  return what + " " + path + ": " + std::strerror(error_number);
}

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
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);  // some file systems cannot sync a folder: it still holds its files
  close(fd);
}

// The first entry of `folder` (relative to the earlier folder as `prefix`)
// that is not a file of the set or one of its subfolders, or "".
std::string ForeignEntry(const std::string& folder, const std::string& prefix,
                         const std::vector<std::string>& names,
                         const std::vector<std::string>& subfolders, std::string* kind) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *kind = "cannot be read";
    return prefix.empty() ? "." : prefix;
  }
  std::string found;
  while (struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string relative = prefix.empty() ? name : prefix + "/" + name;
    struct stat st;
    if (lstat((folder + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) && Contains(subfolders, relative)) {
      found = ForeignEntry(folder + "/" + name, relative, names, subfolders, kind);
    } else if (!Contains(names, relative)) {
      *kind = "is not a file that build writes";
      found = relative;
    } else if (!S_ISREG(st.st_mode)) {
      *kind = "is not a regular file";
      found = relative;
    }
    if (!found.empty()) break;
  }
  closedir(dir);
  return found;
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
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  if (target.empty()) {
    *error = Reason("cannot write", path, ENOENT);
    return false;
  }
  struct stat st;
  existed_ = stat(target.c_str(), &st) == 0;
  if (existed_ && !S_ISDIR(st.st_mode)) {
    *error = Reason("cannot write into", path, ENOTDIR);
    return false;
  }
  if (!existed_) {
    // Its parent folders, made where missing (and removed again on failure).
    std::vector<std::string> missing;
    for (std::string f = target; (f = FolderOf(f)) != "" && access(f.c_str(), F_OK) != 0;) {
      missing.push_back(f);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
      if (mkdir(it->c_str(), 0777) != 0) {
        *error = Reason("cannot make the folder", *it, errno);
        Abandon();
        return false;
      }
      made_parents_.push_back(*it);
    }
  }
  // The real parent and name, so that a link to a folder has its folder
  // replaced and "out/." or "." is refused as a name.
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
    *error = Reason("cannot write into", path, real.empty() ? errno : EBUSY);
    Abandon();
    return false;
  }
  const size_t slash = real.rfind('/');
  parent_ = slash == 0 ? "/" : real.substr(0, slash);
  name_ = real.substr(slash + 1);

  parent_fd_ = open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent_fd_ < 0) {
    *error = Reason("cannot write into", path, errno);
    Abandon();
    return false;
  }
  // One run at a time into this parent folder. A file system without locks
  // (some network ones) runs without, and then leaves the temporary folders
  // of killed runs alone: they could belong to a living one.
  bool locked = flock(parent_fd_, LOCK_EX | LOCK_NB) == 0;
  if (!locked && errno == EWOULDBLOCK) {
    if (waiting) waiting();
    while (!(locked = flock(parent_fd_, LOCK_EX) == 0) && errno == EINTR) {
    }
  }
  // The earlier folder, as the lock finds it.
  existed_ = fstatat(parent_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const std::string real_target = real;
  const std::vector<std::string> subfolders = Subfolders(names);
  if (existed_) {
    if (!S_ISDIR(st.st_mode)) {
      *error = Reason("cannot write into", path, ENOTDIR);
      Abandon();
      return false;
    }
    mode_ = st.st_mode & 07777;
    std::string kind;
    const std::string foreign = ForeignEntry(real_target, "", names, subfolders, &kind);
    if (!foreign.empty()) {
      *error = "cannot write into " + path + ": " + foreign + " there " + kind +
               "; build replaces the whole folder, so it writes only into a new or empty "
               "folder or one it made";
      Abandon();
      return false;
    }
    for (const std::string& name : names) {
      for (const std::string& input : inputs) {
        if (SameFile(real_target + "/" + name, input)) {
          *error = "cannot write " + path + "/" + name + ": it is an input file";
          Abandon();
          return false;
        }
      }
    }
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0777 & ~mask;
  }

  const long name_max = fpathconf(parent_fd_, _PC_NAME_MAX);
  const std::string pattern =
      host::TemporaryPattern(name_, name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX);
  if (locked) {
    // Killed runs' temporary folders of this target: only those marked, or
    // empty.
    if (DIR* dir = opendir(parent_.c_str())) {
      std::vector<std::string> stale;
      while (struct dirent* entry = readdir(dir)) {
        if (!host::MatchesTemporaryPattern(entry->d_name, pattern)) continue;
        const int fd =
            openat(parent_fd_, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (host::IsMarkedTemporary(fd)) {
          stale.push_back(parent_ + "/" + entry->d_name);
        } else {
          // Killed between making the folder and marking it: still empty.
          unlinkat(parent_fd_, entry->d_name, AT_REMOVEDIR);
        }
        close(fd);
      }
      closedir(dir);
      for (const std::string& folder : stale) RemoveSet(folder);
    }
  }

  std::string staging = parent_ + "/" + pattern;
  for (int attempt = 0; attempt < 100 && staging_.empty(); ++attempt) {
    host::RandomSuffix(staging);
    if (mkdir(staging.c_str(), 0700) == 0) {
      staging_ = staging;
    } else if (errno != EEXIST) {
      // The new set is made beside the folder, in its parent.
      *error = Reason("cannot write into", path, errno) + " (in its parent folder " + parent_ +
               ", where the new folder is made)";
      Abandon();
      return false;
    }
  }
  if (staging_.empty()) {
    *error = Reason("cannot write into", path, EEXIST);
    Abandon();
    return false;
  }
  staging_on_signal_.Register(staging_);
  const int fd = open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    host::MarkTemporary(fd);
    close(fd);
  }
  // Every file a set may hold goes with the folder on a signal: the new
  // set's before the exchange, the earlier set's after it.
  for (const std::string& folder : subfolders) {
    folders_on_signal_.push_back(std::make_unique<host::FolderOnSignal>());
    folders_on_signal_.back()->Register(staging_ + "/" + folder);
  }
  for (const std::string& name : names) {
    files_on_signal_.push_back(std::make_unique<host::FileOnSignal>());
    files_on_signal_.back()->Register(staging_ + "/" + name);
  }
  return true;
}

std::string OutputFolder::Stage(const std::string& name, std::string* error) {
  if (staging_.empty() || !Contains(names_, name)) {
    *error = Reason("cannot write", path_ + "/" + name, EINVAL);
    return "";
  }
  for (const std::string& folder : Subfolders({name})) {
    if (Contains(staged_folders_, folder)) continue;
    if (mkdir((staging_ + "/" + folder).c_str(), 0777) != 0 && errno != EEXIST) {
      *error = Reason("cannot make the folder", path_ + "/" + folder, errno);
      return "";
    }
    staged_folders_.push_back(folder);
  }
  return staging_ + "/" + name;
}

bool OutputFolder::Commit(std::string* error) {
  if (staging_.empty()) {
    *error = Reason("cannot write into", path_, EBADF);
    return false;
  }
  // Every file is synced by its output; then the folders' entries.
  for (auto it = staged_folders_.rbegin(); it != staged_folders_.rend(); ++it) {
    SyncFolder(staging_ + "/" + *it);
  }
  if (chmod(staging_.c_str(), mode_) != 0) {
    *error = Reason("cannot write into", path_, errno);
    Abandon();
    return false;
  }
  SyncFolder(staging_);
  const std::string staging_name = staging_.substr(staging_.rfind('/') + 1);
  if (existed_) {
    // The earlier folder is marked before it takes the temporary name, so
    // that a run killed before it is removed knows it for a leftover.
    const int fd = openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      host::MarkTemporary(fd);
      close(fd);
    }
  }
  if (renameat2(parent_fd_, staging_name.c_str(), parent_fd_, name_.c_str(),
                existed_ ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
    const int e = errno;
    if (existed_) {
      const int fd = openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        host::UnmarkTemporary(fd);
        close(fd);
      }
    }
    *error = Reason("cannot write into", path_, e);
    Abandon();
    return false;
  }
  fsync(parent_fd_);
  const int fd = openat(parent_fd_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    host::UnmarkTemporary(fd);
    close(fd);
  }
  made_parents_.clear();
  // The temporary name now holds the earlier set (or nothing).
  Abandon();
  return true;
}

// Removes the files of the set, the temporary files of their outputs and the
// subfolders from one of the kit's temporary folders, then the folder.
// Anything else in it (never written by a run) keeps it.
void OutputFolder::RemoveSet(const std::string& folder) {
  const std::vector<std::string> subfolders = Subfolders(names_);
  std::vector<std::string> folders = {""};
  folders.insert(folders.end(), subfolders.begin(), subfolders.end());
  for (const std::string& sub : folders) {
    const std::string here = sub.empty() ? folder : folder + "/" + sub;
    DIR* dir = opendir(here.c_str());
    if (dir == nullptr) continue;
    std::vector<std::string> doomed;
    while (struct dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      const std::string relative = sub.empty() ? name : sub + "/" + name;
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISREG(st.st_mode)) continue;
      bool ours = Contains(names_, relative);
      if (!ours && name.find(".trb-kit-temporary.") != std::string::npos) {
        const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
          // In the kit's own folder its temporary name is enough (one killed
          // before it could mark the file has none), with no living writer.
          ours = flock(fd, LOCK_EX | LOCK_NB) == 0;
          close(fd);
        }
      }
      if (ours) doomed.push_back(here + "/" + name);
    }
    closedir(dir);
    for (const std::string& path : doomed) unlink(path.c_str());
  }
  for (auto it = subfolders.rbegin(); it != subfolders.rend(); ++it) {
    rmdir((folder + "/" + *it).c_str());
  }
  rmdir(folder.c_str());
}

void OutputFolder::Abandon() {
  if (!staging_.empty()) {
    RemoveSet(staging_);
    if (parent_fd_ >= 0) fsync(parent_fd_);
  }
  staging_.clear();
  staged_folders_.clear();
  files_on_signal_.clear();
  folders_on_signal_.clear();
  staging_on_signal_.Forget();
  for (auto it = made_parents_.rbegin(); it != made_parents_.rend(); ++it) rmdir(it->c_str());
  made_parents_.clear();
  Unlock();
}

void OutputFolder::Unlock() {
  if (parent_fd_ >= 0) close(parent_fd_);
  parent_fd_ = -1;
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

}  // namespace support
