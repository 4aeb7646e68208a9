// The text file service on a POSIX file system, shared by the simulated PC
// and the Linux runtime, on the hosted base for files replaced whole
// (platform/host/replaced_file.h): the content goes to a temporary file
// in the target's folder, renamed over the target only after it has been
// written completely, flushed and closed; a killed run leaves nothing, or a
// locked ".NAME.XXXXXX" that the next creation of NAME removes.
//
// The name is the program's, in code page 437; on Linux the file gets the
// UTF-8 spelling of those characters ("éé-TRB.APP" for 82h 82h), as the web
// page offers it. The content stays code page 437.
//
// Creation fails where truncating in place would: a name that is not plain
// (TextFileNameIsPlain, EINVAL; empty, ENOENT), a missing or unwritable
// folder, and an existing file that is read-only (EACCES, judged by its
// permission bits so that the superuser is refused too). A write that the
// disk takes only in part (ENOSPC, EDQUOT, EFBIG) is kShortWriteError, and
// so is a full disk or quota when the file is created or named.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/replaced_file.h"
#include "platform/textfile.h"

namespace pc {

using TextFileFaults = host::FileFaults;

// The folder that files are created in ("" = the current directory).
void TextFileSetDirectory(const std::string& directory);
// Another place for created files than the folder, set by the program
// (null: the folder, under the name asked for). The place may change the
// name before it is checked, chooses the path the file is written at, and
// takes the completed file over.
class TextFilePlace {
 public:
  virtual ~TextFilePlace() = default;
  // Changes `name` (code page 437, `length` bytes) where the place wants.
  virtual void FitName(uint8_t* name, uint8_t length) = 0;
  // Takes a place for the file `name` (code page 437; `plain` its UTF-8
  // spelling) and sets `path` to where it is written. 0 or the error number.
  virtual int Reserve(const std::string& name, const std::string& plain, std::string* path) = 0;
  // Takes over the file completed at `path`. 0 or the error number.
  virtual int Deliver() = 0;
  // Drops what Reserve took. Async-signal-safe.
  virtual void Release() = 0;
};
void TextFileSetPlace(TextFilePlace* place);
void TextFileSetFaults(const TextFileFaults& faults);
// Removes the unfinished temporary file, if any. Async-signal-safe.
void TextFileAbandon();
// The named temporary file being written, or "" (for tests).
std::string TextFileTemporaryPath();

}  // namespace pc
