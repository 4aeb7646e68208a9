/*
 * Gives each spooled file a name of its own. Reserve, holding the spool folder's lock, walks the
 * numbered names, skips any taken by a file or by a live writer's locked reservation folder, then
 * makes and locks a reservation folder for the first free one and records the work file's path
 * inside it. Deliver, again under the folder lock, hard-links the finished work file under that
 * name or the next free one and removes the reservation. Release undoes a reservation using only
 * fixed arrays and the lock descriptor, so the end signals are held while Reserve and Deliver
 * change them. SpoolPlace wraps one SpoolEntry for the text file service.
 */
#include "appform/callers/spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/signals_held.h"

namespace callers {
namespace {

// The signals that end a run: held back (host::SignalsHeld) while a name
// is taken or given, so that a handler's Release never meets a half-made
// reservation.
constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGTERM, SIGQUIT};

// Holds the spool folder's lock for one choice of a name.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder)
      : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    // Blocks until another writer lets go, retrying when a signal interrupts the wait; on failure
    // fd_ stays open for the destructor to close.
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        break;
      }
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  int Error() const { return error_; }
  int Fd() const { return fd_; }

 private:
  int fd_;
  int error_ = 0;
};

std::string ReservationFolder(const std::string& folder, const std::string& name) {
  return folder + "/." + name + ".d";
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Removes the files in a dead writer's reservation and the folder itself.
void RemoveStale(const std::string& path) {
  if (DIR* dir = opendir(path.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
  }
  rmdir(path.c_str());
}

// Whether the reservation at `path` belongs to a live writer; a dead one's
// is removed.
bool Held(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A reservation that cannot be opened for any reason but its absence is treated as held, so its
  // name is skipped.
  if (fd < 0) return errno != ENOENT;
  // A live writer keeps LOCK_EX on this folder, so a non-blocking lock fails; success means no
  // process holds it any more.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  if (!held) RemoveStale(path);
  close(fd);
  return held;
}

bool Copy(char* to, const std::string& from) {
  // A string of PATH_MAX bytes or more leaves no room for the terminating NUL.
  if (from.size() >= PATH_MAX) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

}  // namespace

int MakeSpoolFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return 0;
  if (errno != EEXIST) return errno;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string SpoolName(const std::string& name, int number) {
  // For example ("APP.TXT", 3) gives "APP.3.TXT", ("APP", 3) gives "APP.3", and (".rc", 3) gives
  // ".rc.3", since a leading dot is not taken as an extension.
  if (number <= 1) return name;
  const size_t dot = name.rfind('.');
  const std::string mark = "." + std::to_string(number);
  if (dot == std::string::npos || dot == 0) return name + mark;
  return name.substr(0, dot) + mark + name.substr(dot);
}

int SpoolEntry::Reserve(const std::string& folder, const std::string& name) {
  const host::SignalsHeld held(kEndSignals);
  // Drops any reservation this entry already held before taking a new one.
  Release();
  folder_ = folder;
  name_ = name;
  delivered_.clear();
  const FolderLock lock(folder);
  if (lock.Error() != 0) return lock.Error();
  for (int number = 1; number <= kSpoolMaxNumber; ++number) {
    const std::string candidate = SpoolName(name, number);
    if (Exists(folder + "/" + candidate)) continue;
    const std::string reservation = ReservationFolder(folder, candidate);
    if (mkdir(reservation.c_str(), 0700) != 0) {
      if (errno != EEXIST) return errno;
      if (Held(reservation)) continue;
      // Held removed the dead writer's folder, so the name is tried again.
      if (mkdir(reservation.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return errno;
      }
    }
    const int fd = open(reservation.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 || !Copy(work_folder_, reservation) ||
        !Copy(work_file_, reservation + "/" + candidate)) {
      // A failed Copy sets no errno itself; ENAMETOOLONG stands in when errno is 0. The
      // reservation folder is removed so the name is not left taken.
      const int error = errno != 0 ? errno : ENAMETOOLONG;
      if (fd >= 0) close(fd);
      rmdir(reservation.c_str());
      work_folder_[0] = 0;
      work_file_[0] = 0;
      return error;
    }
    // Keeping this descriptor keeps the flock, which marks the reservation as live until Deliver
    // or Release.
    lock_fd_ = fd;
    number_ = number;
    return 0;
  }
  return EEXIST;
}

int SpoolEntry::Deliver() {
  if (lock_fd_ < 0) return EBADF;
  const host::SignalsHeld held(kEndSignals);
  const FolderLock lock(folder_);
  if (lock.Error() != 0) return lock.Error();
  int error = EEXIST;
  // For example, with number 2 reserved and APP.2.TXT appearing meanwhile, link fails with EEXIST
  // and number 3 is tried unless .APP.3.TXT.d exists.
  for (int number = number_; number <= kSpoolMaxNumber; ++number) {
    const std::string candidate = SpoolName(name_, number);
    // Another writer's name, or one that appeared meanwhile: the next.
    if (number != number_ && Exists(ReservationFolder(folder_, candidate))) continue;
    const std::string path = folder_ + "/" + candidate;
    if (link(work_file_, path.c_str()) == 0) {
      number_ = number;
      delivered_ = path;
      error = 0;
      break;
    }
    if (errno != EEXIST) {
      error = errno;
      break;
    }
  }
  if (error != 0) return error;
  // The link gave the file a second name; removing the work name leaves only the delivered one.
  unlink(work_file_);
  rmdir(work_folder_);
  work_file_[0] = 0;
  work_folder_[0] = 0;
  close(lock_fd_);
  lock_fd_ = -1;
  // Makes the new name durable.
  fsync(lock.Fd());
  return 0;
}

void SpoolEntry::Release() {
  if (work_file_[0] != 0) unlink(work_file_);
  if (work_folder_[0] != 0) rmdir(work_folder_);
  work_file_[0] = 0;
  work_folder_[0] = 0;
  if (lock_fd_ >= 0) close(lock_fd_);
  lock_fd_ = -1;
}

void SpoolPlace::FitName(uint8_t* name, uint8_t length) {
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = name[i];
    // For example "-A/B" becomes "_A_B".
    if (c == '/' || c == '\\' || c == ':' || c == 0 || (i == 0 && (c == '.' || c == '-'))) {
      name[i] = '_';
    }
  }
}

int SpoolPlace::Reserve(const std::string& name, const std::string& plain, std::string* path) {
  name_ = name;
  name_used_.clear();
  const int err = entry_.Reserve(folder_, plain);
  // EEXIST from the entry is the all-names-taken case, which the caller reports apart from other
  // errors.
  no_free_name_ = err == EEXIST;
  if (err != 0) return err;
  *path = entry_.WorkPath();
  name_used_ = SpoolName(name_, entry_.Number());
  return 0;
}

int SpoolPlace::Deliver() {
  // A refused gate reports success without linking; the work file stays reserved until Release
  // removes it.
  if (gate_ != nullptr && !gate_()) return 0;  // Release drops the file
  const int err = entry_.Deliver();
  // Refreshed because Deliver may have moved the file to a later number.
  name_used_ = SpoolName(name_, entry_.Number());
  return err;
}

}  // namespace callers
