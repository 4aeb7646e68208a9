// advert from the command line: --help, --version, usage errors, the
// headless run's limits and what it says, and the output files when
// something goes wrong (a full disk through the hosted base's fault hook, a
// full device, a missing folder, two outputs into one file). A failed run exits non-zero with one
// line naming the file and the reason, prints no success line, and leaves every earlier file as it
// was with nothing beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/scratch.h"

namespace {

// Runs advert with `args`, its standard output and error into files in
// `logs`, and no standard input.
scratch::Outcome Advert(std::vector<std::string> args, const scratch::Folder& logs,
                        const std::vector<std::string>& environment = {}) {
  args.insert(args.begin(), ADVERT);
  return scratch::Run(args, logs, environment);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(AdvertCommandLine, MessagesAgreeWithTheExitCode) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::vector<const char*> out;  // parts of standard output; none: it is empty
    const char* err;               // the whole of standard error
  } cases[] = {
      {{"--help"},
       0,
       {"Usage: advert",
        "--fullscreen",
        "--scale N",
        "--volume P",
        "--mute",
        "--frames N",
        "--key-frame K",
        "--snap LIST",
        "--snap-4x3",
        "--end-screen FILE",
        "--record DIR",
        "--seconds S",
        "--key-at S2",
        "--every N",
        "--raw-size",
        "--ansi FILE",
        "any key ends the intro",
        "Alt+Enter",
        "Exit codes: 69 a key ended the intro",
        "2 usage error"},
       ""},
      {{"--version"}, 0, {"advert (TRB release kit) "}, ""},
      {{"--bogus"},
       2,
       {},
       "advert: The following argument was not expected: --bogus (see advert --help)\n"},
      {{"--headless"},
       2,
       {},
       "advert: --headless needs --frames N or --key-frame K, or it would never end (see "
       "advert --help)\n"},
      {{"--frames", "5"}, 2, {}, "advert: --frames requires --headless (see advert --help)\n"},
      {{"--headless", "--frames", "0"},
       2,
       {},
       "advert: --frames: a whole number of 1 or more, not '0' (see advert --help)\n"},
      {{"--headless", "--key-frame", "9", "--snap", "3"},
       2,
       {},
       "advert: --snap requires --out (see advert --help)\n"},
      {{"--headless", "--frames", "9", "--record", "D/cap"},
       2,
       {},
       "advert: --headless excludes --record (see advert --help)\n"},
      {{"--mute", "--record", "D/cap"},
       2,
       {},
       "advert: --mute excludes --record (see advert --help)\n"},
      {{"--ansi", "D/end.ans", "--mute"},
       2,
       {},
       "advert: --mute excludes --ansi (see advert --help)\n"},
      {{"--ansi", "D/no-folder/end.ans"},
       1,
       {},
       "advert: cannot create D/no-folder/end.ans: No such file or directory\n"},
      {{"--scale", "9"},
       2,
       {},
       "advert: --scale: Value 9 not in range 1 to 8 (see advert --help)\n"},
      {{"--record", "D/cap", "--seconds", "0"},
       2,
       {},
       "advert: --seconds: a number of seconds above 0 and up to 86400, not '0' (see advert "
       "--help)\n"},
      {{"--record", "D/cap", "--seconds", "43300"},
       1,
       {},
       "advert: cannot write D/cap/advert.wav: 43300.000 s of music are longer than a WAV file "
       "holds (43195 s)\n"},
      {{"--headless", "--frames", "3", "--snap", "1", "--out", "D/hs", "--end-screen",
        "D/hs/frame-00001.png"},
       2,
       {},
       "advert: --snap 1 and --end-screen name one file (D/hs/frame-00001.png) (see advert "
       "--help)\n"},
      {{"--headless", "--frames", "3", "--snap", "2", "--out", "D/hs", "--end-screen",
        "D/hs/../hs/frame-00002.png"},
       2,
       {},
       "advert: --snap 2 and --end-screen name one file (D/hs/frame-00002.png, "
       "D/hs/../hs/frame-00002.png) (see advert --help)\n"},
      {{"--headless", "--frames", "50"},
       0,
       {},
       "advert: 50 loop frames, ended by the frame limit\n"},
      {{"--headless", "--key-frame", "20"},
       69,
       {},
       "advert: 26 loop frames, ended by a key (exit code 69)\n"},
      {{"--headless", "--key-frame", "1", "--snap", "12", "--out", "D/f"},
       3,
       {},
       "advert: 11 loop frames, ended by a key (exit code 69)\n"
       "advert: loop frame 12 was never reached, no snapshot (exit code 3)\n"},
  };
  for (const Case& c : cases) {
    scratch::Folder folder("advert-cli");
    scratch::Folder logs("advert-logs");
    std::vector<std::string> args;
    std::string line = "advert";
    for (const std::string& a : c.args) {
      args.push_back(scratch::InFolder(a, folder));
      line += " " + a;
    }
    SCOPED_TRACE(line);
    const scratch::Outcome run = Advert(args, logs);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(run.err, scratch::InFolder(c.err, folder));
    if (c.out.empty()) {
      EXPECT_EQ(run.out, "");
    }
    for (const char* part : c.out) EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
    // A refused run makes nothing.
    if (c.code == 1 || c.code == 2) {
      EXPECT_TRUE(folder.Names().empty());
    }
  }
}

