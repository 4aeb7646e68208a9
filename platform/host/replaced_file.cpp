#include "platform/host/replaced_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

constexpr size_t kSuffixLetters = 6;
// Between the name and the six letters: no one names a file so by chance.
constexpr char kTemporaryTag[] = ".trb-kit-temporary.";
// Set on every temporary file and folder this kit makes, so that a later run
// removes only its own leftovers, never a user's file of a similar name.
constexpr char kMarkerAttribute[] = "user.trb-kit.temporary";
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

// ---- Paths removed on terminating signals -----------------------------------
//
// A list that only grows; an entry is reused once released. A signal handler
// walks it and sees each entry free, being filled, or holding a whole path.

enum EntryState : int { kFree = 0, kFilling = 1, kFile = 2, kFolder = 3 };

struct Entry {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
  Entry* next = nullptr;
};

std::atomic<Entry*> g_entries{nullptr};
const int kTerminatingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnTerminatingSignal(int signal_number) {
  RemoveTemporaries();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Installs the removal for each terminating signal that still has its
// default action; a program's own handler is left in place.
void InstallHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : kTerminatingSignals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action {};
    action.sa_handler = OnTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kTerminatingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal_number, &action, nullptr);
  }
}

// Holds back the terminating signals while a temporary file is made and
// registered, so that a signal never meets a file it does not know of.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal_number : kTerminatingSignals) sigaddset(&held, signal_number);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

Entry* Register(const std::string& path, EntryState kind) {
  if (path.size() >= PATH_MAX) return nullptr;
  InstallHandlers();
  Entry* entry = g_entries.load();
  for (; entry != nullptr; entry = entry->next) {
    int expected = kFree;
    if (entry->state.compare_exchange_strong(expected, kFilling)) break;
  }
  if (entry == nullptr) {
    entry = new Entry;
    entry->state = kFilling;
    entry->next = g_entries.load();
    while (!g_entries.compare_exchange_weak(entry->next, entry)) {
    }
  }
  std::memcpy(entry->path, path.c_str(), path.size() + 1);
  entry->state = kind;
  return entry;
}

void Release(void* handle) {
  if (handle != nullptr) static_cast<Entry*>(handle)->state = kFree;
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

bool IsAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

// Fills the last six characters of `path` with random letters and digits.
void RandomSuffix(std::string& path) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  uint8_t random[kSuffixLetters];
  if (getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
    // No entropy yet: the clock and the process number still differ between
    // tries, and a name that exists is only tried again.
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = (static_cast<uint64_t>(now.tv_nsec) * 2654435761u) ^
                   (static_cast<uint64_t>(getpid()) << 20) ^ static_cast<uint64_t>(now.tv_sec);
    for (uint8_t& r : random) {
      mix = mix * 6364136223846793005u + 1442695040888963407u;
      r = static_cast<uint8_t>(mix >> 33);
    }
  }
  for (size_t i = 0; i < kSuffixLetters; ++i) {
    path[path.size() - kSuffixLetters + i] = kLetters[random[i] % (sizeof kLetters - 1)];
  }
}

