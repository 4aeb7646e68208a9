// radplay's output files when something goes wrong: a usage error, two
// outputs into one file, a module that is refused, an output that names the
// module, a read-only file, a name too long, a full device, a full disk
// (the hosted base's fault hook), a missing folder. Each run exits non-zero with one line
// naming the file and the reason, prints no success line, and leaves every
// earlier file as it was with nothing beside it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "tests/support/scratch.h"

namespace {

// Runs radplay with `args`, its standard output and error into files in
// `logs`, and no standard input.
scratch::Outcome RadPlay(std::vector<std::string> args, const scratch::Folder& logs,
                         const std::vector<std::string>& environment = {}) {
  args.insert(args.begin(), RADPLAY);
  return scratch::Run(args, logs, environment);
}

TEST(RadplayOutputs, FailuresChangeNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool full;  // the disk has 4 KiB free
    int code;
    const char* reason;
  } cases[] = {
      {"usage error", {"--log", "D/k.log", "--ticks", "abc"}, false, 2, "--ticks: "},
      {"one new file twice",
       {"--ticks", "10", "--log", "D/dup.out", "--wav", "D/dup.out"},
       false,
       2,
       "--log and --wav name one file (D/dup.out) (see radplay --help)"},
      {"one file by two names",
       {"--ticks", "10", "--wav", "D/k.wav", "--vgm", "D/./k.wav"},
       false,
       2,
       "--wav and --vgm name one file (D/k.wav, D/./k.wav)"},
      {"one file through a link",
       {"--ticks", "10", "--log", "D/k.log", "--vgm", "D/link.log"},
       false,
       2,
       "--log and --vgm name one file"},
      {"standard output as - and as /dev/stdout",
       {"--ticks", "5", "--log", "-", "--wav", "/dev/stdout"},
       false,
       2,
       "--log and --wav name one file (-, /dev/stdout)"},
      {"read-only file",
       {"--ticks", "10", "--log", "D/ro.log"},
       false,
       1,
       "cannot create D/ro.log: Permission denied"},
      {"name too long for the folder",
       {"--ticks", "10", "--log", "D/" + std::string(256, 'e')},
       false,
       1,
       "File name too long"},
      {"module refused",
       {"D/empty.rad", "--wav", "D/k.wav"},
       false,
       3,
       "D/empty.rad: not a playable RAD 1.0 module: "},
      {"module missing",
       {"D/none.rad", "--log", "D/k.log"},
       false,
       1,
       "cannot read D/none.rad: No such file or directory"},
      {"output is the module",
       {"D/m.rad", "--log", "D/m.rad"},
       false,
       1,
       "cannot write D/m.rad: it is an input file"},
      {"output is the module by another name",
       {"D/m.rad", "--vgm", "D/./m.rad"},
       false,
       1,
       "cannot write D/./m.rad: it is an input file"},
      {"device full",
       {"--ticks", "10", "--wav", "D/k.wav", "--log", "/dev/full"},
       false,
       1,
       "cannot write /dev/full: No space left on device"},
      {"missing folder",
       {"--wav", "D/k.wav", "--vgm", "D/nowhere/b.vgm"},
       false,
       1,
       "cannot create D/nowhere/b.vgm: No such file or directory"},
      {"too long for a WAV file",
       {"--ticks", "3000000", "--wav", "D/k.wav"},
       false,
       1,
       "cannot write D/k.wav: 3000000 ticks are longer than a WAV file holds"},
      {"file system full: WAV",
       {"--wav", "D/k.wav"},
       true,
       1,
       "cannot write D/k.wav: No space left on device"},
      {"file system full: log",
       {"--log", "D/k.log"},
       true,
       1,
       "cannot write D/k.log: No space left on device"},
      {"file system full: VGM",
       {"D/m.rad", "--vgm", "D/k.vgm"},
       true,
       1,
       "cannot write D/k.vgm: No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch::Folder folder("radplay-out");
    scratch::Folder logs("radplay-logs");
    const std::string module(reinterpret_cast<const char*>(ModuleImage), ModuleImageSize);
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"empty.rad", ""},         {"k.log", "earlier log\n"},    {"k.vgm", "earlier VGM"},
        {"k.wav", "earlier WAV"},  {"link.log", "earlier log\n"}, {"m.rad", module},
        {"ro.log", "read-only\n"},
    };
    for (const auto& [name, content] : earlier) {
      if (name != "link.log")
        scratch::MakeFile(folder / name, content, name == "ro.log" ? 0444 : 0644);
    }
    ASSERT_EQ(::symlink("k.log", (folder / "link.log").c_str()), 0);

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch::InFolder(a, folder));
    const scratch::Outcome run = RadPlay(
        args, logs,
        c.full ? std::vector{scratch::FullDiskEnvironment(4096)} : std::vector<std::string>{});

    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(run.out, "");
    const std::string reason = scratch::InFolder(c.reason, folder);
    EXPECT_EQ(run.err.rfind("radplay: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    std::vector<std::string> names;
    for (const auto& [name, content] : earlier) {
      names.push_back(name);
      EXPECT_TRUE(scratch::ReadFile(folder / name) == content) << name;
    }
    EXPECT_EQ(folder.Names(), names);
  }
}

