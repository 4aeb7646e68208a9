// Files written whole or not at all: every way a write can fail leaves the
// earlier file as it was, nothing beside it, and one line naming the file
// and the reason; with unnamed temporary files and where the file system
// refuses them (the fault hook's named temporary files), whatever ends the
// writer.
#include "support/output/output_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "support/output/replaced_file.h"
#include "tests/support/scratch.h"

namespace {

const std::string kEarlier = "the earlier file\n";

struct Case {
  const char* name;
  const char* target;   // in the scratch folder, or an absolute path
  bool full;            // the disk has 64 KiB free
  mode_t earlier_mode;  // of an earlier file at the target; 0: none
  bool target_is_input;
  bool commit;         // false: the output is dropped
  const char* reason;  // expected in the message; nullptr: succeeds
  mode_t mode;         // of the written file
};

const Case kCases[] = {
    {"new file", "out.bin", false, 0, false, true, nullptr, 0640},
    {"replaces a set-user-ID file", "out.bin", false, 06755, false, true, nullptr, 0755},
    {"refuses a read-only file", "out.bin", false, 0444, false, true, "Permission denied", 0},
    {"refuses a sticky read-only file", "out.bin", false, 01444, false, true, "Permission denied",
     0},
    {"missing folder", "no-such-folder/out.bin", false, 0, false, true, "No such file or directory",
     0},
    {"target is a folder", "", false, 0, false, true, "Is a directory", 0},
    {"target is the input", "out.bin", false, 0644, true, true, "it is an input file", 0},
    {"full file system", "out.bin", true, 06755, false, true, "No space left on device", 0},
    {"/dev/full", "/dev/full", false, 0, false, true, "No space left on device", 0},
    {"dropped", "out.bin", false, 0644, false, false, "", 0},
};

TEST(OutputFile, EveryFailureLeavesTheEarlierFile) {
  // New files get 0666 less the umask.
  struct Umask {
    mode_t saved = ::umask(027);
    ~Umask() { ::umask(saved); }
  } umask_027;
  for (bool named : {false, true}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(c.name) + (named ? ", named temporary file" : ""));
      scratch::Folder folder("output");
      support::FileFaults faults;
      faults.named_temporary = named;
      faults.disk_space = c.full ? 64 * 1024 : -1;
      support::SetFileFaults(faults);
      const std::string target = c.target[0] == '/' ? c.target : folder / c.target;
      if (c.earlier_mode != 0) scratch::MakeFile(target, kEarlier, c.earlier_mode);
      const std::vector<std::string> before = folder.Names();

      // 256 KiB: more than the full file system holds, several buffers.
      std::string content;
      for (int i = 0; content.size() < 256 * 1024; ++i) content += std::to_string(i) + "\n";
      std::string error;
      bool ok = false;
      {
        support::OutputFile out;
        std::vector<std::string> inputs;
        if (c.target_is_input) inputs.push_back(folder / "./out.bin");
        if (out.Open(target, &error, inputs)) {
          for (size_t at = 0; at < content.size(); at += 1000) {
            out.Write(content.data() + at, std::min<size_t>(1000, content.size() - at));
          }
          ok = c.commit && out.Commit(&error);
        }
      }

      if (c.reason == nullptr) {
        ASSERT_TRUE(ok) << error;
        EXPECT_TRUE(scratch::ReadFile(target) == content);
        EXPECT_EQ(scratch::ModeOf(target), c.mode);
        continue;
      }
      EXPECT_FALSE(ok);
      if (c.commit) {
        EXPECT_NE(error.find(target + ": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
      }
      if (c.earlier_mode != 0) {
        EXPECT_EQ(scratch::ReadFile(target), kEarlier);
        EXPECT_EQ(scratch::ModeOf(target), c.earlier_mode);
      }
      EXPECT_EQ(folder.Names(), before);
    }
  }
  support::SetFileFaults({});
}

// A writer ended by a signal in the middle of two outputs. Unnamed
// temporary files vanish with it; named ones are removed by the handler on
// SIGINT, SIGTERM and SIGHUP, and after SIGKILL by the next output to the
// same target, which leaves a living writer's locked file alone.
TEST(OutputFile, NothingOutlivesAnEndedWriter) {
  for (bool named : {false, true}) {
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      SCOPED_TRACE(std::string(strsignal(signal_number)) + (named ? ", named" : ""));
      scratch::Folder folder("killed");
      scratch::MakeFile(folder / "out.bin", kEarlier);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        support::FileFaults faults;
        faults.named_temporary = named;
        support::SetFileFaults(faults);
        support::OutputFile out, second;
        std::string error;
        if (!out.Open(folder / "out.bin", &error) || !second.Open(folder / "new.bin", &error)) {
          ::_exit(1);
        }
        out.Write(std::string(100000, 'x'));
        second.Write(std::string(100000, 'y'));
        ::kill(::getpid(), signal_number);
        ::_exit(2);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status));
      EXPECT_EQ(WTERMSIG(status), signal_number);
      EXPECT_EQ(scratch::ReadFile(folder / "out.bin"), kEarlier);
      if (signal_number != SIGKILL || !named) {
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"out.bin"});
        continue;
      }
      // SIGKILL leaves the named files; the next run's outputs to those
      // targets remove them, but not the file of a writer still at work.
      EXPECT_EQ(folder.Names().size(), 3u);
      support::FileFaults faults;
      faults.named_temporary = true;
      support::SetFileFaults(faults);
      support::OutputFile living;
      std::string error;
      ASSERT_TRUE(living.Open(folder / "new.bin", &error)) << error;
      EXPECT_EQ(folder.Names().size(), 3u);  // out.bin's leftover, new.bin's living file
      ASSERT_TRUE(support::WriteFile(folder / "out.bin", "next", 4, &error)) << error;
      EXPECT_EQ(folder.Names().size(), 2u);
      ASSERT_TRUE(support::WriteFile(folder / "new.bin", "next", 4, &error)) << error;
      EXPECT_EQ(folder.Names().size(), 3u);  // the living file stays
      living.Abandon();
      EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.bin", "out.bin"}));
      support::SetFileFaults({});
    }
  }
}