TEST(AdvertOutputs, FailuresChangeNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool full;  // the disk has 4 KiB free
    const char* reason;
  } cases[] = {
      {"snapshots, file system full",
       {"--headless", "--key-frame", "200", "--snap", "1,14,125", "--out", "D/"},
       true,
       "No space left on device"},
      {"end screen, file system full",
       {"--headless", "--frames", "2", "--end-screen", "D/end.bin"},
       true,
       "cannot write D/end.bin: No space left on device"},
      {"capture, file system full",
       {"--record", "D/", "--seconds", "1"},
       true,
       "No space left on device"},
      {"end screen, device full",
       {"--headless", "--frames", "2", "--end-screen", "/dev/full"},
       false,
       "cannot write /dev/full: No space left on device"},
      {"end screen, missing folder",
       {"--headless", "--frames", "2", "--end-screen", "D/nowhere/end.bin"},
       false,
       "cannot create D/nowhere/end.bin: No such file or directory"},
      {"snapshots, missing folder",
       {"--headless", "--frames", "2", "--snap", "1", "--out", "D/nowhere/frames"},
       false,
       "cannot create D/nowhere/frames: No such file or directory"},
      {"capture, missing folder",
       {"--record", "D/nowhere/cap", "--seconds", "1"},
       false,
       "cannot create D/nowhere/cap: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch::Folder folder("advert-out");
    scratch::Folder logs("advert-logs");
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"advert.gif", "earlier GIF"},          {"advert.wav", "earlier WAV"},
        {"end.bin", "earlier end screen"},      {"endscreen.png", "earlier PNG"},
        {"frame-00001.png", "earlier frame 1"}, {"frame-00125.png", "earlier frame 125"},
    };
    for (const auto& [name, content] : earlier) scratch::MakeFile(folder / name, content);
    std::vector<std::string> names;

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch::InFolder(a, folder));
    const scratch::Outcome run = Advert(
        args, logs,
        c.full ? std::vector{scratch::FullDiskEnvironment(4096)} : std::vector<std::string>{});

    EXPECT_EQ(run.code, 1) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("advert: cannot ", 0), 0u) << run.err;
    EXPECT_TRUE(Contains(run.err, scratch::InFolder(c.reason, folder))) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    for (const auto& [name, content] : earlier) {
      names.push_back(name);
      EXPECT_TRUE(scratch::ReadFile(folder / name) == content) << name;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder.Names(), names);
  }
}

// A capture's files made one by links in its folder: a usage error, and
// nothing is written.
TEST(AdvertOutputs, LinkedCaptureFilesAreAUsageError) {
  scratch::Folder folder("advert-linked");
  scratch::Folder logs("advert-logs");
  scratch::MakeFile(folder / "advert.gif", "earlier GIF");
  ASSERT_EQ(::link((folder / "advert.gif").c_str(), (folder / "advert.wav").c_str()), 0);
  const scratch::Outcome run = Advert({"--record", folder.path(), "--seconds", "0.5"}, logs);
  EXPECT_EQ(run.code, 2) << run.err;
  EXPECT_EQ(run.err, "advert: advert.gif and advert.wav name one file (" + folder.path() +
                         "/advert.gif, " + folder.path() + "/advert.wav) (see advert --help)\n");
  EXPECT_EQ(scratch::ReadFile(folder / "advert.wav"), "earlier GIF");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"advert.gif", "advert.wav"}));
}

// Snapshots hold no descriptor once written, yet replace nothing before the
// run is over: 100 of them under a limit of 64 open files.
TEST(AdvertOutputs, ManySnapshotsUnderALowFileLimit) {
  scratch::Folder folder("advert-many");
  scratch::Folder logs("advert-logs");
  std::string list = "1";
  for (int frame = 2; frame <= 100; ++frame) list += "," + std::to_string(frame);
  struct rlimit saved {};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  struct rlimit low = saved;
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  const scratch::Outcome run =
      Advert({"--headless", "--frames", "100", "--snap", list, "--out", folder.path()}, logs);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(folder.Names().size(), 100u);
  EXPECT_EQ(scratch::ReadFile(folder / "frame-00100.png").substr(1, 3), "PNG");
}

// Where the file system refuses unnamed temporary files (the fault hook's
// "named"), a capture ended by SIGINT, SIGTERM or SIGHUP removes its named
// temporary files and the folder it made; after SIGKILL the next capture
// into that folder removes what was left.
TEST(AdvertOutputs, InterruptedCapturesLeaveNothing) {
  const std::vector<std::string> named = {"KIT_FILE_FAULTS=named"};
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    scratch::Folder folder("advert-signal");
    scratch::Folder logs("advert-logs");
    const std::string cap = folder / "cap";
    const pid_t pid = scratch::Start({ADVERT, "--record", cap, "--seconds", "600"}, logs, named);
    ASSERT_GT(pid, 0);
    const bool started = scratch::PollUntil([&] {
      std::error_code error;
      int hidden = 0;
      for (const auto& entry : std::filesystem::directory_iterator(cap, error)) {
        hidden += entry.path().filename().string()[0] == '.';
      }
      return hidden == 3;
    });
    ::kill(pid, signal_number);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(started) << "no named temporary files appeared";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
    if (signal_number != SIGKILL) {
      EXPECT_TRUE(folder.Names().empty());
      continue;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(cap), {}), 3);
    const scratch::Outcome run = Advert({"--record", cap, "--seconds", "0.1"}, logs, named);
    EXPECT_EQ(run.code, 0) << run.err;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(cap)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"advert.gif", "advert.wav", "endscreen.png"}));
  }
}

}  // namespace
