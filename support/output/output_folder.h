// Folders of outputs.
//
// An OutputFolder (makeadvert build's OUT) holds either the complete earlier
// set of files or the complete new one, whatever ends the writer.
//
// The new set is written into a temporary folder beside the target, named
// and marked as the kit's temporary files are (temporary.h):
// every file complete and synced, then the folders synced. One exchange of
// the two folders (renameat2 RENAME_EXCHANGE; a plain rename where there was
// no earlier folder) makes the new set visible at once; the parent folder is
// synced, and only then is the earlier set removed. A run ended by SIGINT,
// SIGTERM or SIGHUP removes its temporary folder; one killed (SIGKILL) leaves
// it, and the next run into the same target removes it, since it carries the
// kit's mark (never a folder without it, nor a file in it that no run
// writes).
//
// Runs into one target wait for each other: each holds a lock (flock) on the
// target's parent folder from Open to the end.
//
// The earlier folder must hold only files of the set (`names`) and their
// subfolders: the exchange replaces the whole folder, so any other file (a
// user's own, a link, a pipe) makes Open refuse the target.
//
// A RunFolder (advert's --out and --record) is the folder a run writes its
// separate output files into: made if it is missing (its parent must
// exist), and removed again, if this run made it, when the run fails or a
// terminating signal ends it, so that a failed run leaves nothing behind.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/output/temporary.h"

namespace support {

class OutputFolder {
 public:
  OutputFolder() = default;
  ~OutputFolder();  // abandons a folder that was not committed
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  // Starts the new set for the folder `path` (made, with missing parent
  // folders, if it is not there). `names` are the paths, relative to the
  // folder, of every file a set may hold ("web/index.html"); no file of the
  // set may be one of `inputs`. `waiting` is called once before this run
  // waits for another one into the same parent folder. Returns false with
  // a one-line message when the target is refused or nothing could be made.
  bool Open(const std::string& path, const std::vector<std::string>& names,
            const std::vector<std::string>& inputs, const std::function<void()>& waiting,
            std::string* error);

  // Where the new set's file `name` (one of `names`) is written, its
  // subfolders made; "" with a message on failure.
  std::string Stage(const std::string& name, std::string* error);

  // Makes the new set the folder's content in one step, then removes the
  // earlier set. Returns false with a message, and then the folder is as it
  // was before Open.
  bool Commit(std::string* error);

  // Drops the new set; the folder stays as it was.
  void Abandon();

 private:
  bool TakeTarget(const std::string& target, std::string* error);
  bool MakeParents(const std::string& target, std::string* error);
  bool LockParent(const std::function<void()>& waiting, std::string* error);
  bool CheckEarlier(const std::vector<std::string>& inputs, std::string* error);
  void RemoveStaleSets(const std::string& pattern);
  bool MakeStaging(std::string* error);
  void RemoveSet(const std::string& folder);
  bool Refuse(const std::string& message, std::string* error);

  std::string path_;      // as given, for messages
  std::string parent_;    // the real path of the parent folder
  std::string name_;      // the folder's own name in the parent
  std::string staging_;   // the temporary folder's path
  Descriptor parent_fd_;  // locked
  bool locked_ = false;
  bool existed_ = false;  // there was an earlier folder
  mode_t mode_ = 0;       // of the new folder
  std::vector<std::string> names_;
  std::vector<std::string> subfolders_;    // of the files in names_, parents first
  std::vector<std::string> made_parents_;  // missing parent folders made by Open
  std::vector<std::string> staged_folders_;
  std::deque<OnSignal> on_signal_;  // the temporary folder and all it may hold
};

// The complete set of files: (name, bytes) pairs written into `path` by an
// OutputFolder, all or none.
struct FolderFile {
  std::string name;
  std::vector<uint8_t> bytes;
};
bool WriteFolder(const std::string& path, const std::vector<std::string>& names,
                 const std::vector<FolderFile>& files, const std::vector<std::string>& inputs,
                 const std::function<void()>& waiting, std::string* error);

class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();  // removes the folder this run made, unless kept
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Returns false with a one-line message naming the folder and the reason.
  bool Make(const std::string& path, std::string* error);
  // The run succeeded: the folder stays.
  void Keep();

 private:
  std::string made_;  // the folder this run made
  OnSignal on_signal_;
};

}  // namespace support
