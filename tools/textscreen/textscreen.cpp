// textscreen: compiles readable 80x25 text-screen sources into the bytes a
// program copies to the colour text buffer, and draws them as pictures.
//
//   textscreen [--cpp OUT.cpp [--include HEADER]] [--bin-dir DIR]
//              [--png-dir DIR --font FONT.psf.gz] SOURCE...
//   textscreen --decompile NAME SCREEN.bin OUT.screen
//
// --cpp writes one C++ file with a constant array per screen and art block.
// --bin-dir writes a raw 4000-byte DIR/<Name>.bin per screen (the 80x25
// character/attribute format that text-mode art editors open) and
// DIR/<Name>.txt per block of file art (code page 437 lines ended by CR LF).
// --png-dir draws DIR/<Name>.png per screen and art block in a console font.
// --decompile turns a raw screen file, as an art editor saves it, back into a
// source that compiles to the same 4000 bytes.
//
// Every output file is replaced only once it is complete. On a fault the
// tool says why in one line and exits 1; the file it was writing stays as it
// was.
//
// A source is UTF-8 text. Lines starting with '#' are comments.
//
//   screen <Name>            an 80x25 screen image called <Name>
//   key <k> <hex> [note]     colour key <k> (one ASCII character) stands for
//                            attribute <hex> (background x 16 + foreground)
//   chars                    25 rows follow, each |<80 cells>|, each cell the
//                            glyph its code page 437 code shows; code 0 is
//                            written U+2400 (see kCodeZero)
//   colours                  25 rows follow, each |<80 colour keys>|
//   logo-lines <Name> <w>... the first rows of the screen redrawn as plain
//                            file art, row r cut to width w_r (see FileArt)
//   address <Name> <col> <row> <len>
//                            the text at (col,row), 1-based, as a
//                            length-prefixed string <Name>
//
//   art <Name>               lines of plain file art called <Name>
//   lines                    rows follow, each |<characters>| (the bars
//                            only delimit, so trailing spaces stay visible)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/pc/cp437.h"
#include "support/output/output_file.h"
#include "support/printable.h"
#include "support/cli.h"
#include "tools/textscreen/preview.h"
#include "content/sources/screen_source.h"

namespace {

using sources::ArtBlock;
using sources::CellsOf;
using sources::ImageOf;
using sources::kColumns;
using sources::kRows;
using sources::kScreenBytes;
using sources::Screen;
using sources::SpellingOf;

[[noreturn]] void Fail(const std::string& message) {
  support::Report("textscreen", message);
  std::exit(1);
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  Fail(where + ": " + what);
}

void WriteBytes(std::ostream& out, const uint8_t* bytes, size_t count, const char* indent) {
  for (size_t i = 0; i < count; ++i) {
    if (i % 16 == 0) out << indent;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X,", bytes[i]);
    out << hex << ((i % 16 == 15 || i + 1 == count) ? "\n" : " ");
  }
}

void WriteArt(std::ostream& out, const ArtBlock& block) {
  out << "\nconst ArtLine " << block.name << "[" << block.lines.size() << "] = {\n";
  for (const auto& line : block.lines) {
    out << "    {" << line.size() << ",\n     {\n";
    WriteBytes(out, line.data(), line.size(), "         ");
    out << "     }},\n";
  }
  out << "};\n";
}

// The files the run reads; no output may replace one of them.
std::vector<std::string> input_files;

// Replaces `path` with `bytes` once they are all on the disk; on a failure
// the earlier file stays as it was and the tool stops with the reason.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::string error;
  if (!support::WriteFile(path, bytes.data(), bytes.size(), &error, input_files)) {
    support::Report("textscreen", error);
    std::exit(1);
  }
}

void WriteArtText(const std::string& path, const ArtBlock& block) {
  std::string text;
  for (const auto& line : block.lines) {
    text.append(line.begin(), line.end());
    text += "\r\n";
  }
  WriteFile(path, text);
}

