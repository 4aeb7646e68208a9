#include "content/sources/screen_source.h"

#include <map>
#include <sstream>
#include <utility>

#include "platform/pc/cp437.h"

namespace sources {
namespace {

// A fault of the source; ParseSource turns it into its message.
struct SourceFault {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) {
  throw SourceFault{message};
}

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  Fail(where + ": " + what);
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
  SourceReader(const std::string& path, const std::string& text) : path_(path) {
    std::istringstream in(text);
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
    if (hex.empty() || hex.size() > 2 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail(Where(), "key <k> <hex>: the attribute is one or two hex digits");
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
    if (!(words >> a.name >> a.column >> a.row >> a.length))
      Fail(Where(), "address <Name> <column> <row> <length>");
    // Each number on its own first, so that the sum below stays small.
    if (a.column < 1 || a.column > kColumns)
      Fail(Where(), "address: column " + std::to_string(a.column) + " is not 1.." +
                        std::to_string(kColumns));
    if (a.row < 1 || a.row > kRows)
      Fail(Where(),
           "address: row " + std::to_string(a.row) + " is not 1.." + std::to_string(kRows));
    if (a.length < 1 || a.length > kColumns - a.column + 1)
      Fail(Where(), "address: length " + std::to_string(a.length) + " from column " +
                        std::to_string(a.column) + " is not 1.." +
                        std::to_string(kColumns - a.column + 1) + " (the row ends at column " +
                        std::to_string(kColumns) + ")");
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

}  // namespace

int CodeOf(uint32_t code_point) {
  return code_point == kCodeZero ? 0 : pc::Cp437FromUnicode(code_point);
}

uint32_t SpellingOf(uint8_t code) {
  return code == 0 ? kCodeZero : pc::Cp437ToUnicode(code);
}

bool ParseSource(const std::string& name, const std::string& text, std::deque<Screen>* screens,
                 std::deque<ArtBlock>* art, std::string* error) {
  try {
    SourceReader(name, text).Parse(screens, art);
  } catch (const SourceFault& fault) {
    *error = fault.message;
    return false;
  }
  return true;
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

}  // namespace sources