namespace {

bool MatchesPattern(const char* entry, const std::string& pattern) {
  const size_t length = std::strlen(entry);
  if (length != pattern.size()) return false;
  const size_t fixed = length - kSuffixLetters;
  if (pattern.compare(0, fixed, entry, fixed) != 0) return false;
  for (size_t i = fixed; i < length; ++i) {
    if (!IsAlphanumeric(entry[i])) return false;
  }
  return true;
}

// Removes the temporary files of this target that a run killed before it
// could clean up left in the folder: those with the temporary name and the
// kit's mark. A living writer holds a lock on its file, so a file whose lock
// can be taken belongs to no living run. Failures are ignored: a leftover
// that cannot be removed stops nothing.
void RemoveStale(const std::string& folder, const std::string& pattern) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (struct dirent* entry = readdir(dir)) {
    if (!MatchesPattern(entry->d_name, pattern)) continue;
    const std::string path = Join(folder, entry->d_name);
    // A replaced file's permissions may allow writing only.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat open_file;
    struct stat named;
    if (fstat(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && IsMarkedTemporary(fd) &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(path.c_str(), &named) == 0 &&
        named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
  closedir(dir);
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

void RemoveTemporaries() {
  for (Entry* entry = g_entries.load(); entry != nullptr; entry = entry->next) {
    if (entry->state.load() == kFile) unlink(entry->path);
  }
  // Folders after their files, so that an emptied one goes too; again while
  // one goes, so that a folder emptied of its subfolders goes as well.
  for (bool removed = true; removed;) {
    removed = false;
    for (Entry* entry = g_entries.load(); entry != nullptr; entry = entry->next) {
      if (entry->state.load() == kFolder && rmdir(entry->path) == 0) removed = true;
    }
  }
}

void FolderOnSignal::Register(const std::string& path) {
  Forget();
  entry_ = host::Register(path, kFolder);
}

void FolderOnSignal::Forget() {
  Release(entry_);
  entry_ = nullptr;
}

void FileOnSignal::Register(const std::string& path) {
  Forget();
  entry_ = host::Register(path, kFile);
}

void FileOnSignal::Forget() {
  Release(entry_);
  entry_ = nullptr;
}

std::string TemporaryPattern(const std::string& name, size_t name_max) {
  const size_t overhead = 1 + (sizeof kTemporaryTag - 1) + kSuffixLetters;
  const size_t keep = name_max > overhead ? std::min(name.size(), name_max - overhead) : 0;
  return "." + name.substr(0, keep) + kTemporaryTag + std::string(kSuffixLetters, 'X');
}

bool MatchesTemporaryPattern(const char* name, const std::string& pattern) {
  return MatchesPattern(name, pattern);
}

bool MarkTemporary(int fd) {
  return fsetxattr(fd, kMarkerAttribute, "1", 1, 0) == 0;
}

bool IsMarkedTemporary(int fd) {
  char value[1];
  return fgetxattr(fd, kMarkerAttribute, value, sizeof value) == 1 && value[0] == '1';
}

void UnmarkTemporary(int fd) {
  fremovexattr(fd, kMarkerAttribute);
}

int ReplacedFile::Create(const std::string& path) {
  Abandon();
  ReadFaultsFromEnvironment();
  if (g_faults.create_error != 0) return g_faults.create_error;
  if (g_environment_faults.create_error != 0) return g_environment_faults.create_error;
  if (path.empty()) return ENOENT;
  completed_ = direct_ = unnamed_ = earlier_ = false;

  target_ = path;
  int own = -1;
  if (NamesOwnDescriptor(path, &own)) {
    // Written through the descriptor itself, at its offset and with its
    // flags, as a shell's redirection meant; one that is not open is EBADF.
    fd_ = fcntl(own, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    struct stat st;
    if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd_);
      fd_ = -1;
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
  if (exists && S_ISDIR(existing.st_mode)) return EISDIR;
  if (InDeviceFolder(path) || InDeviceFolder(target_) || (exists && !S_ISREG(existing.st_mode))) {
    // A device, a descriptor, a pipe or a terminal: nothing to replace.
    fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) return errno;
    direct_ = true;
    return 0;
  }
  SplitPath(target_, &folder_, &name_);
  if (name_.empty()) return EISDIR;
  const long name_max = pathconf(folder_.c_str(), _PC_NAME_MAX);
  name_max_ = name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
  if (name_.size() > name_max_) return ENAMETOOLONG;
  if (exists) {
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
  RemoveStale(folder_, TemporaryPattern(name_, name_max_));
  if (!g_faults.named_temporary && !g_environment_faults.named_temporary) {
    const int error = OpenUnnamed();
    if (error != 0) return error;
  }
  if (fd_ < 0) return OpenNamed();
  return 0;
}

// An unnamed temporary file (Linux O_TMPFILE), which cannot outlive the
// process. Leaves fd_ at -1 where the file system or the kernel has no such
// files, or /proc is missing so that it could not be named at the end; any
// other failure (a missing, read-only or full folder) is the creation's.
int ReplacedFile::OpenUnnamed() {
#ifdef O_TMPFILE
  const int fd = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? 0 : errno;
  }
  struct stat by_fd;
  struct stat by_proc;
  if (fstat(fd, &by_fd) != 0 || stat(DescriptorPath(fd).c_str(), &by_proc) != 0 ||
      by_fd.st_dev != by_proc.st_dev || by_fd.st_ino != by_proc.st_ino) {
    close(fd);
    return 0;
  }
  flock(fd, LOCK_EX | LOCK_NB);
  MarkTemporary(fd);
  fd_ = fd;
  unnamed_ = true;
#endif
  return 0;
}

// A named temporary file, locked so that later runs can tell it from one
// whose run was killed.
int ReplacedFile::OpenNamed() {
  InstallHandlers();  // before the file exists, so that no signal can strand it
  std::string path = Join(folder_, TemporaryPattern(name_, name_max_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    RandomSuffix(path);
    const SignalsHeld held;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Another run may have taken the file for stale between its creation
    // and the lock: then the name is gone, and another is tried.
    struct stat by_fd;
    struct stat by_name;
    MarkTemporary(fd);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &by_fd) == 0 &&
        lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
        by_fd.st_ino == by_name.st_ino) {
      temporary_ = Register(path, kFile);
      fd_ = fd;
      return 0;
    }
    close(fd);
  }
  return EEXIST;
}

// Links the unnamed file into the folder under a temporary name.
int ReplacedFile::NameUnnamed() {
  const std::string source = DescriptorPath(fd_);
  std::string path = Join(folder_, TemporaryPattern(name_, name_max_));
  for (int attempt = 0; attempt < 100; ++attempt) {
    RandomSuffix(path);
    const SignalsHeld held;
    Entry* entry = Register(path, kFile);
    if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary_ = entry;
      return 0;
    }
    const int error = errno;
    Release(entry);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int ReplacedFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return EBADF;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  size_t allowed = size;
  for (const FileFaults* faults : {&g_faults, &g_environment_faults}) {
    if (!direct_ && faults->disk_space >= 0 && static_cast<int64_t>(allowed) > faults->disk_space) {
      allowed = static_cast<size_t>(faults->disk_space);
    }
  }
  size_t done = 0;
  while (done < allowed) {
    const ssize_t n = ::write(fd_, bytes + done, allowed - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  for (FileFaults* faults : {&g_faults, &g_environment_faults}) {
    if (!direct_ && faults->disk_space >= 0) faults->disk_space -= static_cast<int64_t>(done);
  }
  return done < size ? ENOSPC : 0;
}

int ReplacedFile::Seek(uint64_t position) {
  if (fd_ < 0) return EBADF;
  return lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
}

uint64_t ReplacedFile::Size() const {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

bool ReplacedFile::Seekable() const {
  return fd_ >= 0 && lseek(fd_, 0, SEEK_CUR) >= 0;
}

int ReplacedFile::Complete() {
  if (completed_) return 0;
  if (fd_ < 0) return EBADF;
  if (direct_) {
    const int fd = fd_;
    fd_ = -1;
    completed_ = true;
    return close(fd) != 0 ? errno : 0;
  }
  // The earlier file's owner where this process may keep it (root, or a
  // group it is in), and its permissions without the privilege bits: a copy
  // of a set-user-ID file is not a program its writer meant to make.
  if (earlier_ && (earlier_uid_ != geteuid() || earlier_gid_ != getegid())) {
    if (fchown(fd_, earlier_uid_, earlier_gid_) != 0) {
      [[maybe_unused]] int ignored = fchown(fd_, static_cast<uid_t>(-1), earlier_gid_);
    }
  }
  if (fchmod(fd_, mode_) != 0) return errno;
  if (fsync(fd_) != 0) return errno;
  if (unnamed_) {
    const int error = NameUnnamed();
    if (error != 0) return error;
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return errno;
  completed_ = true;
  return 0;
}

int ReplacedFile::Replace() {
  if (!completed_) {
    const int error = Complete();
    if (error != 0) return error;
  }
  if (direct_) return 0;
  if (temporary_ == nullptr) return EBADF;
  if (rename(static_cast<Entry*>(temporary_)->path, target_.c_str()) != 0) return errno;
  Release(temporary_);
  temporary_ = nullptr;
  // The file is no longer a temporary one (a run killed just before this
  // leaves the mark on it, which only names it no stale file).
  removexattr(target_.c_str(), kMarkerAttribute);
  // Makes the rename itself durable; a folder that cannot be synced (some
  // file systems refuse) still holds the complete file.
  const int folder = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return 0;
}

void ReplacedFile::Abandon() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (temporary_ != nullptr) {
    unlink(static_cast<Entry*>(temporary_)->path);
    Release(temporary_);
    temporary_ = nullptr;
  }
  completed_ = false;
}

std::string ReplacedFile::TemporaryPath() const {
  return temporary_ != nullptr ? static_cast<Entry*>(temporary_)->path : "";
}

}  // namespace host