// Writes a raw 80x25 screen file as a readable source: the way back from a
// text-mode art editor. Attributes on black are keyed by their foreground's
// hex digit, the others by letters in order of attribute.
void Decompile(const std::string& name, const std::string& bin_path, const std::string& out_path) {
  std::ifstream in(bin_path, std::ios::binary);
  if (!in) Fail(bin_path, "cannot open");
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() != kScreenBytes) Fail(bin_path, "not an 80x25 screen of 4000 bytes");
  static const char* const kColourNames[16] = {
      "black",     "blue",          "green",     "cyan",       "red",         "magenta",
      "brown",     "light grey",    "dark grey", "light blue", "light green", "light cyan",
      "light red", "light magenta", "yellow",    "white"};
  std::map<uint8_t, char> key_of;
  for (size_t i = 1; i < image.size(); i += 2) key_of[static_cast<uint8_t>(image[i])] = 0;
  const std::string letters =
      "abcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ!\"$%&'()*+,-./:;<=>?@";
  size_t next_letter = 0;
  for (auto& [attribute, key] : key_of) {
    if (attribute < 0x10) {
      key = "0123456789ABCDEF"[attribute];
    } else {
      if (next_letter == letters.size()) Fail(bin_path, "too many attributes for one-letter keys");
      key = letters[next_letter++];
    }
  }
  std::ostringstream out;
  out << "# " << name << ", made from " << bin_path.substr(bin_path.rfind('/') + 1) << ".\n\n";
  out << "screen " << name << "\n\n";
  for (const auto& [attribute, key] : key_of) {
    char line[96];
    std::snprintf(line, sizeof line, "key %c %02X  %s on %s%s\n", key, attribute,
                  kColourNames[attribute & 0x0F], kColourNames[(attribute >> 4) & 0x07],
                  attribute & 0x80 ? ", blinking" : "");
    out << line;
  }
  out << "\nchars\n";
  for (int r = 0; r < kRows; ++r) {
    std::string row = "|";
    for (int c = 0; c < kColumns; ++c)
      pc::AppendUtf8(row, SpellingOf(static_cast<uint8_t>(image[(r * kColumns + c) * 2])));
    out << row << "|\n";
  }
  out << "\ncolours\n";
  for (int r = 0; r < kRows; ++r) {
    out << '|';
    for (int c = 0; c < kColumns; ++c)
      out << key_of[static_cast<uint8_t>(image[(r * kColumns + c) * 2 + 1])];
    out << "|\n";
  }
  WriteFile(out_path, out.str());
}

// The C++ arrays of the screens (with their art and address fields) and
// the free art blocks, as the program's screens header declares them.
std::string CppSource(const std::vector<std::string>& sources, const std::string& header,
                      const std::deque<Screen>& screens, const std::deque<ArtBlock>& art) {
  std::ostringstream cpp;
  cpp << "// Generated by tools/textscreen from";
  for (const std::string& source : sources) cpp << " " << source.substr(source.rfind('/') + 1);
  cpp << ". Do not edit.\n";
  if (!header.empty()) cpp << "#include \"" << header << "\"\n";
  for (const Screen& screen : screens) {
    const std::vector<uint8_t> image = ImageOf(screen);
    cpp << "\nconst uint8_t " << screen.name << "[" << image.size() << "] = {\n";
    WriteBytes(cpp, image.data(), image.size(), "    ");
    cpp << "};\n";
    for (const ArtBlock& block : screen.derived_art) WriteArt(cpp, block);
    if (!screen.address_name.empty()) {
      std::vector<uint8_t> counted{static_cast<uint8_t>(screen.address.size())};
      counted.insert(counted.end(), screen.address.begin(), screen.address.end());
      cpp << "\nconst uint8_t " << screen.address_name << "[" << counted.size() << "] = {\n";
      WriteBytes(cpp, counted.data(), counted.size(), "    ");
      cpp << "};\n";
    }
  }
  for (const ArtBlock& block : art) WriteArt(cpp, block);
  return cpp.str();
}

