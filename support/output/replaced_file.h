// A file replaced whole: the lowest layer of the kit's outputs, under
// OutputFile (output_file.h, the programs' and tools' outputs) and the
// form's application file (platform/pc/textfile_posix).
//
// A ReplacedFile writes into a temporary file in the target's folder; the
// target is touched only by Replace, one rename, after Complete has flushed
// the content to the disk. Until then an earlier file at the target stays
// as it was, and a failure or an abandoned file leaves nothing behind.
//
// Temporary files. On Linux the temporary file has no name while it is
// written (O_TMPFILE): even SIGKILL leaves nothing. Where the file system
// refuses unnamed files it has the kit's temporary name beside the target
// (temporary.h), locked while its writer holds it open and marked from its
// creation until it replaces the target. Every creation first removes the
// files of its own target that a killed run left: only those with that
// name, that mark, and no lock. A file of a similar name without the mark
// (a user's ".out.wav.backup"), or any file on a file system without
// extended attributes, is never removed. Named temporary files are removed
// on SIGINT, SIGTERM and SIGHUP (where the program has no handler of its
// own; one that has calls RemoveTemporaries) before the signal ends the
// process.
//
// Targets.
// - A symbolic link is followed: the file it names is replaced, the link
//   stays. A dangling link is itself replaced.
// - A path that names one of the process's own descriptors (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N) is written through that descriptor, at its
//   offset; one that is not open (a closed standard output) is EBADF. Any
//   other path in /dev or /proc (/dev/null) and an existing file that is not
//   a regular file (a terminal, a pipe) is written straight into. None of
//   them is ever created or replaced.
// - An existing regular file without any write permission bit is refused
//   (EACCES), also for the superuser: its owner meant it to stay.
// - A name longer than the folder allows is refused (ENAMETOOLONG) at
//   Create, before anything is written.
// - A replaced file keeps its permission bits, never the set-user-ID,
//   set-group-ID or sticky bit; a new file gets 0666 less the umask.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/output/temporary.h"

namespace support {

// Faults for tests. A program run by a test takes them from the
// environment variable KIT_FILE_FAULTS, read at its first Create:
// comma-separated "space=BYTES", "named", "create=ERRNO".
struct FileFaults {
  int create_error = 0;          // every Create fails with this error number
  int64_t disk_space = -1;       // bytes that still fit on the disk; -1: no limit
  bool named_temporary = false;  // as on a file system that refuses O_TMPFILE
};
void SetFileFaults(const FileFaults& faults);

class ReplacedFile {
 public:
  ReplacedFile() = default;
  ~ReplacedFile() { Abandon(); }
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;

  // Starts the file at `path`. Returns 0 or the error number.
  int Create(const std::string& path);
  // Writes all bytes. Returns 0 or the error number (ENOSPC when the disk
  // took only part of them).
  int Write(const void* data, size_t size);
  int Seek(uint64_t position);
  // The file's size so far (only for a regular temporary file).
  uint64_t Size() const;
  // Puts the complete content on the disk and releases the descriptor; the
  // temporary file stays, under its name, until Replace or Abandon.
  int Complete();
  // Renames the completed file over the target.
  int Replace();
  // Drops the file; the target stays as it was. Async-signal-safe.
  void Abandon();

  bool IsOpen() const { return fd_.valid(); }
  bool Direct() const { return direct_; }
  bool Seekable() const;
  // The named temporary file, or "" (for tests).
  std::string TemporaryPath() const { return temporary_.path(); }

 private:
  int OpenDirect(const std::string& path, bool* done);
  int TakeTarget();
  int OpenUnnamed();
  int OpenNamed();
  int NameUnnamed();
  void KeepEarlierOwner();

  std::string target_;  // the file replaced: the path with a symbolic link followed
  std::string folder_;
  std::string name_;
  size_t name_max_ = 255;
  mode_t mode_ = 0;  // of the new file
  bool earlier_ = false;
  uid_t earlier_uid_ = 0;
  gid_t earlier_gid_ = 0;
  Descriptor fd_;
  bool direct_ = false;
  bool unnamed_ = false;
  bool completed_ = false;
  OnSignal temporary_;  // the named temporary file
};

}  // namespace support
