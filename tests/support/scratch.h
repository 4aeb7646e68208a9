// Scratch folders for tests of programs that write files: a fresh folder per
// case, a disk that is full (the hosted base's fault hook, so that no test
// needs root), running a program with its output caught, and the helpers to
// look at what a failed write left behind.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/output/replaced_file.h"

extern char** environ;

namespace scratch {

// A new empty folder under the test's temporary folder, removed with all it
// holds at the end.
class Folder {
 public:
  explicit Folder(const std::string& name) {
    path_ = std::filesystem::temp_directory_path() / ("kit-" + name + "-XXXXXX");
    std::string pattern = path_.string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }

  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// A disk with `bytes` free for this process's files written whole, until
// the end of the scope: every write beyond fails with ENOSPC.
class FullDisk {
 public:
  explicit FullDisk(int64_t bytes) {
    support::FileFaults faults;
    faults.disk_space = bytes;
    support::SetFileFaults(faults);
  }
  ~FullDisk() { support::SetFileFaults({}); }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
};

// The same for a program a test runs: its environment entry.
inline std::string FullDiskEnvironment(int64_t bytes) {
  return "KIT_FILE_FAULTS=space=" + std::to_string(bytes);
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void MakeFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

inline mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// What a program run left: its exit code (128 + the signal when a signal
// ended it) and its standard output and error.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// Spawn attributes that start a program with every signal at its default
// action and none blocked, whatever the test inherited (a shell's
// background job ignores SIGINT).
struct DefaultSignals {
  posix_spawnattr_t attributes;
  DefaultSignals() {
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  ~DefaultSignals() { posix_spawnattr_destroy(&attributes); }
};

// Starts `argv` (the program's path first) with no standard input and its
// standard output and error into files in `logs`, `environment` entries
// ("NAME=value") added to the test's own, and returns its process id.
inline pid_t Start(std::vector<std::string> argv, const Folder& logs,
                   const std::vector<std::string>& environment = {}) {
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  std::vector<std::string> entries(environment);
  for (char** e = environ; *e != nullptr; ++e) entries.push_back(*e);
  std::vector<char*> env_pointers;
  for (std::string& e : entries) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, (logs / "out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (logs / "err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  DefaultSignals attributes;
  if (posix_spawn(&pid, pointers[0], &actions, &attributes.attributes, pointers.data(),
                  env_pointers.data()) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs `argv` as Start does and waits for it.
inline Outcome Run(std::vector<std::string> argv, const Folder& logs,
                   const std::vector<std::string>& environment = {}) {
  Outcome run;
  const pid_t pid = Start(std::move(argv), logs, environment);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  run.out = ReadFile(logs / "out");
  run.err = ReadFile(logs / "err");
  return run;
}

// Polls every 10 ms, for up to 60 s, until `done` holds; returns whether it did.
template <typename Predicate>
bool PollUntil(Predicate done) {
  for (int i = 0; i < 6000; ++i) {
    if (done()) return true;
    ::usleep(10000);
  }
  return done();
}

// The names in `folder` that start with a dot: temporary files.
inline std::vector<std::string> Hidden(const Folder& folder) {
  std::vector<std::string> hidden;
  for (const std::string& name : folder.Names()) {
    if (name[0] == '.') hidden.push_back(name);
  }
  return hidden;
}

// Replaces every "D/" in `text` with the folder's path.
inline std::string InFolder(std::string text, const Folder& folder) {
  for (size_t at = 0; (at = text.find("D/", at)) != std::string::npos;) {
    const std::string path = folder.path() + "/";
    text.replace(at, 2, path);
    at += path.size();
  }
  return text;
}

}  // namespace scratch
