// The text file service in the browser: a page has no folder to write in,
// so the one output file is kept in memory and, once closed, handed to the
// page, which offers it as a download under the program's name for it.
//
// Names are judged by the one rule (TextFileNameIsPlain) with Linux's error
// numbers, so that a refused name gives the same run-time error report as
// the Linux program: an empty name is ENOENT (2), any other that is not
// plain EINVAL (22).
// Nothing else can fail: memory stands in for the disk.
#include <emscripten.h>

#include <cstdint>

#include "platform/pc/textfile_posix.h"
#include "platform/textfile.h"

EM_JS(void, web_file_closed,
      (const uint8_t* name, int name_length, const uint8_t* data, int data_length), {
        if (Module.onFile) {
          Module.onFile(HEAPU8.slice(name, name + name_length),
                        HEAPU8.slice(data, data + data_length));
        }
      });

namespace {

constexpr uint16_t kLinuxNoEntry = 2;      // ENOENT
constexpr uint16_t kLinuxBadFile = 9;      // EBADF
constexpr uint16_t kLinuxInvalid = 22;     // EINVAL
constexpr uint32_t kMaxFileBytes = 65536;  // the form's file is some 3 KB

bool g_open = false;
uint8_t g_name[256];
uint8_t g_name_length = 0;
uint8_t g_data[kMaxFileBytes];
uint32_t g_length = 0;
bool g_overflow = false;

void Put(const uint8_t* text, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    if (g_length == kMaxFileBytes) {
      g_overflow = true;
      return;
    }
    g_data[g_length++] = text[i];
  }
}

}  // namespace

namespace pc {

// The simulated PC's settings (radplay's renderer runs on it here too): a
// page has no folders and no disk to fill.
void TextFileSetDirectory(const std::string& /*directory*/) {}
void TextFileSetFaults(const TextFileFaults& /*faults*/) {}

void TextFileAbandon() {
  g_open = false;
  g_length = 0;
}

}  // namespace pc

uint16_t TextFileCreate(const uint8_t* name, uint8_t length) {
  pc::TextFileAbandon();
  if (length == 0) return kLinuxNoEntry;
  if (!TextFileNameIsPlain(name, length)) return kLinuxInvalid;
  for (uint8_t i = 0; i < length; ++i) g_name[i] = name[i];
  g_name_length = length;
  g_overflow = false;
  g_open = true;
  return 0;
}

void TextFileWrite(const uint8_t* text, uint16_t length) {
  if (g_open) Put(text, length);
}

uint16_t TextFileLineEnd() {
  if (!g_open) return kLinuxBadFile;
  static const uint8_t kCrLf[2] = {13, 10};
  Put(kCrLf, 2);
  return g_overflow ? kShortWriteError : 0;
}

uint16_t TextFileClose() {
  if (!g_open) return kLinuxBadFile;
  g_open = false;
  if (g_overflow) return kShortWriteError;
  web_file_closed(g_name, g_name_length, g_data, static_cast<int>(g_length));
  return 0;
}
