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
#include "support/output_file.h"
#include "tools/cli.h"
#include "tools/textscreen/preview.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr size_t kScreenBytes = kRows * kColumns * 2;

// Code 0 shows the same blank glyph as the space, yet it is a different byte
// in the image. A source spells it U+2400 (symbol for null) so that the two
// stay apart and an editor shows where code 0 lies.
constexpr uint32_t kCodeZero = 0x2400;

struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = 0x07;
};

struct ArtBlock {
  std::string name;
  std::vector<std::vector<uint8_t>> lines;
};

struct Screen {
  std::string name;
  Cell cells[kRows][kColumns];
  std::vector<ArtBlock> derived_art;
  std::string address_name;
  std::vector<uint8_t> address;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "textscreen: %s\n", message.c_str());
  std::exit(1);
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  Fail(where + ": " + what);
}

// The code page 437 code a source's code point stands for, or -1.
int CodeOf(uint32_t code_point) {
  return code_point == kCodeZero ? 0 : pc::Cp437FromUnicode(code_point);
}

// The code point a source spells `code` with.
uint32_t SpellingOf(uint8_t code) {
  return code == 0 ? kCodeZero : pc::Cp437ToUnicode(code);
}

// Splits UTF-8 text into code points; false on a malformed sequence.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* out) {
  out->clear();
  for (size_t i = 0; i < text.size();) {
    uint32_t code_point;
    const size_t taken = pc::DecodeUtf8(text.data() + i, text.size() - i, &code_point);
    if (taken == 0) return false;
    out->push_back(code_point);
    i += taken;
  }
  return true;
}

// The text between the first and the last '|' of a row line.
bool RowBody(const std::string& line, std::string* body) {
  const size_t first = line.find('|');
  const size_t last = line.rfind('|');
  if (first != 0 || last == first) return false;
  *body = line.substr(first + 1, last - first - 1);
  return true;
}

bool IsArtShape(uint8_t c) {
  return c == 0xB0 || c == 0xB1 || c == 0xB2 || c == 0xDB || c == 0xDC || c == 0xDD || c == 0xDE ||
         c == 0xDF || c == 0xFE;
}

// How bright a text colour looks: 0 black, 1 dark grey, 2 the dim colours,
// 3 light grey, 4 the bright colours.
int Brightness(int colour) {
  if (colour == 0) return 0;
  if (colour == 8) return 1;
  if (colour < 7) return 2;
  if (colour == 7) return 3;
  return 4;
}

// One cell of a coloured screen redrawn for a plain text file, where shades
// stand in for colours: a cell that is filled all over becomes a full block,
// a dark shade or a light shade by its brightness; half blocks and the small
// square keep their shape; letters stay letters. Every cell that shows
// something on the screen shows something in the file and vice versa.
uint8_t FileArt(Cell cell) {
  const uint8_t c = cell.character;
  const int fg = cell.attribute & 0x0F;
  const int bg = (cell.attribute >> 4) & 0x07;
  const bool blank = c == ' ' || c == 0 || c == 0xFF;
  if (!blank && !IsArtShape(c)) return c;
  if (bg == 0) {
    if (blank || fg == 0) return ' ';
    switch (c) {
      case 0xDC:
      case 0xDD:
      case 0xDE:
      case 0xDF:
      case 0xFE:
        return c;
      case 0xB0:
        return 0xB0;
      case 0xB1:
        return Brightness(fg) >= 3 ? 0xB2 : 0xB0;
      case 0xB2:
        return Brightness(fg) >= 2 ? 0xB2 : 0xB0;
      default:  // full block
        break;
    }
  }
  // The whole cell is coloured: mix its two colours by how much of the cell
  // the foreground covers, in quarters (a light shade a quarter, a half block
  // or a medium shade half, a dark shade three quarters, a full block all).
  int quarters = 0;
  switch (c) {
    case 0xB0:
    case 0xFE:
      quarters = 1;
      break;
    case 0xB1:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      quarters = 2;
      break;
    case 0xB2:
      quarters = 3;
      break;
    case 0xDB:
      quarters = 4;
      break;
    default:  // blank: the background only
      break;
  }
  const int mix = Brightness(bg) * (4 - quarters) + Brightness(fg) * quarters;
  if (mix >= 12) return 0xDB;
  if (mix >= 8) return 0xB2;
  return 0xB0;
}

