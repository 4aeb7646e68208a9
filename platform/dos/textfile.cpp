// The text file service on DOS.
//
// Safe replacement: the content goes to a temporary file in the current
// directory (~TRBnnnn.TMP, made with "create new file", so no file of the
// user is ever overwritten). At the close, after all data has reached the
// disk, the temporary file takes the final name. DOS cannot rename over an
// existing file, so an earlier file of that name is first renamed to a
// backup name (~TRBnnnn.BAK), then the temporary file is renamed to the
// final name, and only then is the backup deleted. If the second rename
// fails, the backup is renamed back. At every moment the earlier content
// exists complete under one of the two names. On any failure, and on a
// run-time error, the temporary file is deleted.
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/textfile.h"

namespace {

constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kFileExists = 80;
constexpr uint16_t kBufferBytes = 128;
constexpr uint16_t kTries = 10000;

// Attributes: read-only, hidden, system, volume label, directory.
constexpr uint8_t kNotWritable = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;

bool g_open = false;
uint16_t g_handle = 0;
char g_final[16];  // ASCIIZ
char g_temp[16];
char g_backup[16];
uint8_t g_buffer[kBufferBytes];
uint16_t g_buffered = 0;
uint16_t g_pending = 0;

// "~TRBnnnn.EXT" with the number in decimal.
void NumberedName(char* out, uint16_t number, const char* ext) {
  const char prefix[] = "~TRB";
  int n = 0;
  for (int i = 0; i < 4; ++i) out[n++] = prefix[i];
  for (int div = 1000; div > 0; div /= 10) out[n++] = static_cast<char>('0' + number / div % 10);
  out[n++] = '.';
  for (int i = 0; i < 3; ++i) out[n++] = ext[i];
  out[n] = 0;
}

// INT 21h AX=4300h: attributes of a file, or the error.
uint16_t GetAttributes(const char* name, uint8_t* attributes) {
  uint16_t error = DosCall(0x4300, name);
  if (error == 0) *attributes = static_cast<uint8_t>(dos_regs.ecx);
  return error;
}

// INT 21h AH=56h: rename; both names in our segment.
uint16_t Rename(const char* from, const char* to) {
  dos_regs = DosRegisters{};
  dos_regs.eax = 0x5600;
  dos_regs.ds = SegmentOf(from);
  dos_regs.edx = OffsetOf(from);
  dos_regs.es = SegmentOf(to);
  dos_regs.edi = OffsetOf(to);
  DosCallInt21();
  return (dos_regs.flags & kCarryFlag) ? static_cast<uint16_t>(dos_regs.eax) : 0;
}

uint16_t Delete(const char* name) {
  return DosCall(0x4100, name);
}

// Writes the buffer out. A write that stores fewer bytes than given (a full
// disk) is error 101.
void Flush() {
  uint16_t want = g_buffered;
  g_buffered = 0;
  if (g_pending != 0 || want == 0) return;
  uint16_t error = DosCall(0x4000, g_buffer, g_handle, want);
  if (error != 0) {
    g_pending = error;
  } else if (DosLastResult() < want) {
    g_pending = kShortWriteError;
  }
}

void Put(const uint8_t* data, uint16_t length) {
  while (length > 0 && g_pending == 0) {
    uint16_t room = static_cast<uint16_t>(kBufferBytes - g_buffered);
    uint16_t n = length < room ? length : room;
    for (uint16_t i = 0; i < n; ++i) g_buffer[g_buffered + i] = data[i];
    g_buffered = static_cast<uint16_t>(g_buffered + n);
    data += n;
    length = static_cast<uint16_t>(length - n);
    if (g_buffered == kBufferBytes) Flush();
  }
}

// Gives the temporary file the final name, keeping an earlier file safe.
uint16_t Replace() {
  uint8_t attributes = 0;
  uint16_t error = GetAttributes(g_final, &attributes);
  if (error == kFileNotFound) return Rename(g_temp, g_final);
  if (error != 0) return error;
  g_backup[0] = 0;
  for (uint16_t i = 0; i < kTries; ++i) {
    NumberedName(g_backup, i, "BAK");
    uint8_t ignored;
    if (GetAttributes(g_backup, &ignored) != kFileNotFound) continue;
    error = Rename(g_final, g_backup);
    if (error == 0) break;
    if (error != kAccessDenied) return error;
    g_backup[0] = 0;
  }
  if (g_backup[0] == 0) return kAccessDenied;
  error = Rename(g_temp, g_final);
  if (error != 0) {
    Rename(g_backup, g_final);
    return error;
  }
  Delete(g_backup);  // the new file is in place; a stale backup harms nothing
  return 0;
}

}  // namespace

void DosTextFileAbandon() {
  if (!g_open) return;
  DosCall(0x3E00, nullptr, g_handle);
  Delete(g_temp);
  g_open = false;
}

uint16_t TextFileCreate(const uint8_t* name, uint8_t length) {
  DosTextFileAbandon();
  g_pending = 0;
  g_buffered = 0;
  // A plain file name only (TextFileNameIsPlain); on DOS also no more than
  // 8.3's twelve characters, and no wildcard or control character, which
  // name no file. DOS itself answers such names with "path not found".
  if (!TextFileNameIsPlain(name, length) || length > 12) return kPathNotFound;
  for (uint8_t i = 0; i < length; ++i) {
    uint8_t c = name[i];
    if (c < 32 || c == '*' || c == '?') return kPathNotFound;
    g_final[i] = static_cast<char>(c);
  }
  g_final[length] = 0;
  // Fail now, as creating the file itself would, if the name is taken by
  // something that may not be overwritten.
  uint8_t attributes = 0;
  uint16_t error = GetAttributes(g_final, &attributes);
  if (error == 0 && (attributes & kNotWritable)) return kAccessDenied;
  if (error != 0 && error != kFileNotFound) return error;
  // The temporary file: INT 21h AH=5Bh creates only a file that does not
  // exist yet.
  for (uint16_t i = 0; i < kTries; ++i) {
    NumberedName(g_temp, i, "TMP");
    error = DosCall(0x5B00, g_temp, 0, 0);
    if (error == 0) {
      g_handle = DosLastResult();
      g_open = true;
      return 0;
    }
    if (error != kFileExists && error != kAccessDenied) return error;
  }
  return error;
}

void TextFileWrite(const uint8_t* text, uint16_t length) {
  if (!g_open) return;
  Put(text, length);
}

uint16_t TextFileLineEnd() {
  if (!g_open) return kInvalidHandle;
  static const uint8_t kCrLf[2] = {13, 10};
  Put(kCrLf, 2);
  return g_pending;
}

uint16_t TextFileClose() {
  if (!g_open) return kInvalidHandle;
  Flush();
  uint16_t error = DosCall(0x3E00, nullptr, g_handle);
  g_open = false;
  if (g_pending == 0) g_pending = error;
  if (g_pending == 0) g_pending = Replace();
  if (g_pending != 0) Delete(g_temp);
  return g_pending;
}
