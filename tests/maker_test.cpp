// The advert maker's library: the built-in content builds the block the
// intro carries, and the block is found in a program only where it is whole
// and alone.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "content/maker/maker.h"
#include "support/png.h"

namespace {

maker::Bytes CompiledBlock() {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&IntroAssets);
  return maker::Bytes(bytes, bytes + sizeof IntroAssets);
}

// The block the intro carries, against its sources read another way: the
// pictures through libpng, the palette by its lines, the module's head by
// the RAD format's signature. An empty folder and the built-in folder given
// as files build that same block.
TEST(AdvertMaker, TheIntroCarriesItsSourcesAndAnEmptyFolderBuildsThem) {
  struct Picture {
    const char* file;
    const uint8_t* block;
    size_t bytes;
    uint32_t rows;
  };
  for (const Picture& p :
       {Picture{"top.png", TopPicture, kTopPictureBytes, kTopPictureRows},
        Picture{"corner.png", CornerPicture, kCornerPictureBytes, kCornerPictureRows}}) {
    support::PngImage png;
    std::string error;
    ASSERT_TRUE(support::ReadPng(std::string(ASSETS_DIR) + "/" + p.file, &png, &error)) << error;
    EXPECT_EQ(png.width, kScreenWidth) << p.file;
    EXPECT_EQ(png.height, p.rows) << p.file;
    ASSERT_EQ(png.pixels.size(), p.bytes) << p.file;
    EXPECT_EQ(0, std::memcmp(png.pixels.data(), p.block, p.bytes)) << p.file;
  }
  // palette.txt: "n: r g b" lines, ';' comments.
  std::ifstream palette_txt(std::string(ASSETS_DIR) + "/palette.txt");
  std::vector<int> components;
  for (std::string line; std::getline(palette_txt, line);) {
    std::istringstream words(line.substr(0, line.find(';')));
    std::string label;
    int r, g, b;
    if (words >> label >> r >> g >> b) components.insert(components.end(), {r, g, b});
  }
  ASSERT_EQ(components.size(), 768u);
  for (int i = 0; i < 768; ++i) EXPECT_EQ(DacPalette[i], components[i]) << "entry " << i / 3;
  EXPECT_EQ(0, std::memcmp(ModuleImage, "RAD by REALiTY!!\x10", 17));
  for (size_t i = ModuleImageSize; i < kModuleCapacity; ++i) ASSERT_EQ(ModuleImage[i], 0) << i;

  maker::Bytes block;
  maker::Problems problems;
  ASSERT_TRUE(maker::BuildBlock({}, &block, &problems)) << problems.front();
  EXPECT_EQ(block, CompiledBlock());
  // The built-in folder as files gives the same block.
  maker::Content content{maker::BuiltInFiles()};
  ASSERT_TRUE(maker::BuildBlock(content, &block, &problems));
  EXPECT_EQ(block, CompiledBlock());
}

TEST(AdvertMaker, PatchesTheOneWholeBlockOfAProgram) {
  const maker::Bytes block = CompiledBlock();
  maker::Bytes other = block;
  other[offsetof(IntroAssetBlock, Text)] ^= 0xFF;
  maker::Bytes program(100, 0x90);
  program.insert(program.end(), block.begin(), block.end());
  program.resize(program.size() + 50, 0);
  maker::Bytes patched;
  std::string reason;
  ASSERT_TRUE(maker::PatchExe(program, other, &patched, &reason)) << reason;
  ASSERT_EQ(patched.size(), program.size());
  EXPECT_EQ(0, std::memcmp(patched.data() + 100, other.data(), other.size()));
  EXPECT_EQ(0, std::memcmp(patched.data(), program.data(), 100));

  struct Case {
    const char* what;
    maker::Bytes program;
    const char* reason;
  };
  maker::Bytes twice = program;
  twice.insert(twice.end(), block.begin(), block.end());
  maker::Bytes cut(program.begin(), program.begin() + 100 + block.size() - 1);
  maker::Bytes old_version = program;
  old_version[100 + offsetof(IntroAssetBlock, Version)] = kAssetBlockVersion + 1;
  for (const Case& c : {Case{"two blocks", twice, "more than one content block in the program"},
                        Case{"a block cut off by the end", cut,
                             "no content block of this maker's version in the program"},
                        Case{"another version", old_version,
                             "no content block of this maker's version in the program"}}) {
    EXPECT_FALSE(maker::PatchExe(c.program, other, &patched, &reason)) << c.what;
    EXPECT_EQ(reason, c.reason) << c.what;
  }
  EXPECT_FALSE(maker::PatchExe(program, maker::Bytes(10), &patched, &reason));
}

}  // namespace