// Reads one source: a directive per line, each handled by one function;
// a screen is completed (colours, logo lines, address) when the next
// screen or art block begins, or at the end.
class SourceReader {
 public:
  explicit SourceReader(const std::string& path) : path_(path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot open");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
    }
  }

  void Parse(std::deque<Screen>* screens, std::deque<ArtBlock>* art) {
    screens_ = screens;
    art_ = art;
    for (i_ = 0; i_ < lines_.size(); ++i_) {
      const std::string& line = lines_[i_];
      if (line.empty() || line[0] == '#') continue;
      Directive(line);
    }
    FinishScreen();
  }

 private:
  struct AddressRequest {
    std::string name;
    int column, row, length;
    size_t line;
  };

  // "path:line" of the line being read.
  std::string Where() const { return path_ + ":" + std::to_string(i_ + 1); }

  void Directive(const std::string& line) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "screen") {
      StartScreen(words);
    } else if (word == "art") {
      StartArt(words);
    } else if (word == "key") {
      Key(line);
    } else if (word == "chars") {
      Chars();
    } else if (word == "colours") {
      Colours();
    } else if (word == "logo-lines") {
      LogoLines(words);
    } else if (word == "address") {
      Address(words);
    } else if (word == "lines") {
      Lines();
    } else {
      Fail(Where(), "unknown directive '" + word + "'");
    }
  }

  void NeedScreen(const char* directive) const {
    if (!screen_) Fail(Where(), std::string(directive) + " outside a screen");
  }

  void StartScreen(std::istringstream& words) {
    FinishScreen();
    block_ = nullptr;
    screens_->push_back(Screen{});
    screen_ = &screens_->back();
    words >> screen_->name;
    keys_.clear();
    colour_rows_.clear();
    logo_requests_.clear();
    address_requests_.clear();
  }

  void StartArt(std::istringstream& words) {
    FinishScreen();
    art_->push_back(ArtBlock{});
    block_ = &art_->back();
    words >> block_->name;
  }

  // key <k> <hex>: the key is the one character at column 5.
  void Key(const std::string& line) {
    NeedScreen("key");
    if (line.size() < 7 || line[3] != ' ' || line[5] != ' ') Fail(Where(), "key <k> <hex>");
    std::string hex;
    std::istringstream rest(line.substr(6));
    rest >> hex;
    keys_[line[4]] = static_cast<uint8_t>(std::stoul(hex, nullptr, 16));
  }

  // The next line as a row |...| of code points: exactly 80 of them, or up
  // to 80 unless `exact`. Fails with `expected` otherwise.
  std::vector<uint32_t> NextRow(bool exact, const char* expected, std::string* body) {
    ++i_;
    std::vector<uint32_t> cps;
    if (i_ >= lines_.size() || !RowBody(lines_[i_], body) || !DecodeUtf8(*body, &cps) ||
        (exact ? cps.size() != kColumns : cps.size() > kColumns)) {
      Fail(Where(), expected);
    }
    return cps;
  }

  void Chars() {
    NeedScreen("chars");
    for (int r = 0; r < kRows; ++r) {
      std::string body;
      const std::vector<uint32_t> cps = NextRow(true, "expected |<80 characters>|", &body);
      for (int c = 0; c < kColumns; ++c) {
        const int code = CodeOf(cps[c]);
        if (code < 0)
          Fail(Where(), "character not in code page 437 at column " + std::to_string(c + 1));
        screen_->cells[r][c].character = static_cast<uint8_t>(code);
      }
    }
  }

  void Colours() {
    NeedScreen("colours");
    for (int r = 0; r < kRows; ++r) {
      std::string body;
      NextRow(true, "expected |<80 colour keys>|", &body);
      colour_rows_.push_back(body);
    }
  }

  void LogoLines(std::istringstream& words) {
    NeedScreen("logo-lines");
    std::string name;
    words >> name;
    std::vector<int> widths;
    int w;
    while (words >> w) {
      if (w < 0 || w > kColumns) Fail(Where(), "width out of range");
      widths.push_back(w);
    }
    if (widths.empty() || widths.size() > kRows) Fail(Where(), "logo-lines <Name> <width>...");
    logo_requests_.push_back({name, widths});
  }

  void Address(std::istringstream& words) {
    NeedScreen("address");
    AddressRequest a{};
    a.line = i_ + 1;
    if (!(words >> a.name >> a.column >> a.row >> a.length) || a.length < 1 || a.length > 255)
      Fail(Where(), "address <Name> <column> <row> <length>");
    address_requests_.push_back(a);
  }

  // The rows of an art block: every following line that starts with '|'.
  void Lines() {
    if (!block_) Fail(Where(), "lines outside an art block");
    while (i_ + 1 < lines_.size() && !lines_[i_ + 1].empty() && lines_[i_ + 1][0] == '|') {
      std::string body;
      const std::vector<uint32_t> cps = NextRow(false, "expected |<up to 80 characters>|", &body);
      std::vector<uint8_t> text;
      for (uint32_t cp : cps) {
        const int code = CodeOf(cp);
        if (code < 0) Fail(Where(), "character not in code page 437");
        text.push_back(static_cast<uint8_t>(code));
      }
      block_->lines.push_back(text);
    }
  }

  void FinishScreen() {
    if (!screen_) return;
    ApplyColours();
    MakeLogoLines();
    MakeAddress();
    screen_ = nullptr;
  }

  void ApplyColours() {
    if (colour_rows_.size() != kRows) Fail(path_, "screen " + screen_->name + " has no colours");
    for (int r = 0; r < kRows; ++r) {
      std::vector<uint32_t> keys_of_row;
      DecodeUtf8(colour_rows_[r], &keys_of_row);
      for (int c = 0; c < kColumns; ++c) {
        const char k = static_cast<char>(keys_of_row[c]);
        auto it = keys_.find(k);
        if (keys_of_row[c] > 0x7E || it == keys_.end())
          Fail(path_, "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) +
                          ": unknown colour key");
        screen_->cells[r][c].attribute = it->second;
      }
    }
  }

  void MakeLogoLines() {
    for (const auto& [name, widths] : logo_requests_) {
      ArtBlock logo{name, {}};
      for (size_t r = 0; r < widths.size(); ++r) {
        std::vector<uint8_t> text;
        for (int c = 0; c < widths[r]; ++c) text.push_back(FileArt(screen_->cells[r][c]));
        logo.lines.push_back(text);
      }
      screen_->derived_art.push_back(logo);
    }
  }

  void MakeAddress() {
    for (const AddressRequest& a : address_requests_) {
      if (a.row < 1 || a.row > kRows || a.column < 1 || a.column + a.length - 1 > kColumns)
        Fail(path_ + ":" + std::to_string(a.line), "address outside the screen");
      screen_->address_name = a.name;
      screen_->address.clear();
      for (int c = 0; c < a.length; ++c)
        screen_->address.push_back(screen_->cells[a.row - 1][a.column - 1 + c].character);
    }
  }

  std::string path_;
  std::vector<std::string> lines_;
  size_t i_ = 0;  // the line being read
  std::deque<Screen>* screens_ = nullptr;
  std::deque<ArtBlock>* art_ = nullptr;
  Screen* screen_ = nullptr;   // the screen being read
  ArtBlock* block_ = nullptr;  // the art block being read
  std::map<char, uint8_t> keys_;
  std::vector<std::string> colour_rows_;
  std::vector<std::pair<std::string, std::vector<int>>> logo_requests_;
  std::vector<AddressRequest> address_requests_;
};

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
    std::fprintf(stderr, "textscreen: %s\n", error.c_str());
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

