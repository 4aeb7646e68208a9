#include "platform/pc/textfile_posix.h"

#include <cerrno>
#include <cstring>

#include "platform/host/spool.h"
#include "platform/pc/cp437.h"
#include "platform/textfile.h"

namespace pc {
namespace {

constexpr size_t kBufferBytes = 128;

std::string g_directory;
std::string g_spool;
host::SpoolEntry g_spool_entry;
std::string g_name;  // code page 437, as asked
std::string g_name_used;
std::string g_delivered;
support::ReplacedFile g_file;
bool g_open = false;
uint8_t g_buffer[kBufferBytes];
size_t g_buffered = 0;
uint16_t g_pending = 0;

uint16_t ErrorNumber(int err) {
  return static_cast<uint16_t>(err == 0 ? EIO : err);
}

// Errors that mean the disk took fewer bytes than it was given.
uint16_t WriteError(int err) {
  return err == ENOSPC || err == EDQUOT || err == EFBIG ? kShortWriteError : ErrorNumber(err);
}

void Flush() {
  const size_t want = g_buffered;
  g_buffered = 0;
  if (g_pending != 0 || want == 0) return;
  const int err = g_file.Write(g_buffer, want);
  if (err != 0) g_pending = WriteError(err);
}

void Put(const uint8_t* data, size_t length) {
  while (length > 0 && g_pending == 0) {
    size_t room = kBufferBytes - g_buffered;
    size_t n = length < room ? length : room;
    std::memcpy(g_buffer + g_buffered, data, n);
    g_buffered += n;
    data += n;
    length -= n;
    if (g_buffered == kBufferBytes) Flush();
  }
}

}  // namespace

void TextFileSetDirectory(const std::string& directory) {
  g_directory = directory;
}
void TextFileSetSpool(const std::string& folder) {
  g_spool = folder;
}
std::string TextFileNameUsed() {
  return g_name_used;
}
std::string TextFileDelivered() {
  return g_delivered;
}
void TextFileSetFaults(const TextFileFaults& faults) {
  support::SetFileFaults(faults);
}

void TextFileAbandon() {
  g_open = false;
  g_file.Abandon();
  g_spool_entry.Release();
}

std::string TextFileTemporaryPath() {
  return g_file.TemporaryPath();
}

}  // namespace pc

using namespace pc;

uint16_t TextFileCreate(const uint8_t* name, uint8_t length) {
  TextFileAbandon();
  g_pending = 0;
  g_buffered = 0;
  if (length == 0) return ENOENT;
  // In a spool the name is the program's to choose: a character that
  // would place the file elsewhere, or hide it, becomes '_', so that no
  // caller's application is refused for its name.
  uint8_t safe[256];
  if (!g_spool.empty()) {
    for (uint8_t i = 0; i < length; ++i) {
      const uint8_t c = name[i];
      safe[i] = c == '/' || c == '\\' || c == ':' || c == 0 || (i == 0 && c == '.') ? '_' : c;
    }
    name = safe;
  }
  if (!TextFileNameIsPlain(name, length)) return EINVAL;
  std::string plain;
  for (uint8_t i = 0; i < length; ++i) plain += Cp437ToUtf8(name[i]);
  g_name.assign(reinterpret_cast<const char*>(name), length);
  g_name_used.clear();
  g_delivered.clear();
  std::string path = g_directory.empty() ? plain : g_directory + "/" + plain;
  if (!g_spool.empty()) {
    const int err = g_spool_entry.Reserve(g_spool, plain);
    if (err != 0) return ErrorNumber(err);
    path = g_spool_entry.WorkPath();
  }
  const int err = g_file.Create(path);
  if (err != 0) {
    g_spool_entry.Release();
    return ErrorNumber(err);
  }
  g_name_used = g_spool.empty() ? g_name : host::SpoolName(g_name, g_spool_entry.Number());
  g_open = true;
  return 0;
}

void TextFileWrite(const uint8_t* text, uint16_t length) {
  if (!g_open) return;
  Put(text, length);
}

uint16_t TextFileLineEnd() {
  if (!g_open) return EBADF;
  static const uint8_t kCrLf[2] = {13, 10};
  Put(kCrLf, 2);
  return g_pending;
}

uint16_t TextFileClose() {
  if (!g_open) return EBADF;
  Flush();
  g_open = false;
  if (g_pending == 0) {
    const int err = g_file.Complete();
    if (err != 0) g_pending = WriteError(err);
  }
  if (g_pending == 0) {
    const int err = g_file.Replace();
    if (err != 0) g_pending = ErrorNumber(err);
  }
  g_file.Abandon();
  if (g_pending == 0 && !g_spool.empty()) {
    const int err = g_spool_entry.Deliver();
    if (err != 0) g_pending = ErrorNumber(err);
    g_name_used = host::SpoolName(g_name, g_spool_entry.Number());
    g_delivered = g_spool_entry.Delivered();
  }
  g_spool_entry.Release();
  return g_pending;
}
