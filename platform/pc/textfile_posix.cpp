#include "platform/pc/textfile_posix.h"

#include <cerrno>
#include <cstring>

#include "platform/pc/cp437.h"
#include "platform/textfile.h"

namespace pc {
namespace {

constexpr size_t kBufferBytes = 128;

std::string g_directory;
TextFilePlace* g_place = nullptr;
host::ReplacedFile g_file;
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

// A full disk is one error whatever ran out (blocks, the quota, inodes for
// a new name): the same as a write it cut short.
uint16_t CreateError(int err) {
  return err == ENOSPC || err == EDQUOT ? kShortWriteError : ErrorNumber(err);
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
void TextFileSetPlace(TextFilePlace* place) {
  g_place = place;
}
void TextFileSetFaults(const TextFileFaults& faults) {
  host::SetFileFaults(faults);
}

void TextFileAbandon() {
  g_open = false;
  g_file.Abandon();
  if (g_place != nullptr) g_place->Release();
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
  uint8_t fitted[256];
  if (g_place != nullptr) {
    std::memcpy(fitted, name, length);
    g_place->FitName(fitted, length);
    name = fitted;
  }
  if (!TextFileNameIsPlain(name, length)) return EINVAL;
  std::string plain;
  for (uint8_t i = 0; i < length; ++i) plain += Cp437ToUtf8(name[i]);
  std::string path = g_directory.empty() ? plain : g_directory + "/" + plain;
  if (g_place != nullptr) {
    const int err =
        g_place->Reserve(std::string(reinterpret_cast<const char*>(name), length), plain, &path);
    if (err != 0) return CreateError(err);
  }
  const int err = g_file.Create(path);
  if (err != 0) {
    if (g_place != nullptr) g_place->Release();
    return CreateError(err);
  }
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
  if (g_place != nullptr) {
    if (g_pending == 0) {
      const int err = g_place->Deliver();
      if (err != 0) g_pending = CreateError(err);
    }
    g_place->Release();
  }
  return g_pending;
}