// The 4000 bytes of a screen: character then attribute, row by row.
std::vector<uint8_t> ImageOf(const Screen& screen) {
  std::vector<uint8_t> image;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      image.push_back(screen.cells[r][c].character);
      image.push_back(screen.cells[r][c].attribute);
    }
  }
  return image;
}

// File art as cells of a text screen: light grey on black, 80 columns.
std::vector<uint8_t> CellsOf(const ArtBlock& block) {
  std::vector<uint8_t> cells;
  for (const auto& line : block.lines) {
    for (int c = 0; c < kColumns; ++c) {
      cells.push_back(c < static_cast<int>(line.size()) ? line[c] : ' ');
      cells.push_back(0x07);
    }
  }
  return cells;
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

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Compiles 80x25 text-screen sources into C++ arrays, raw screen files and pictures.",
               "textscreen"};
  tools::AddVersion(app, "textscreen");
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
  if (!png_dir.empty() && !textscreen::LoadConsoleFont(font_path, &font, &error))
    Fail("--font", error);

  std::deque<Screen> screens;  // a deque keeps the parser's pointers valid
  std::deque<ArtBlock> art;
  for (const std::string& source : sources) SourceReader(source).Parse(&screens, &art);

  std::vector<const ArtBlock*> all_art;
  for (const Screen& screen : screens)
    for (const ArtBlock& block : screen.derived_art) all_art.push_back(&block);
  for (const ArtBlock& block : art) all_art.push_back(&block);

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
  if (cpp_path.empty()) return 0;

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
  WriteFile(cpp_path, cpp.str());
  return 0;
}
