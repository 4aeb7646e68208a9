// Text file service: one output file at a time, in the current directory.
//
// Every call that returns a value gives 0 on success or an error number: the
// operating system's, or kShortWriteError when a write stored fewer bytes
// than given.
// Output may be buffered; a failure inside a line is held and reported by the
// next TextFileLineEnd or TextFileClose, and nothing more is written once a
// failure is pending.
//
// The file appears under its name only when TextFileClose succeeds; until
// then an earlier file of that name stays as it was.
#pragma once

#include <cstdint>

// The error of a write that stored fewer bytes than given (a full disk):
// Turbo Pascal's "Disk write error", 101.
constexpr uint16_t kShortWriteError = 101;

// The one rule for the file's name, for every text file service: a plain
// name in the current folder. A path separator ('/' or '\\') or a drive
// colon would place the file elsewhere, "." and ".." name folders, and a NUL
// would cut the name short. An empty name is no name at all: false too.
inline bool TextFileNameIsPlain(const uint8_t* name, uint8_t length) {
  if (length == 0) return false;
  for (uint8_t i = 0; i < length; ++i) {
    const uint8_t c = name[i];
    if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
  }
  const bool dots = name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'));
  return !dots;
}

// Creates the file for writing. `name` must be a plain file name
// (TextFileNameIsPlain); any other is refused like a name the system refuses.
uint16_t TextFileCreate(const uint8_t* name, uint8_t length);
void TextFileWrite(const uint8_t* text, uint16_t length);
uint16_t TextFileLineEnd();  // CR LF
uint16_t TextFileClose();
