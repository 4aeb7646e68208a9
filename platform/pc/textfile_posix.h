// The text file service on a POSIX file system, shared by the simulated PC
// and the Linux runtime, on the hosted base for files replaced whole
// (support/output/replaced_file.h): the content goes to a temporary file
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
// disk takes only in part (ENOSPC, EDQUOT, EFBIG) is kShortWriteError.
#pragma once

#include <cstdint>
#include <string>

#include "support/output/replaced_file.h"
#include "platform/textfile.h"

namespace pc {

using TextFileFaults = support::FileFaults;

// The folder that files are created in ("" = the current directory).
void TextFileSetDirectory(const std::string& directory);
// Files go to a spool folder instead ("" = off; platform/host/spool.h):
// each gets a name of its own, NAME.EXT for the first, NAME.2.EXT and on
// for later ones of the same name, and none is ever replaced. A '/', '\',
// ':' or NUL in the name, or a '.' at its start, becomes '_' there.
void TextFileSetSpool(const std::string& folder);
// The name (code page 437) that the file being written gets: the name
// asked for, or in a spool its numbered form; "" before a creation.
std::string TextFileNameUsed();
// The path of the file last completed in the spool, or "".
std::string TextFileDelivered();
void TextFileSetFaults(const TextFileFaults& faults);
// Removes the unfinished temporary file, if any. Async-signal-safe.
void TextFileAbandon();
// The named temporary file being written, or "" (for tests).
std::string TextFileTemporaryPath();

}  // namespace pc