// Only the kit's own leftovers are removed: a user's files named like
// temporary files (".NAME." and six letters or digits, or even the kit's
// temporary name without its mark) stay; a killed writer's file goes.
TEST(OutputFile, UsersFilesOfSimilarNamesStay) {
  scratch::Folder folder("similar");
  const std::vector<std::string> users = {".out.wav.backup", ".out.wav.keep12",
                                          ".out.wav.trb-kit-temporary.abc123", ".ADVERT.EXE.backup",
                                          ".index.html.bak001"};
  for (const std::string& name : users) scratch::MakeFile(folder / name, "the user's " + name);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    support::FileFaults faults;
    faults.named_temporary = true;
    support::SetFileFaults(faults);
    support::OutputFile out;
    std::string error;
    if (!out.Open(folder / "out.wav", &error)) ::_exit(1);
    out.Write(std::string(100000, 'x'));
    ::kill(::getpid(), SIGKILL);
    ::_exit(2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(folder.Names().size(), users.size() + 1);  // the killed writer's file
  for (bool named : {true, false}) {
    support::FileFaults faults;
    faults.named_temporary = named;
    support::SetFileFaults(faults);
    for (const char* target : {"out.wav", "ADVERT.EXE", "index.html"}) {
      std::string error;
      ASSERT_TRUE(support::WriteFile(folder / target, "new", 3, &error)) << error;
    }
  }
  support::SetFileFaults({});
  std::vector<std::string> expected = users;
  expected.insert(expected.end(), {"ADVERT.EXE", "index.html", "out.wav"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder.Names(), expected);
  for (const std::string& name : users) {
    EXPECT_EQ(scratch::ReadFile(folder / name), "the user's " + name);
  }
}

// The temporary name fits whatever the target's name may be: up to the
// folder's longest name (255 bytes here); a longer one is refused at Open.
TEST(OutputFile, NamesUpToTheLongestAreWritten) {
  for (bool named : {false, true}) {
    for (size_t length : {1, 247, 248, 254, 255, 256}) {
      SCOPED_TRACE(std::to_string(length) + (named ? ", named" : ""));
      scratch::Folder folder("long");
      support::FileFaults faults;
      faults.named_temporary = named;
      support::SetFileFaults(faults);
      const std::string target = folder / std::string(length, 'e');
      support::OutputFile out;
      std::string error;
      const bool opened = out.Open(target, &error);
      if (length > 255) {
        EXPECT_FALSE(opened);
        EXPECT_NE(error.find("File name too long"), std::string::npos) << error;
        EXPECT_TRUE(folder.Names().empty());
        continue;
      }
      ASSERT_TRUE(opened) << error;
      out.Write("long", 4);
      ASSERT_TRUE(out.Commit(&error)) << error;
      EXPECT_EQ(scratch::ReadFile(target), "long");
      EXPECT_EQ(folder.Names().size(), 1u);
    }
  }
  support::SetFileFaults({});
}

// A path naming a descriptor is written through, never replaced; one whose
// descriptor is not open is refused, and nothing is made in its place.
TEST(OutputFile, DescriptorsAreWrittenThrough) {
  scratch::Folder folder("descriptor");
  scratch::MakeFile(folder / "held.bin", kEarlier);
  const int held = ::open((folder / "held.bin").c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(held, 0);
  struct stat before {};
  ::stat((folder / "held.bin").c_str(), &before);
  // Through the descriptor itself: each output goes on at its offset.
  std::string expected;
  for (const std::string& path :
       {"/proc/self/fd/" + std::to_string(held), "/dev/fd/" + std::to_string(held),
        "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held)}) {
    SCOPED_TRACE(path);
    std::string error;
    ASSERT_TRUE(support::WriteFile(path, "through", 7, &error)) << error;
    expected += "through";
    struct stat after {};
    ::stat((folder / "held.bin").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);  // the same file, not a replacement
    EXPECT_EQ(scratch::ReadFile(folder / "held.bin"), expected);
  }
  ::close(held);
  for (const std::string& path : {std::string("/proc/self/fd/"), std::string("/dev/fd/")}) {
    std::string error;
    EXPECT_FALSE(support::WriteFile(path + std::to_string(held), "x", 1, &error));
    EXPECT_NE(error.find("Bad file descriptor"), std::string::npos) << error;
  }
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"held.bin"});
}

// A closed standard output is an error, in a child whose standard output
// is closed. (Named through /proc, not /dev/stdout: a writer that wrongly
// replaced it could make no file in /proc, but would replace the machine's
// /dev/stdout.)
TEST(OutputFile, AClosedStandardOutputIsAnError) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDOUT_FILENO);
    std::string error;
    const bool ok = support::WriteFile("/proc/self/fd/1", "x", 1, &error);
    ::_exit(!ok && error.find("Bad file descriptor") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Outputs that name one file, however they spell it.
TEST(OutputFile, SameOutputsAreFound) {
  scratch::Folder folder("same");
  scratch::MakeFile(folder / "a", "a");
  ASSERT_EQ(::symlink("a", (folder / "link").c_str()), 0);
  ASSERT_EQ(::link((folder / "a").c_str(), (folder / "hard").c_str()), 0);
  struct Case {
    std::string first, second;
    bool same;
  } cases[] = {
      {folder / "a", folder / "a", true},    {folder / "new", folder / "./new", true},
      {folder / "a", folder / "link", true}, {folder / "a", folder / "hard", true},
      {folder / "a", folder / "b", false},   {folder / "new", folder / "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " " + c.second);
    const std::string reason = support::SameOutputs({{"--one", c.first}, {"--two", c.second}});
    EXPECT_EQ(!reason.empty(), c.same) << reason;
    if (c.same) {
      EXPECT_EQ(reason.rfind("--one and --two name one file (", 0), 0u) << reason;
    }
  }
}

// Closed outputs hold no descriptor and replace nothing until committed:
// 100 of them under a limit of 64 open files.
TEST(OutputFile, ClosedOutputsHoldNoDescriptors) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    scratch::Folder folder("closed");
    scratch::MakeFile(folder / "f0", kEarlier);
    support::FileFaults faults;
    faults.named_temporary = named;
    support::SetFileFaults(faults);
    struct rlimit saved {};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    struct rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<support::OutputFile> outs(100);
    std::string error;
    bool ok = true;
    for (size_t i = 0; i < outs.size() && ok; ++i) {
      ok = outs[i].Open(folder / ("f" + std::to_string(i)), &error);
      ok = ok && outs[i].Write(std::to_string(i)) && outs[i].Close(&error);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(scratch::ReadFile(folder / "f0"), kEarlier);
    for (support::OutputFile& out : outs) ASSERT_TRUE(out.Commit(&error)) << error;
    EXPECT_EQ(scratch::ReadFile(folder / "f0"), "0");
    EXPECT_EQ(scratch::ReadFile(folder / "f99"), "99");
    EXPECT_EQ(folder.Names().size(), 100u);
  }
  support::SetFileFaults({});
}

TEST(OutputFile, ASymbolicLinkIsFollowed) {
  scratch::Folder folder("link");
  scratch::MakeFile(folder / "out.bin", kEarlier, 0600);
  ASSERT_EQ(::symlink("out.bin", (folder / "link.bin").c_str()), 0);
  std::string error;
  ASSERT_TRUE(support::WriteFile(folder / "link.bin", "new", 3, &error)) << error;
  EXPECT_EQ(scratch::ReadFile(folder / "out.bin"), "new");
  EXPECT_EQ(scratch::ModeOf(folder / "out.bin"), 0600u);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.bin"));
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"link.bin", "out.bin"}));
}

TEST(OutputFile, SeekPatchesAWrittenStream) {
  scratch::Folder folder("seek");
  support::OutputFile out;
  std::string error;
  ASSERT_TRUE(out.Open(folder / "s.bin", &error)) << error;
  std::string expected(100000, 'a');
  out.Write(expected);
  ASSERT_TRUE(out.Seek(2));
  out.Write("HEAD", 4);
  expected.replace(2, 4, "HEAD");
  EXPECT_EQ(out.Tell(), 6u);
  EXPECT_EQ(out.Size(), 100000u);
  ASSERT_TRUE(out.Seek(out.Size()));
  out.Write("end", 3);
  expected += "end";
  ASSERT_TRUE(out.Commit(&error)) << error;
  EXPECT_TRUE(scratch::ReadFile(folder / "s.bin") == expected);
}

}  // namespace