// The other side: a run that succeeds replaces the files, keeping their
// permission bits, and says how long it played; a name as long as the
// folder allows is written too.
TEST(RadplayOutputs, SuccessReplacesTheFiles) {
  scratch::Folder folder("radplay-ok");
  scratch::Folder logs("radplay-logs");
  scratch::MakeFile(folder / "k.log", "earlier log\n", 0640);
  const std::string longest(255, 'e');
  const scratch::Outcome run = RadPlay({"--ticks", "10", "--log", folder / "k.log", "--wav",
                                        folder / "k.wav", "--vgm", folder / longest},
                                       logs);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "radplay: the built-in song: 10 ticks (0.5 s)\n");
  EXPECT_EQ(scratch::ReadFile(folder / "k.log").rfind("0 20 00\n", 0), 0u);
  EXPECT_EQ(scratch::ModeOf(folder / "k.log"), 0640u);
  EXPECT_EQ(scratch::ReadFile(folder / longest).rfind("Vgm ", 0), 0u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{longest, "k.log", "k.wav"}));
}

// An output that names a descriptor is written through: the log into
// standard output as /dev/stdout; with standard output closed the run fails
// and nothing is made in its place.
TEST(RadplayOutputs, DescriptorsAreWrittenThrough) {
  scratch::Folder logs("radplay-logs");
  const scratch::Outcome piped = RadPlay({"--ticks", "2", "--log", "/dev/stdout"}, logs);
  EXPECT_EQ(piped.code, 0) << piped.err;
  EXPECT_EQ(piped.out.rfind("0 20 00\n", 0), 0u);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int err = ::open((logs / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::close(err);
    ::close(STDOUT_FILENO);
    // /proc/self/fd/1, not /dev/stdout: a program that wrongly replaced it
    // could not make a file in /proc, but would replace the machine's link.
    ::execl(RADPLAY, RADPLAY, "--ticks", "2", "--log", "/proc/self/fd/1",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(scratch::ReadFile(logs / "err"),
            "radplay: cannot create /proc/self/fd/1: Bad file descriptor\n");
}

// Where the file system refuses unnamed temporary files (the fault hook's
// "named"), a run ended by SIGINT, SIGTERM or SIGHUP removes its named
// temporary files before it dies of the signal; after SIGKILL the next run
// to the same files removes what was left.
TEST(RadplayOutputs, InterruptedRunsLeaveNothing) {
  const std::vector<std::string> named = {"KIT_FILE_FAULTS=named"};
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    scratch::Folder folder("radplay-signal");
    scratch::Folder logs("radplay-logs");
    scratch::MakeFile(folder / "i.wav", "earlier WAV");
    const std::vector<std::string> outputs = {"--wav",          folder / "i.wav", "--vgm",
                                              folder / "i.vgm", "--log",          folder / "i.log"};
    std::vector<std::string> argv = {RADPLAY, "--ticks", "200000"};
    argv.insert(argv.end(), outputs.begin(), outputs.end());
    const pid_t pid = scratch::Start(argv, logs, named);
    ASSERT_GT(pid, 0);
    const bool started = scratch::PollUntil([&] { return scratch::Hidden(folder).size() == 3; });
    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(started) << "no named temporary files appeared";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(scratch::ReadFile(folder / "i.wav"), "earlier WAV");
    if (signal_number != SIGKILL) {
      EXPECT_EQ(folder.Names(), std::vector<std::string>{"i.wav"});
      continue;
    }
    EXPECT_EQ(scratch::Hidden(folder).size(), 3u);
    std::vector<std::string> next = {"--ticks", "2"};
    next.insert(next.end(), outputs.begin(), outputs.end());
    const scratch::Outcome run = RadPlay(next, logs, named);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"i.log", "i.vgm", "i.wav"}));
  }
}

}  // namespace