// Every screen's and art block's raw file (into `bin_dir`) and picture
// (into `png_dir`), where those are given.
void WriteScreenFiles(const std::deque<Screen>& screens, const std::deque<ArtBlock>& art,
                      const std::string& bin_dir, const std::string& png_dir,
                      const textscreen::ConsoleFont& font) {
  std::vector<const ArtBlock*> all_art;
  for (const Screen& screen : screens)
    for (const ArtBlock& block : screen.derived_art) all_art.push_back(&block);
  for (const ArtBlock& block : art) all_art.push_back(&block);
  std::string error;
  if (!bin_dir.empty()) {
    for (const Screen& screen : screens) {
      const std::vector<uint8_t> image = ImageOf(screen);
      WriteFile(bin_dir + "/" + screen.name + ".bin", std::string(image.begin(), image.end()));
    }
    for (const ArtBlock* block : all_art)
      WriteArtText(bin_dir + "/" + block->name + ".txt", *block);
  }
  if (!png_dir.empty()) {
    for (const Screen& screen : screens) {
      if (!textscreen::WritePreview(font, ImageOf(screen), png_dir + "/" + screen.name + ".png",
                                    input_files, &error))
        Fail(error);
    }
    for (const ArtBlock* block : all_art) {
      if (!textscreen::WritePreview(font, CellsOf(*block), png_dir + "/" + block->name + ".png",
                                    input_files, &error))
        Fail(error);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compiles 80x25 text-screen sources into C++ arrays, raw screen files and pictures.",
               "textscreen"};
  support::AddVersionAndFaultCodes(app, "textscreen");
  std::string cpp_path, header, bin_dir, png_dir, font_path;
  std::vector<std::string> sources, decompile;
  auto* cpp_option = app.add_option("--cpp", cpp_path, "Write the C++ arrays to this file");
  app.add_option("--include", header, "Header that the C++ file includes")->needs(cpp_option);
  app.add_option("--bin-dir", bin_dir,
                 "Write <Name>.bin per screen and <Name>.txt per art block here");
  auto* png_option =
      app.add_option("--png-dir", png_dir, "Draw <Name>.png per screen and art block here");
  auto* font_option = app.add_option("--font", font_path, "PSF1 console font for the pictures")
                          ->check(CLI::ExistingFile);
  png_option->needs(font_option);
  font_option->needs(png_option);
  auto* decompile_option =
      app.add_option("--decompile", decompile,
                     "Turn a raw screen file back into a source: NAME SCREEN.bin OUT.screen")
          ->expected(3)
          ->excludes(cpp_option, png_option)
          ->excludes("--bin-dir");
  app.add_option("sources", sources, "Screen sources")->excludes(decompile_option);
  app.callback([&] {
    if (decompile.empty() && sources.empty())
      throw CLI::ValidationError("give SOURCE files to compile, or --decompile");
    if (decompile.empty() && cpp_path.empty() && bin_dir.empty() && png_dir.empty())
      throw CLI::ValidationError("nothing to write: give --cpp, --bin-dir or --png-dir");
  });
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "textscreen");
      exit_code >= 0) {
    return exit_code;
  }
  input_files = sources;
  if (!font_path.empty()) input_files.push_back(font_path);
  if (!decompile.empty()) {
    input_files.push_back(decompile[1]);
    Decompile(decompile[0], decompile[1], decompile[2]);
    return 0;
  }

  textscreen::ConsoleFont font;
  std::string error;
  if (!png_dir.empty()) {
    if (!formats::LoadPsf(font_path, &font, &error)) Fail("--font", error);
    if (!font.has_table)
      Fail("--font", font_path + ": a PSF1 console font without a Unicode table");
  }

  std::deque<Screen> screens;  // a deque keeps the parser's pointers valid
  std::deque<ArtBlock> art;
  for (const std::string& source : sources) {
    std::ifstream in(source, std::ios::binary);
    if (!in) Fail(source, "cannot open");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!sources::ParseSource(source, text, &screens, &art, &error)) Fail(error);
  }

  WriteScreenFiles(screens, art, bin_dir, png_dir, font);
  if (cpp_path.empty()) return 0;

  WriteFile(cpp_path, CppSource(sources, header, screens, art));
  return 0;
}
