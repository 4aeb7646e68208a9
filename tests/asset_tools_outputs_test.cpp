// The asset tools' output files when a write fails: a missing folder, a full
// device, a full disk (the hosted base's fault hook). Each run exits 1 with one line naming the
// file and the reason, prints no success line, and leaves every earlier file as it was with nothing
// beside it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

namespace {

// Where the output that fails is put.
enum class Place {
  kMissingFolder,  // a folder that does not exist
  kDeviceFull,     // a link to /dev/full, which refuses every write
  kFullFileSystem  // the scratch folder, on a disk with no space left
};

// Replaces "S/" with the asset sources' folder, "F/NAME" or "F" with the
// place of the failing output, and "D/" with the scratch folder.
std::string Resolve(const std::string& arg, Place place, const scratch::Folder& folder) {
  if (arg.rfind("S/", 0) == 0) return std::string(ASSETS_DIR) + arg.substr(1);
  if (arg == "S") return ASSETS_DIR;
  if (arg.rfind("D/", 0) == 0) return folder / arg.substr(2);
  if (arg == "D") return folder.path();
  if (arg == "F" || arg.rfind("F/", 0) == 0) {
    const std::string name = arg.substr(1);  // "" or "/NAME"
    switch (place) {
      case Place::kMissingFolder:
        return folder / ("nowhere" + name);
      case Place::kDeviceFull:
        return folder / "full";
      case Place::kFullFileSystem:
        return folder.path() + name;
    }
  }
  return arg;
}

TEST(AssetToolOutputs, FailuresChangeNoFile) {
  // Each tool's first output is the one that fails ("F"); the files named
  // in `earlier` are in the scratch folder before the run and must stay.
  struct Tool {
    const char* name;
    std::vector<std::string> args;
    const char* failing;  // the failing output's file name
    std::vector<std::string> earlier;
    bool to_file;  // the failing output is a file (else a folder)
  } const tools[] = {
      {"fontgen",
       {FONTGEN, CONSOLE_FONTS "/cp865-8x14.psf.gz", CONSOLE_FONTS "/lat1-14.psf.gz", "F/font.h"},
       "font.h",
       {"font.h"},
       true},
      {"textscreen",
       {TEXTSCREEN, "--cpp", "F/end.cpp", "--include", "assets.h", "S/end.screen"},
       "end.cpp",
       {"end.cpp"},
       true},
      {"textscreen",
       {TEXTSCREEN, "--bin-dir", "F", "S/end.screen"},
       "EndScreen.bin",
       {"EndScreen.bin"},
       false},
      {"textscreen",
       {TEXTSCREEN, "--png-dir", "F", "--font", PREVIEW_FONT, "S/end.screen"},
       "EndScreen.png",
       {"EndScreen.png"},
       false},
      {"advert_content",
       {ADVERT_CONTENT, "S", "F/block.cpp", "D/builtin.cpp", "D/content.bin", "D"},
       "block.cpp",
       {"block.cpp", "builtin.cpp", "content.bin", "palette.dac"},
       true},
      {"intro_assetc",
       {INTRO_ASSETC, "preview-picture", "S/top.png", "S/palette.txt", "F/top.png", "1"},
       "top.png",
       {"top.png"},
       true},
      {"radsong",
       {RADSONG, "S/song.txt", "F/song.rad", "D/song.cpp"},
       "song.rad",
       {"song.rad", "song.cpp"},
       true},
  };
  const struct {
    const char* name;
    Place place;
    const char* reason;  // after "cannot create|write PATH: "
  } places[] = {
      {"missing folder", Place::kMissingFolder, "No such file or directory"},
      {"device full", Place::kDeviceFull, "No space left on device"},
      {"file system full", Place::kFullFileSystem, "No space left on device"},
  };
  for (const auto& tool : tools) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(tool.name) + " writing " + tool.failing + ": " + place.name);
      if (place.place == Place::kDeviceFull && !tool.to_file) continue;
      scratch::Folder folder("asset-tool-out");
      scratch::Folder logs("asset-tool-logs");
      for (const std::string& name : tool.earlier) scratch::MakeFile(folder / name, "earlier");
      // Through a link, so that a tool that wrongly removes or renames over
      // its target on a failure takes the link, never the device.
      if (place.place == Place::kDeviceFull) {
        ASSERT_EQ(::symlink("/dev/full", (folder / "full").c_str()), 0);
      }
      const std::vector<std::string> names = folder.Names();

      std::vector<std::string> argv;
      for (const std::string& arg : tool.args) argv.push_back(Resolve(arg, place.place, folder));
      const scratch::Outcome run = scratch::Run(argv, logs,
                                                place.place == Place::kFullFileSystem
                                                    ? std::vector{scratch::FullDiskEnvironment(0)}
                                                    : std::vector<std::string>{});

      EXPECT_EQ(run.code, 1) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err.rfind(std::string(tool.name) + ": cannot ", 0), 0u) << run.err;
      const std::string failing = Resolve(std::string("F/") + tool.failing, place.place, folder);
      EXPECT_NE(run.err.find(" " + failing + ": " + place.reason + "\n"), std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
      for (const std::string& name : tool.earlier) {
        EXPECT_EQ(scratch::ReadFile(folder / name), "earlier") << name;
      }
      EXPECT_EQ(folder.Names(), names);
      if (place.place == Place::kDeviceFull) {
        std::error_code missing;
        EXPECT_EQ(std::filesystem::read_symlink(folder / "full", missing), "/dev/full");
      }
    }
  }
}

}  // namespace
