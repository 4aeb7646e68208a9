#include "tools/textscreen/screen_source.h"

#include <map>
#include <sstream>
#include <utility>

#include "platform/pc/cp437.h"

namespace textscreen {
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
    Screen* screen = nullptr;
    ArtBlock* block = nullptr;
    std::map<char, uint8_t> keys;
    std::vector<std::string> colour_rows;
    std::vector<std::pair<std::string, std::vector<int>>> logo_requests;
    struct AddressRequest {
      std::string name;
      int column, row, length;
      size_t line;
    };
    std::vector<AddressRequest> address_requests;
    auto finish_screen = [&]() {
      if (!screen) return;
      if (colour_rows.size() != kRows) Fail(path_, "screen " + screen->name + " has no colours");
      for (int r = 0; r < kRows; ++r) {
        std::vector<uint32_t> keys_of_row;
        DecodeUtf8(colour_rows[r], &keys_of_row);
        for (int c = 0; c < kColumns; ++c) {
          const char k = static_cast<char>(keys_of_row[c]);
          auto it = keys.find(k);
          if (keys_of_row[c] > 0x7E || it == keys.end())
            Fail(path_, "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) +
                            ": unknown colour key");
          screen->cells[r][c].attribute = it->second;
        }
      }
      for (const auto& [name, widths] : logo_requests) {
        ArtBlock logo{name, {}};
        for (size_t r = 0; r < widths.size(); ++r) {
          std::vector<uint8_t> text;
          for (int c = 0; c < widths[r]; ++c) text.push_back(FileArt(screen->cells[r][c]));
          logo.lines.push_back(text);
        }
        screen->derived_art.push_back(logo);
      }
      for (const AddressRequest& a : address_requests) {
        if (a.row < 1 || a.row > kRows || a.column < 1 || a.column + a.length - 1 > kColumns)
          Fail(path_ + ":" + std::to_string(a.line), "address outside the screen");
        screen->address_name = a.name;
        screen->address.clear();
        for (int c = 0; c < a.length; ++c)
          screen->address.push_back(screen->cells[a.row - 1][a.column - 1 + c].character);
      }
      screen = nullptr;
    };

    for (size_t i = 0; i < lines_.size(); ++i) {
      const std::string& line = lines_[i];
      const std::string where = path_ + ":" + std::to_string(i + 1);
      if (line.empty() || line[0] == '#') continue;
      std::istringstream words(line);
      std::string word;
      words >> word;
      if (word == "screen") {
        finish_screen();
        block = nullptr;
        screens->push_back(Screen{});
        screen = &screens->back();
        words >> screen->name;
        keys.clear();
        colour_rows.clear();
        logo_requests.clear();
        address_requests.clear();
      } else if (word == "art") {
        finish_screen();
        art->push_back(ArtBlock{});
        block = &art->back();
        words >> block->name;
      } else if (word == "key") {
        if (!screen) Fail(where, "key outside a screen");
        if (line.size() < 7 || line[3] != ' ' || line[5] != ' ') Fail(where, "key <k> <hex>");
        std::string hex;
        std::istringstream rest(line.substr(6));
        rest >> hex;
        if (hex.empty() || hex.size() > 2 ||
            hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
          Fail(where, "key <k> <hex>: the attribute is one or two hex digits");
        keys[line[4]] = static_cast<uint8_t>(std::stoul(hex, nullptr, 16));
      } else if (word == "chars") {
        if (!screen) Fail(where, "chars outside a screen");
        for (int r = 0; r < kRows; ++r) {
          ++i;
          std::string body;
          std::vector<uint32_t> cps;
          const std::string row_where = path_ + ":" + std::to_string(i + 1);
          if (i >= lines_.size() || !RowBody(lines_[i], &body) || !DecodeUtf8(body, &cps) ||
              cps.size() != kColumns)
            Fail(row_where, "expected |<80 characters>|");
          for (int c = 0; c < kColumns; ++c) {
            const int code = CodeOf(cps[c]);
            if (code < 0)
              Fail(row_where, "character not in code page 437 at column " + std::to_string(c + 1));
            screen->cells[r][c].character = static_cast<uint8_t>(code);
          }
        }
      } else if (word == "colours") {
        if (!screen) Fail(where, "colours outside a screen");
        for (int r = 0; r < kRows; ++r) {
          ++i;
          std::string body;
          std::vector<uint32_t> cps;
          if (i >= lines_.size() || !RowBody(lines_[i], &body) || !DecodeUtf8(body, &cps) ||
              cps.size() != kColumns)
            Fail(path_ + ":" + std::to_string(i + 1), "expected |<80 colour keys>|");
          colour_rows.push_back(body);
        }
      } else if (word == "logo-lines") {
        if (!screen) Fail(where, "logo-lines outside a screen");
        std::string name;
        words >> name;
        std::vector<int> widths;
        int w;
        while (words >> w) {
          if (w < 0 || w > kColumns) Fail(where, "width out of range");
          widths.push_back(w);
        }
        if (widths.empty() || widths.size() > kRows) Fail(where, "logo-lines <Name> <width>...");
        logo_requests.push_back({name, widths});
      } else if (word == "address") {
        if (!screen) Fail(where, "address outside a screen");
        AddressRequest a{};
        a.line = i + 1;
        if (!(words >> a.name >> a.column >> a.row >> a.length) || a.length < 1 || a.length > 255)
          Fail(where, "address <Name> <column> <row> <length>");
        address_requests.push_back(a);
      } else if (word == "lines") {
        if (!block) Fail(where, "lines outside an art block");
        while (i + 1 < lines_.size() && !lines_[i + 1].empty() && lines_[i + 1][0] == '|') {
          ++i;
          std::string body;
          std::vector<uint32_t> cps;
          if (!RowBody(lines_[i], &body) || !DecodeUtf8(body, &cps) || cps.size() > kColumns)
            Fail(path_ + ":" + std::to_string(i + 1), "expected |<up to 80 characters>|");
          std::vector<uint8_t> text;
          for (uint32_t cp : cps) {
            const int code = CodeOf(cp);
            if (code < 0)
              Fail(path_ + ":" + std::to_string(i + 1), "character not in code page 437");
            text.push_back(static_cast<uint8_t>(code));
          }
          block->lines.push_back(text);
        }
      } else {
        Fail(where, "unknown directive '" + word + "'");
      }
    }
    finish_screen();
  }

 private:
  std::string path_;
  std::vector<std::string> lines_;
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

}  // namespace textscreen
