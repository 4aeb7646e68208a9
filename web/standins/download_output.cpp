// support/output/output_file.h's output for the module player's render worker: the
// file is the page's download, not a file in the program's memory. Its
// bytes go to the page in chunks of 1 MiB as they are written, so a render
// of any length holds at most one chunk here; the page joins the chunks
// into the download (a Blob, which the browser keeps on disk when large).
//
// The first 4 KiB stay here until the commit and can be written again:
// every header (WAV 44 bytes, VGM 128 bytes) is patched at the end. A
// write further back than that, into bytes already handed over, fails as a
// seek on a pipe does. Nothing reaches the page as a download until the
// commit; an abandoned output is dropped by the page.
//
// One output at a time (the worker renders one file).
#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/output/output_file.h"

EM_JS(void, web_output_chunk, (const uint8_t* data, size_t size), {
  if (Module.onOutputChunk) Module.onOutputChunk(HEAPU8.slice(data, data + size));
});
EM_JS(void, web_output_commit, (const uint8_t* head, size_t size), {
  if (Module.onOutputCommit) Module.onOutputCommit(HEAPU8.slice(head, head + size));
});
EM_JS(void, web_output_abandon, (), {
  if (Module.onOutputAbandon) Module.onOutputAbandon();
});

namespace support {
namespace {

constexpr uint64_t kHeadBytes = 4096;
constexpr size_t kChunkBytes = 1 << 20;

uint8_t g_head[kHeadBytes];
uint64_t g_head_size = 0;  // bytes written into the head

}  // namespace

bool SameFile(const std::string& /*a*/, const std::string& /*b*/) {
  return false;  // the page reads no files by name
}

OutputFile::~OutputFile() {
  Abandon();
}

bool CheckOutput(const std::string& /*path*/, std::string* /*error*/,
                 const std::vector<std::string>& /*inputs*/) {
  return true;  // a download can always be started
}

bool OutputFile::Open(const std::string& path, std::string* /*error*/,
                      const std::vector<std::string>& /*inputs*/) {
  Abandon();
  path_ = path;
  open_ = true;
  closed_ = false;
  errno_ = 0;
  buffer_.clear();
  position_ = 0;
  flushed_ = kHeadBytes;  // buffer_ holds the bytes from here on
  g_head_size = 0;
  return true;
}

std::string OutputFile::Problem() const {
  return errno_ ? FailureLine("cannot write", path_, errno_) : std::string();
}

void OutputFile::Fail(int error_number) {
  if (errno_ == 0) errno_ = error_number;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!open_ || errno_ != 0) return false;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  if (position_ < kHeadBytes) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, kHeadBytes - position_));
    std::memcpy(g_head + position_, bytes, n);
    position_ += n;
    g_head_size = std::max(g_head_size, position_);
    bytes += n;
    size -= n;
  }
  while (size > 0) {
    if (position_ < flushed_) {
      Fail(ESPIPE);  // already with the page
      return false;
    }
    const size_t at = static_cast<size_t>(position_ - flushed_);
    const size_t n = std::min(size, kChunkBytes > at ? kChunkBytes - at : size);
    if (at + n > buffer_.size()) buffer_.resize(at + n);
    std::memcpy(buffer_.data() + at, bytes, n);
    position_ += n;
    bytes += n;
    size -= n;
    if (buffer_.size() >= kChunkBytes) Flush();
  }
  return true;
}

// Hands the bytes after the head written so far to the page.
bool OutputFile::Flush() {
  if (buffer_.empty()) return true;
  web_output_chunk(buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
  return true;
}

bool OutputFile::Seek(uint64_t position) {
  if (!open_ || errno_ != 0) return false;
  if (position >= kHeadBytes && position < flushed_) {
    Fail(ESPIPE);
    return false;
  }
  position_ = position;
  return true;
}

uint64_t OutputFile::Size() {
  return flushed_ + buffer_.size() > kHeadBytes ? flushed_ + buffer_.size() : g_head_size;
}

bool OutputFile::Commit(std::string* error) {
  if (!open_) {
    *error = "cannot write " + path_ + ": not open";
    return false;
  }
  if (Size() > g_head_size && g_head_size < kHeadBytes) Fail(EINVAL);  // a hole after the head
  if (errno_ != 0) {
    *error = Problem();
    Abandon();
    return false;
  }
  Flush();
  web_output_commit(g_head, static_cast<size_t>(g_head_size));
  open_ = false;
  return true;
}

// The content is complete; the page gets it whole at the commit.
bool OutputFile::Close(std::string* error) {
  if (!open_ || errno_ != 0) {
    *error = open_ ? Problem() : "cannot write " + path_ + ": not open";
    return false;
  }
  Flush();
  closed_ = true;
  return true;
}

void OutputFile::Abandon() {
  if (!open_) return;
  open_ = false;
  buffer_.clear();
  web_output_abandon();
}

bool WriteFile(const std::string& path, const void* data, size_t size, std::string* error,
               const std::vector<std::string>& inputs) {
  OutputFile file;
  return file.Open(path, error, inputs) && file.Write(data, size) && file.Commit(error);
}

}  // namespace support
