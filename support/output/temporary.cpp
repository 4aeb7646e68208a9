#include "support/output/temporary.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

namespace support {
namespace {

constexpr size_t kSuffixLetters = 6;
// Between the name and the six letters: no one names a file so by chance.
constexpr char kTemporaryTag[] = ".trb-kit-temporary.";
// Set on every temporary file and folder this kit makes, so that a later run
// removes only its own leftovers, never a user's file of a similar name.
constexpr char kMarkerAttribute[] = "user.trb-kit.temporary";

bool IsAlphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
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

Entry* TakeEntry() {
  for (Entry* entry = g_entries.load(); entry != nullptr; entry = entry->next) {
    int expected = kFree;
    if (entry->state.compare_exchange_strong(expected, kFilling)) return entry;
  }
  Entry* entry = new Entry;
  entry->state = kFilling;
  entry->next = g_entries.load();
  while (!g_entries.compare_exchange_weak(entry->next, entry)) {
  }
  return entry;
}

}  // namespace

// ---- Descriptors ------------------------------------------------------------

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

int Descriptor::Close() {
  const int fd = Release();
  return fd >= 0 && close(fd) != 0 ? errno : 0;
}

FolderListing::~FolderListing() {
  if (dir_ != nullptr) closedir(dir_);
}

const char* FolderListing::Next() {
  if (dir_ == nullptr) return nullptr;
  const struct dirent* entry = readdir(dir_);
  return entry != nullptr ? entry->d_name : nullptr;
}

// ---- Names, mark and lock ---------------------------------------------------

std::string TemporaryPattern(const std::string& name, size_t name_max) {
  const size_t overhead = 1 + (sizeof kTemporaryTag - 1) + kSuffixLetters;
  const size_t keep = name_max > overhead ? std::min(name.size(), name_max - overhead) : 0;
  return "." + name.substr(0, keep) + kTemporaryTag + std::string(kSuffixLetters, 'X');
}

bool MatchesTemporaryPattern(const char* name, const std::string& pattern) {
  const size_t length = std::strlen(name);
  if (length != pattern.size()) return false;
  const size_t fixed = length - kSuffixLetters;
  if (pattern.compare(0, fixed, name, fixed) != 0) return false;
  for (size_t i = fixed; i < length; ++i) {
    if (!IsAlphanumeric(name[i])) return false;
  }
  return true;
}

bool HasTemporaryTag(const std::string& name) {
  return name.find(kTemporaryTag) != std::string::npos;
}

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

size_t LongestName(int folder_fd) {
  const long name_max = fpathconf(folder_fd, _PC_NAME_MAX);
  return name_max > 0 ? static_cast<size_t>(name_max) : NAME_MAX;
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

void UnmarkTemporary(const std::string& path) {
  removexattr(path.c_str(), kMarkerAttribute);
}

void MarkFolderAt(int parent_fd, const std::string& name, bool temporary) {
  const Descriptor folder(openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return;
  if (temporary) {
    MarkTemporary(folder.get());
  } else {
    UnmarkTemporary(folder.get());
  }
}

bool TryLock(int fd) {
  return flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// ---- Removal on terminating signals -----------------------------------------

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

bool OnSignal::Register(const std::string& path, Kind kind) {
  Forget();
  if (path.size() >= PATH_MAX) return false;
  InstallHandlers();
  Entry* entry = TakeEntry();
  std::memcpy(entry->path, path.c_str(), path.size() + 1);
  entry->state = kind == Kind::kFile ? kFile : kFolder;
  entry_ = entry;
  return true;
}

void OnSignal::Forget() {
  if (entry_ != nullptr) static_cast<Entry*>(entry_)->state = kFree;
  entry_ = nullptr;
}

const char* OnSignal::path() const {
  return entry_ != nullptr ? static_cast<const Entry*>(entry_)->path : "";
}

}  // namespace support
