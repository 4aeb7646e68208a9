// Writing a file so that it is either complete or not there at all.
//
// An OutputFile buffers what is written and hands it to a ReplacedFile
// (replaced_file.h), which says how
// temporary files are made, named, locked and cleaned up, which targets are
// written straight into (devices, descriptors, pipes), and which are refused
// (a read-only file, a name too long for its folder). The target is replaced
// only at Commit; until then the earlier file is untouched.
//
// Every message names the file and gives the system's reason (strerror), as
// one line: "cannot write out.wav: No space left on device".
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/output/replaced_file.h"

namespace support {

// The one-line message of a failure: "WHAT PATH: the system's reason",
// as "cannot write out.wav: No space left on device".
inline std::string FailureLine(const std::string& what, const std::string& path, int error_number) {
  return what + " " + path + ": " + std::strerror(error_number);
}

// True when both paths name one existing file (the same device and inode).
bool SameFile(const std::string& a, const std::string& b);

// Two outputs of one run that name one file: the same path, a path through
// a link, or the same device and inode; "-" is standard output, the same
// file as /dev/stdout and as the file standard output was sent to.
// `outputs` are (option, path) pairs; returns "" or a one-line reason:
// "--log and --wav name one file (dup.out)".
std::string SameOutputs(const std::vector<std::pair<std::string, std::string>>& outputs);

// Checks that `path` can be written, as Open would start it, and leaves
// nothing behind: so that a run refuses an output before its work.
bool CheckOutput(const std::string& path, std::string* error,
                 const std::vector<std::string>& inputs = {});

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons an output that was not committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the output to `path`. Refuses a path that names one of `inputs`
  // (the files the program reads), so that an input is never replaced.
  // Returns false with a message when nothing could be started.
  bool Open(const std::string& path, std::string* error,
            const std::vector<std::string>& inputs = {});

  // Appends bytes. After the first failure every later write is dropped and
  // the failure is reported by Commit; returns false once failed.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // Moves to an absolute position (for headers patched at the end); the
  // position and the size are in bytes from the start. Not possible on a
  // target written straight into when it is a pipe or a terminal.
  bool Seek(uint64_t position);
  uint64_t Tell() const { return position_; }
  // False for a pipe or a terminal written straight into.
  bool Seekable() const { return file_.Seekable(); }
  uint64_t Size();

  // Completes the content: flushes, fsyncs and closes the descriptor, so
  // that many finished outputs hold no descriptors; the target is replaced
  // only by Commit. Returns false with a message on any failure.
  bool Close(std::string* error);

  // Completes the output (Close, if not done) and renames the file over the
  // target. Returns false with a message on any failure, and then the target
  // is as it was before Open.
  bool Commit(std::string* error);

  // Drops the output; the target stays as it was.
  void Abandon();

  bool IsOpen() const { return open_; }
  bool Failed() const { return errno_ != 0; }
  // "cannot write PATH: reason" once a write has failed, else empty.
  std::string Problem() const;
  const std::string& path() const { return path_; }

 private:
  bool Flush();
  void Fail(int error_number);
  bool Finish(std::string* error);

  std::string path_;  // the target as given, for messages
  ReplacedFile file_;
  bool open_ = false;    // opened, neither committed nor abandoned
  bool closed_ = false;  // the content is complete
  int errno_ = 0;        // the first failure
  std::vector<uint8_t> buffer_;
  uint64_t position_ = 0;  // where the next byte goes
  uint64_t flushed_ = 0;   // the file offset of buffer_[0]
};

// Writes out what `out` still holds in its buffer, so that a full disk shows
// before any of a run's files is put in place. Returns false with the
// output's one-line message.
inline bool WrittenOut(OutputFile* out, std::string* error) {
  out->Size();  // writes the buffer out to learn the size
  if (!out->Failed()) return true;
  *error = out->Problem();
  return false;
}

// Writes `size` bytes as the complete content of `path`.
bool WriteFile(const std::string& path, const void* data, size_t size, std::string* error,
               const std::vector<std::string>& inputs = {});

}  // namespace support
