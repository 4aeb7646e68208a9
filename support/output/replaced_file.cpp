#include "support/output/replaced_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host/signals_held.h"

namespace support {
namespace {

constexpr mode_t kPermissionBits = 0777;
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// ---- Faults -----------------------------------------------------------------

// Those set by a test in its own process, and those a program run by a test
// takes from its environment; both apply.
FileFaults g_faults;
FileFaults g_environment_faults;
bool g_environment_read = false;

void ReadFaultsFromEnvironment() {
  if (g_environment_read) return;
  g_environment_read = true;
  const char* text = std::getenv("KIT_FILE_FAULTS");
  if (text == nullptr) return;
  FileFaults& faults = g_environment_faults;
  std::string all = text;
  size_t start = 0;
  while (start <= all.size()) {
    size_t comma = all.find(',', start);
    if (comma == std::string::npos) comma = all.size();
    const std::string item = all.substr(start, comma - start);
    if (item == "named") faults.named_temporary = true;
    if (item.rfind("space=", 0) == 0) faults.disk_space = std::atoll(item.c_str() + 6);
    if (item.rfind("create=", 0) == 0) faults.create_error = std::atoi(item.c_str() + 7);
    start = comma + 1;
  }
}

int CreateFault() {
  ReadFaultsFromEnvironment();
  return g_faults.create_error != 0 ? g_faults.create_error : g_environment_faults.create_error;
}

bool NamedFault() {
  return g_faults.named_temporary || g_environment_faults.named_temporary;
}

// How many of `size` bytes the disk takes (all but where a test set a limit).
size_t Allowed(size_t size) {
  for (const FileFaults* faults : {&g_faults, &g_environment_faults}) {
    if (faults->disk_space >= 0 && static_cast<int64_t>(size) > faults->disk_space) {
      size = static_cast<size_t>(faults->disk_space);
    }
  }
  return size;
}

void TakeSpace(size_t done) {
  for (FileFaults* faults : {&g_faults, &g_environment_faults}) {
    if (faults->disk_space >= 0) faults->disk_space -= static_cast<int64_t>(done);
  }
}

// ---- Names ------------------------------------------------------------------

void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  const size_t slash = path.rfind('/');
  // "file" is in ".", "/file" in "/", "a/b/file" in "a/b".
  *folder = slash == std::string::npos ? std::string(1, '.') : path.substr(0, slash ? slash : 1);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `fd` is the file `path` names now (not one that replaced it).
bool IsNamed(int fd, const std::string& path) {
  struct stat by_fd;
  struct stat by_name;
  return fstat(fd, &by_fd) == 0 && lstat(path.c_str(), &by_name) == 0 && SameInode(by_fd, by_name);
}

// Removes the temporary files of this target that a run killed before it
// could clean up left in the folder: those with the temporary name and the
// kit's mark, whose lock no living run holds. Failures are ignored: a
// leftover that cannot be removed stops nothing.
void RemoveStale(const std::string& folder, const std::string& pattern) {
  FolderListing listing(folder);
  while (const char* entry = listing.Next()) {
    if (!MatchesTemporaryPattern(entry, pattern)) continue;
    const std::string path = Join(folder, entry);
    // A replaced file's permissions may allow writing only.
    Descriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) fd.Reset(open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) continue;
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && IsMarkedTemporary(fd.get()) &&
        TryLock(fd.get()) && IsNamed(fd.get(), path)) {
      unlink(path.c_str());
    }
  }
}

std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// /dev/stdout, /dev/fd/1, /proc/self/fd/1, /proc/PID/fd/1 with this
// process's PID: one of this process's own descriptors, its number in `fd`.
bool NamesOwnDescriptor(const std::string& path, int* fd) {
  if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr") {
    *fd = path == "/dev/stdin" ? 0 : path == "/dev/stdout" ? 1 : 2;
    return true;
  }
  std::string number;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (path.rfind(prefix, 0) == 0) number = path.substr(std::strlen(prefix));
  }
  if (path.rfind(own, 0) == 0) number = path.substr(own.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *fd = std::atoi(number.c_str());
  return true;
}

