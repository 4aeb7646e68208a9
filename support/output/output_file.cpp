/*
 * Buffers an output in memory and hands it to a ReplacedFile, which holds it apart from the target
 * until Commit. Open refuses inputs and starts the file, and Write fills a 64 KiB buffer. Seek and
 * Size flush the buffer first, and Finish flushes and completes the content. Commit or Abandon
 * ends the output, and the destructor abandons anything that was not committed. The first failure
 * is kept in errno_, and after it every write returns false.
 */
#include "support/output/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace support {
namespace {

constexpr size_t kBufferBytes = 64 * 1024;

// The file a path names, for comparing outputs: the device and inode of an
// existing file, else the real path of its folder and its own name.
std::string Identity(const std::string& path) {
  struct stat st;
  // "-" is standard output: the file behind descriptor 1 (so that "-" and
  // /dev/stdout, or a file that the shell sent standard output to, are one).
  if (path == "-") {
    if (::fstat(STDOUT_FILENO, &st) != 0) return "standard output";
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  if (::stat(path.c_str(), &st) == 0) {
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  // A path that does not exist yet is known by its folder's real path plus its name: out/a.wav
  // uses folder out, a.wav uses ., and /a.wav uses /.
  const std::string& resolved = path;
  const size_t slash = resolved.rfind('/');
  const std::string folder =
      slash == std::string::npos ? "." : resolved.substr(0, slash ? slash : 1);
  const std::string name = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  // With a null buffer, realpath allocates the result, which is freed below; a missing folder
  // falls back to the path as given.
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    const std::string joined = std::string(real) + "/" + name;
    std::free(real);
    return "path " + joined;
  }
  return "path " + resolved;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // A path that does not exist names no file, so it matches nothing.
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string SameOutputs(const std::vector<std::pair<std::string, std::string>>& outputs) {
  std::vector<std::string> identities;
  for (const auto& output : outputs) identities.push_back(Identity(output.second));
  // Every pair is compared, and only the first matching pair is reported.
  for (size_t i = 0; i < outputs.size(); ++i) {
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (identities[i] != identities[j]) continue;
      std::string reason =
          outputs[i].first + " and " + outputs[j].first + " name one file (" + outputs[i].second;
      if (outputs[j].second != outputs[i].second) reason += ", " + outputs[j].second;
      return reason + ")";
    }
  }
  return "";
}

bool CheckOutput(const std::string& path, std::string* error,
                 const std::vector<std::string>& inputs) {
  OutputFile out;
  // Open starts the output the way a real run would, and Abandon drops it at once.
  if (!out.Open(path, error, inputs)) return false;
  out.Abandon();
  return true;
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Open(const std::string& path, std::string* error,
                      const std::vector<std::string>& inputs) {
  Abandon();
  for (const std::string& input : inputs) {
    if (SameFile(path, input)) {
      *error = "cannot write " + path + ": it is an input file" +
               (input == path ? std::string() : " (" + input + ")");
      return false;
    }
  }
  const int e = file_.Create(path);
  if (e != 0) {
    *error = FailureLine("cannot create", path, e);
    return false;
  }
  path_ = path;
  open_ = true;
  closed_ = false;
  errno_ = 0;
  buffer_.clear();
  buffer_.reserve(kBufferBytes);
  position_ = flushed_ = 0;
  return true;
}

std::string OutputFile::Problem() const {
  return errno_ == 0 ? std::string() : FailureLine("cannot write", path_, errno_);
}

void OutputFile::Fail(int error_number) {
  if (errno_ == 0) errno_ = error_number;
}

bool OutputFile::Write(const void* data, size_t size) {
  // Writing when not open records EBADF, so this write and every later one fail.
  if (!open_ || closed_) Fail(EBADF);
  if (errno_ != 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Example with 60 KiB buffered: writing 10 KiB more flushes the 60 and buffers the 10, while
  // writing 100 KiB flushes and then goes straight to the file.
  if (buffer_.size() + size > kBufferBytes) {
    if (!Flush()) return false;
    if (size >= kBufferBytes) {
      const int e = file_.Write(bytes, size);
      if (e != 0) {
        Fail(e);
        return false;
      }
      position_ += size;
      flushed_ = position_;
      return true;
    }
  }
  buffer_.insert(buffer_.end(), bytes, bytes + size);
  position_ += size;
  return true;
}

bool OutputFile::Flush() {
  if (errno_ != 0) return false;
  const int e = file_.Write(buffer_.data(), buffer_.size());
  if (e != 0) {
    Fail(e);
    return false;
  }
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool OutputFile::Seek(uint64_t position) {
  if (!open_ || closed_) Fail(EBADF);
  // Flushing first writes the buffered bytes at the offset they were meant for, before the
  // position moves.
  if (!Flush()) return false;
  const int e = file_.Seek(position);
  if (e != 0) {
    Fail(e);
    return false;
  }
  position_ = flushed_ = position;
  return true;
}

uint64_t OutputFile::Size() {
  if (!open_ || closed_ || !Flush()) return position_;
  const uint64_t size = file_.Size();
  // After a Seek back to patch a header, the position lies below the end, so the larger of the two
  // is the size.
  return size > position_ ? size : position_;
}

bool OutputFile::Finish(std::string* error) {
  if (!open_) {
    *error = FailureLine("cannot write", path_, EBADF);
    return false;
  }
  // Finishing twice is harmless; the second call returns at once.
  if (closed_) return true;
  Flush();
  // Complete's error number is recorded only when nothing failed before.
  if (errno_ == 0) Fail(file_.Complete());
  if (errno_ != 0) {
    *error = FailureLine("cannot write", path_, errno_);
    return false;
  }
  closed_ = true;
  buffer_.clear();
  buffer_.shrink_to_fit();
  return true;
}

bool OutputFile::Close(std::string* error) {
  if (Finish(error)) return true;
  Abandon();
  return false;
}

bool OutputFile::Commit(std::string* error) {
  bool ok = Finish(error);
  if (ok) {
    const int e = file_.Replace();
    if (e != 0) {
      *error = FailureLine("cannot write", path_, e);
      ok = false;
    }
  }
  // Whether or not it succeeds, the output is dropped here, so a second Commit fails with EBADF.
  Abandon();
  return ok;
}

void OutputFile::Abandon() {
  file_.Abandon();
  open_ = closed_ = false;
  buffer_.clear();
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string* error,
               const std::vector<std::string>& inputs) {
  OutputFile out;
  if (!out.Open(path, error, inputs)) return false;
  // A failed Write is recorded and then reported by Commit, so its result is not checked here.
  out.Write(data, size);
  return out.Commit(error);
}

}  // namespace support
