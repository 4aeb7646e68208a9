// radplay's output files when something goes wrong: a usage error, a module
// that is refused, an output that names the module, a full device, a full
// file system, a missing folder. Each run exits non-zero with one line
// naming the file and the reason, prints no success line, and leaves every
// earlier file as it was with nothing beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "tests/support/scratch.h"

namespace {

// Runs radplay with `args`, its standard output and error into files in
// `logs`, and no standard input.
scratch::Outcome RadPlay(std::vector<std::string> args, const scratch::Folder& logs) {
  args.insert(args.begin(), RADPLAY);
  return scratch::Run(args, logs);
}

TEST(RadplayOutputs, FailuresChangeNoFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool full;  // the folder is a full 64 KiB file system
    int code;
    const char* reason;
  } cases[] = {
      {"usage error", {"--log", "D/k.log", "--ticks", "abc"}, false, 2, "--ticks: "},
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
    if (c.full && !folder.MountSmallTmpfs()) {
      std::printf("skipped \"%s\": cannot mount a tmpfs here\n", c.name);
      continue;
    }
    const std::string module(reinterpret_cast<const char*>(ModuleImage), ModuleImageSize);
    const std::vector<std::pair<std::string, std::string>> earlier = {
        {"empty.rad", ""},        {"k.log", "earlier log\n"}, {"k.vgm", "earlier VGM"},
        {"k.wav", "earlier WAV"}, {"m.rad", module},
    };
    for (const auto& [name, content] : earlier) scratch::MakeFile(folder / name, content);

    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(scratch::InFolder(a, folder));
    const scratch::Outcome run = RadPlay(args, logs);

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
// permission bits, and says how long it played.
TEST(RadplayOutputs, SuccessReplacesTheFiles) {
  scratch::Folder folder("radplay-ok");
  scratch::Folder logs("radplay-logs");
  scratch::MakeFile(folder / "k.log", "earlier log\n", 0640);
  const scratch::Outcome run =
      RadPlay({"--ticks", "10", "--log", folder / "k.log", "--wav", folder / "k.wav"}, logs);
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "radplay: the built-in song: 10 ticks (0.5 s)\n");
  EXPECT_EQ(scratch::ReadFile(folder / "k.log").rfind("0 20 00\n", 0), 0u);
  EXPECT_EQ(scratch::ModeOf(folder / "k.log"), 0640u);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"k.log", "k.wav"}));
}

}  // namespace