bool InDeviceFolder(const std::string& path) {
  return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

}  // namespace

void SetFileFaults(const FileFaults& faults) {
  g_faults = faults;
}

int ReplacedFile::Create(const std::string& path) {
  Abandon();
  if (const int fault = CreateFault(); fault != 0) return fault;
  if (path.empty()) return ENOENT;
  completed_ = direct_ = unnamed_ = earlier_ = false;
  bool done = false;
  if (const int error = OpenDirect(path, &done); error != 0 || done) return error;
  if (const int error = TakeTarget(); error != 0) return error;
  RemoveStale(folder_, TemporaryPattern(name_, name_max_));
  if (!NamedFault()) {
    const int error = OpenUnnamed();
    if (error != 0) return error;
  }
  return fd_.valid() ? 0 : OpenNamed();
}

// A target that is never replaced but written straight into: one of the
// process's own descriptors (through it, at its offset and with its flags,
// as a shell's redirection meant; one that is not open is EBADF), a device,
// a pipe or a terminal. Sets `done` when it is one; `target_` is the file
// the path names, a symbolic link followed.
int ReplacedFile::OpenDirect(const std::string& path, bool* done) {
  target_ = path;
  int own = -1;
  if (NamesOwnDescriptor(path, &own)) {
    *done = true;
    fd_.Reset(fcntl(own, F_DUPFD_CLOEXEC, 0));
    if (!fd_.valid()) return errno;
    struct stat st;
    if (fstat(fd_.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
      fd_.Reset();
      return EISDIR;
    }
    direct_ = true;
    return 0;
  }
  struct stat link;
  if (!InDeviceFolder(path) && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = realpath(path.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  struct stat existing;
  const bool exists = stat(target_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    *done = true;
    return EISDIR;
  }
  if (!InDeviceFolder(path) && !InDeviceFolder(target_) && (!exists || S_ISREG(existing.st_mode))) {
    return 0;
  }
  *done = true;
  fd_.Reset(open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd_.valid()) return errno;
  direct_ = true;
  return 0;
}

// The regular file (or none yet) at `target_` that Replace will replace:
// its folder and name, and the earlier file's owner and permissions.
int ReplacedFile::TakeTarget() {
  SplitPath(target_, &folder_, &name_);
  if (name_.empty()) return EISDIR;
  const long name_max = pathconf(folder_.c_str(), _PC_NAME_MAX);
  name_max_ = name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
  if (name_.size() > name_max_) return ENAMETOOLONG;
  struct stat existing;
  if (stat(target_.c_str(), &existing) == 0) {
    if ((existing.st_mode & kWriteBits) == 0) return EACCES;
    if (access(target_.c_str(), W_OK) != 0) return errno;
    earlier_ = true;
    earlier_uid_ = existing.st_uid;
    earlier_gid_ = existing.st_gid;
    mode_ = existing.st_mode & kPermissionBits;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode_ = 0666 & ~mask;
  }
  return 0;
}

// An unnamed temporary file (Linux O_TMPFILE), which cannot outlive the
// process. Leaves fd_ closed where the file system or the kernel has no such
// files, or /proc is missing so that it could not be named at the end; any
// other failure (a missing, read-only or full folder) is the creation's.
int ReplacedFile::OpenUnnamed() {
#ifdef O_TMPFILE
  Descriptor fd(open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 0 : errno;
  }
  struct stat by_fd;
  struct stat by_proc;
  if (fstat(fd.get(), &by_fd) != 0 || stat(DescriptorPath(fd.get()).c_str(), &by_proc) != 0 ||
      !SameInode(by_fd, by_proc)) {
    return 0;
  }
  TryLock(fd.get());
  MarkTemporary(fd.get());
  fd_ = std::move(fd);
  unnamed_ = true;
#endif
  return 0;
}

// A named temporary file, locked so that later runs can tell it from one
// whose run was killed.
int ReplacedFile::OpenNamed() {
  std::string path = Join(folder_, TemporaryPattern(name_, name_max_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    RandomSuffix(path);
    const host::SignalsHeld held(kTerminatingSignals);
    Descriptor fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Another run may have taken the file for stale between its creation
    // and the lock: then the name is gone, and another is tried.
    MarkTemporary(fd.get());
    if (TryLock(fd.get()) && IsNamed(fd.get(), path)) {
      if (!temporary_.Register(path, OnSignal::Kind::kFile)) {
        unlink(path.c_str());
        return ENAMETOOLONG;
      }
      fd_ = std::move(fd);
      return 0;
    }
  }
  return EEXIST;
}

// Links the unnamed file into the folder under a temporary name.
int ReplacedFile::NameUnnamed() {
  const std::string source = DescriptorPath(fd_.get());
  std::string path = Join(folder_, TemporaryPattern(name_, name_max_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    RandomSuffix(path);
    const host::SignalsHeld held(kTerminatingSignals);
    if (!temporary_.Register(path, OnSignal::Kind::kFile)) return ENAMETOOLONG;
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    const int error = errno;
    temporary_.Forget();
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int ReplacedFile::Write(const void* data, size_t size) {
  if (!fd_.valid()) return EBADF;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const size_t allowed = direct_ ? size : Allowed(size);
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd_.get(), bytes + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  if (!direct_) TakeSpace(done);
  return done < size ? ENOSPC : 0;
}

int ReplacedFile::Seek(uint64_t position) {
  if (!fd_.valid()) return EBADF;
  return lseek(fd_.get(), static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
}

uint64_t ReplacedFile::Size() const {
  struct stat st;
  if (!fd_.valid() || fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool ReplacedFile::Seekable() const {
  return fd_.valid() && lseek(fd_.get(), 0, SEEK_CUR) >= 0;
}

// The earlier file's owner where this process may keep it (root, or a group
// it is in).
void ReplacedFile::KeepEarlierOwner() {
  if (!earlier_ || (earlier_uid_ == geteuid() && earlier_gid_ == getegid())) return;
  if (fchown(fd_.get(), earlier_uid_, earlier_gid_) != 0) {
    [[maybe_unused]] int ignored = fchown(fd_.get(), static_cast<uid_t>(-1), earlier_gid_);
  }
}

int ReplacedFile::Complete() {
  if (completed_) return 0;
  if (!fd_.valid()) return EBADF;
  if (direct_) {
    completed_ = true;
    return fd_.Close();
  }
  // The earlier permissions without the privilege bits: a copy of a
  // set-user-ID file is not a program its writer meant to make.
  KeepEarlierOwner();
  if (fchmod(fd_.get(), mode_) != 0) return errno;
  if (fsync(fd_.get()) != 0) return errno;
  if (unnamed_) {
    const int error = NameUnnamed();
    if (error != 0) return error;
  }
  if (const int error = fd_.Close(); error != 0) return error;
  completed_ = true;
  return 0;
}

int ReplacedFile::Replace() {
  if (!completed_) {
    const int error = Complete();
    if (error != 0) return error;
  }
  if (direct_) return 0;
  if (!temporary_.registered()) return EBADF;
  if (rename(temporary_.path(), target_.c_str()) != 0) return errno;
  temporary_.Forget();
  // The file is no longer a temporary one (a run killed just before this
  // leaves the mark on it, which only names it no stale file).
  UnmarkTemporary(target_);
  // Makes the rename itself durable; a folder that cannot be synced (some
  // file systems refuse) still holds the complete file.
  const Descriptor folder(open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.valid()) fsync(folder.get());
  return 0;
}

void ReplacedFile::Abandon() {
  fd_.Reset();
  if (temporary_.registered()) {
    unlink(temporary_.path());
    temporary_.Forget();
  }
  completed_ = false;
}

}  // namespace support
