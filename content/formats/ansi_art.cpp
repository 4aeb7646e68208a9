/*
 * Reads ANSI art into a text-mode screen image of character and attribute byte pairs, and writes
 * such an image back as ANSI with a SAUCE record. ReadAnsi checks the size, lets FindSauce split
 * off the SAUCE record, its comment block and anything after the end-of-file byte, and checks the
 * record's types and width. A Reader then runs the remaining bytes like a terminal: characters go
 * into the image at the cursor, ESC[ sequences move the cursor, erase or change the pen, and
 * anything the end screen cannot show becomes a "NAME:LINE:COLUMN: reason" problem. WriteAnsi goes
 * the other way, trimming blank cells, sending only pen changes and ending with an end-of-file
 * byte and a record from SauceRecord.
 */
#include "content/formats/ansi_art.h"

#include <algorithm>
#include <cstring>

#include "platform/pc/ansi_colour.h"
#include "platform/pc/colour.h"

namespace formats {
namespace {

constexpr char kSauceId[] = "SAUCE00";
// The five-byte header of the comment block that stands just before the record; FindSauce removes
// the block only when the record counts comment lines and this header is there.
constexpr char kCommentId[] = "COMNT";
constexpr uint8_t kEscape = 0x1B;

// ANSI colour n is VGA colour kVgaOfAnsi[n], and the other way round.
constexpr const uint8_t* kVgaOfAnsi = pc::kAnsiColourOfText;

// Little-endian numbers and text fields of a SAUCE record `record`.
uint32_t Number(const uint8_t* record, SauceField field) {
  // Bytes are read from the last down, each shifted in below the ones before, so byte 0 is the
  // lowest: 0x50 0x00 reads as 80.
  uint32_t v = 0;
  for (size_t i = field.size; i-- > 0;) v = (v << 8) | record[field.offset + i];
  return v;
}

// A text field without its padding (spaces or zeros).
std::string Text(const uint8_t* record, SauceField field) {
  // Only trailing padding is removed; leading spaces stay.
  std::string s(reinterpret_cast<const char*>(record + field.offset), field.size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

void PutNumber(std::string* record, SauceField field, uint32_t v) {
  // Low byte first, and bits beyond the field's size are dropped: 80 in a two-byte field is 0x50
  // 0x00.
  for (size_t i = 0; i < field.size; ++i)
    (*record)[field.offset + i] = static_cast<char>(v >> (8 * i));
}

void PutText(std::string* record, SauceField field, const std::string& text, char pad) {
  // The text is cut or padded to exactly the field's size, so replace never changes the record's
  // length.
  std::string s = text.substr(0, field.size);
  s.resize(field.size, pad);
  record->replace(field.offset, field.size, s);
}

// The screen as the file runs on it.
class Reader {
 public:
  Reader(const std::string& name, std::string_view art, bool ice,
         std::vector<std::string>* problems)
      : name_(name), art_(art), ice_(ice), problems_(problems) {
    // Every cell starts as a space in kBlankAttribute, the same cell WriteAnsi counts as blank, so
    // cells the art never writes come out blank.
    for (size_t i = 0; i < kScreenBytes; i += 2) {
      image_[i] = ' ';
      image_[i + 1] = kBlankAttribute;
    }
  }

  void Run() {
    // Escape moves pos_ past the whole sequence itself; every other byte takes one step.
    while (pos_ < art_.size()) {
      const uint8_t b = static_cast<uint8_t>(art_[pos_]);
      if (b == kEscape) {
        Escape();
        continue;
      }
      Step(b);
      ++pos_;
    }
  }

  const uint8_t* image() const { return image_; }
  size_t more() const { return more_; }

 private:
  void Step(uint8_t b) {
    switch (b) {
      // CR and LF also drop a pending wrap, so a character in the last column followed by CR LF
      // moves down one row, not two.
      case '\r':
        col_ = 0;
        wrap_ = false;
        break;
      case '\n':
        Down(1);
        col_ = 0;
        wrap_ = false;
        break;
      case '\t':
        // The next multiple of 8, held in the last column: column 5 goes to 8, and near the right
        // edge it stops at kColumns - 1.
        col_ = std::min(kColumns - 1, (col_ / 8 + 1) * 8);
        wrap_ = false;
        break;
      case '\b':
        if (col_ > 0) --col_;
        wrap_ = false;
        break;
      // NUL and BEL draw nothing and leave the cursor where it is.
      case 0:
      case 0x07:
        break;
      default:
        Put(b);
    }
  }

  // Rows are held at kMaxNumber, so the row stays bounded however far a file runs past the screen;
  // rows from kRows on are never drawn.
  void Down(int n) { row_ = std::min(row_ + n, kMaxNumber); }

  void Put(uint8_t code) {
    // A character written in the last column leaves the cursor there with wrap_ set; only the next
    // character moves it to the next row's start.
    if (wrap_) {
      Down(1);
      col_ = 0;
      wrap_ = false;
    }
    // A character below the screen is reported, but the cursor still moves on as if it had been
    // drawn.
    if (row_ >= kRows) {
      Problem(pos_, "the screen has " + std::to_string(kRows) +
                        " rows; this character would be on row " + std::to_string(row_ + 1));
    } else {
      const uint8_t attribute = Attribute();
      // Only when the SAUCE record sets the iCE flag is bit 7 read as a bright background, and
      // only the first such cell of the file is reported.
      if (ice_ && (attribute & 0x80) && !ice_reported_) {
        ice_reported_ = true;
        Problem(pos_, "a bright background (the file's iCE colours) at row " +
                          std::to_string(row_ + 1) + ", column " + std::to_string(col_ + 1) +
                          ": the intro's text mode shows it blinking; use the backgrounds 0..7");
      }
      image_[(row_ * kColumns + col_) * 2] = code;
      image_[(row_ * kColumns + col_) * 2 + 1] = attribute;
    }
    if (col_ == kColumns - 1) {
      wrap_ = true;
    } else {
      ++col_;
    }
  }

  uint8_t Attribute() const {
    // Reverse swaps the colours before bold brightens the foreground: fg 7, bg 1, bold and reverse
    // give fg 1 | 8 = 9 on bg 7, attribute 0x79.
    uint8_t fg = reverse_ ? bg_ : fg_;
    const uint8_t bg = reverse_ ? fg_ : bg_;
    if (bold_) fg |= 8;
    return static_cast<uint8_t>((blink_ ? 0x80 : 0) | (bg << 4) | fg);
  }

  // Erased cells take the current pen, not kBlankAttribute, so erasing with a coloured background
  // leaves coloured blanks.
  void Erase(int row, int from, int to) {
    if (row >= kRows) return;
    for (int c = from; c < to; ++c) {
      image_[(row * kColumns + c) * 2] = ' ';
      image_[(row * kColumns + c) * 2 + 1] = Attribute();
    }
  }

  // An ESC[ sequence's parameters.
  struct Sequence {
    char marker = 0;  // '?', '=' or '>' before the numbers, or 0
    int numbers[kMaxParameters] = {};
    bool given[kMaxParameters] = {};
    // A sequence always has at least one parameter: ESC[m has one, not given, read as 0.
    int count = 1;
    bool too_many = false, too_large = false;
  };

  // One escape sequence from pos_ (the ESC); leaves pos_ after it.
  void Escape() {
    // Every problem is reported at the ESC's offset, so its line and column point to the start of
    // the sequence.
    const size_t start = pos_;
    ++pos_;
    if (pos_ >= art_.size()) {
      Problem(start, "an escape sequence cut short by the end of the file");
      return;
    }
    if (art_[pos_] != '[') {
      Problem(start, "ESC " + Shown(art_.substr(pos_, 1)) +
                         " is not an escape sequence the end screen takes (ESC[ ... only)");
      // Only the one byte after ESC is skipped; the rest is read as art.
      ++pos_;
      return;
    }
    ++pos_;
    Sequence seq;
    ReadParameters(&seq);
    if (pos_ >= art_.size()) {
      Problem(start, "an escape sequence cut short by the end of the file");
      return;
    }
    const char final_byte = art_[pos_++];
    const std::string shown = "ESC" + Shown(art_.substr(start + 1, pos_ - start - 1));
    // ReadParameters stopped on a byte that is neither a digit nor ';', and that byte is taken as
    // part of the bad sequence.
    if (final_byte < 0x40 || final_byte > 0x7E) {
      Problem(start, shown + " is not a complete escape sequence");
      return;
    }
    if (seq.too_many) {
      Problem(start, shown + " has more than " + std::to_string(kMaxParameters) + " numbers");
      return;
    }
    if (seq.too_large) {
      Problem(start, shown + " has a number above " + std::to_string(kMaxNumber));
      return;
    }
    const std::string unknown =
        shown + " is not an escape sequence the end screen takes (colours, cursor moves, erasing)";
    if (seq.marker) {
      // Auto-wrap on, which it always is.
      if (!(seq.marker == '?' && final_byte == 'h' && seq.count == 1 && seq.numbers[0] == 7)) {
        Problem(start, unknown);
      }
      return;
    }
    Act(start, shown, unknown, final_byte, seq);
  }

  // The parameters of an ESC[ sequence from pos_ (after the '['): an
  // optional private marker, then numbers split by ';'; leaves pos_ at the
  // final byte (or the end of the file).
  void ReadParameters(Sequence* seq) {
    // "31;1" gives numbers {31, 1}, count 2. An empty parameter, as in ";5", leaves its number 0
    // and not given.
    if (pos_ < art_.size() && (art_[pos_] == '?' || art_[pos_] == '=' || art_[pos_] == '>')) {
      seq->marker = art_[pos_++];
    }
    int& count = seq->count;
    while (pos_ < art_.size()) {
      const char c = art_[pos_];
      if (c >= '0' && c <= '9') {
        if (!seq->too_many) {
          int& number = seq->numbers[count - 1];
          // The number is held at kMaxNumber + 1, so long digit runs cannot overflow and are still
          // flagged as too large.
          number = std::min(number * 10 + (c - '0'), kMaxNumber + 1);
          seq->given[count - 1] = true;
          if (number > kMaxNumber) seq->too_large = true;
        }
      } else if (c == ';') {
        // Once there are too many parameters, later digits and ';' are only skipped up to the
        // final byte.
        if (count == kMaxParameters) {
          seq->too_many = true;
        } else {
          seq->numbers[count] = 0;
          ++count;
        }
      } else {
        break;
      }
      ++pos_;
    }
  }

  // What a complete sequence (ESC[ numbers `final_byte`) does to the pen,
  // the cursor or the screen.
  void Act(size_t start, const std::string& shown, const std::string& unknown, char final_byte,
           const Sequence& seq) {
    const int count = seq.count;
    const int* numbers = seq.numbers;
    // A missing or zero parameter counts as 1: ESC[H goes to row 0, column 0, and ESC[5;10H to row
    // 4, column 9.
    auto at_least_1 = [&](int k) { return k < count && numbers[k] > 0 ? numbers[k] : 1; };
    switch (final_byte) {
      case 'm':
        // Parameters apply in order, missing ones as 0, so ESC[;1m resets the pen and then sets
        // bold.
        for (int k = 0; k < count; ++k) Sgr(start, shown, seq.given[k] ? numbers[k] : 0);
        return;
      case 'H':
      case 'f':
        // The row is not held to the screen here; a character drawn below it is reported by Put.
        // The column is held to the last one.
        row_ = at_least_1(0) - 1;
        col_ = std::min(at_least_1(1), kColumns) - 1;
        break;
      case 'A':
        row_ = std::max(0, row_ - at_least_1(0));
        break;
      case 'B':
        Down(at_least_1(0));
        break;
      case 'C':
        col_ = std::min(kColumns - 1, col_ + at_least_1(0));
        break;
      case 'D':
        col_ = std::max(0, col_ - at_least_1(0));
        break;
      case 's':
        saved_row_ = row_;
        saved_col_ = col_;
        break;
      case 'u':
        row_ = saved_row_;
        col_ = saved_col_;
        break;
      // 0 erases from the cursor to the row's end, 1 from the row's start through the cursor, 2
      // the whole row. Like m, K returns before wrap_ is cleared, so a pending wrap survives it.
      case 'K':
        if (numbers[0] > 2) {
          Problem(start, unknown);
          return;
        }
        Erase(row_, numbers[0] == 0 ? col_ : 0, numbers[0] == 1 ? col_ + 1 : kColumns);
        return;
      case 'J':
        if (numbers[0] > 2) {
          Problem(start, unknown);
          return;
        }
        // 0 erases from the cursor to the screen's end, 1 from its start through the cursor; 2
        // erases everything and homes the cursor.
        for (int r = 0; r < kRows; ++r) {
          if (numbers[0] == 2 || (numbers[0] == 0 ? r > row_ : r < row_)) Erase(r, 0, kColumns);
        }
        if (numbers[0] == 0) Erase(row_, col_, kColumns);
        if (numbers[0] == 1) Erase(row_, 0, std::min(col_ + 1, kColumns));
        if (numbers[0] == 2) row_ = col_ = 0;
        break;
      default:
        Problem(start, unknown);
        return;
    }
    // Cursor moves and J drop a pending wrap, so the next character lands exactly where the move
    // put the cursor.
    wrap_ = false;
  }

  void Sgr(size_t start, const std::string& shown, int n) {
    if (n == 0) {
      fg_ = 7;
      bg_ = 0;
      bold_ = blink_ = reverse_ = false;
    } else if (n == 1) {
      bold_ = true;
    } else if (n == 5) {
      blink_ = true;
    } else if (n == 7) {
      reverse_ = true;
    } else if (n == 22) {
      bold_ = false;
    } else if (n == 25) {
      blink_ = false;
    } else if (n == 27) {
      reverse_ = false;
    } else if (n >= 30 && n <= 37) {
      // ANSI colour numbers go through kVgaOfAnsi because VGA numbers its colours in another
      // order.
      fg_ = kVgaOfAnsi[n - 30];
    } else if (n == 39) {
      fg_ = 7;
    } else if (n >= 40 && n <= 47) {
      bg_ = kVgaOfAnsi[n - 40];
    } else if (n == 49) {
      bg_ = 0;
    } else {
      Problem(start, shown + ": " + std::to_string(n) +
                         " is not a text-mode colour or attribute (0, 1, 5, 7, 22, 25, 27, "
                         "30..37, 39, 40..47, 49)");
    }
  }

  // Printable ASCII stays as it is, other bytes become <HH>, and only the first 24 bytes are
  // shown, then "...": ESC shows as <1B>.
  static std::string Shown(std::string_view bytes) {
    std::string s;
    for (char c : bytes.substr(0, 24)) {
      const auto b = static_cast<uint8_t>(c);
      if (b >= 0x20 && b < 0x7F) {
        s += c;
      } else {
        static const char kHex[] = "0123456789ABCDEF";
        s += "<";
        s += kHex[b >> 4];
        s += kHex[b & 15];
        s += ">";
      }
    }
    if (bytes.size() > 24) s += "...";
    return s;
  }

  // One problem per line of the file. Problems come in the order of the
  // file, so the line and column are counted on from the last one.
  void Problem(size_t at, const std::string& reason) {
    // Counting only moves forward, so calls must come with offsets that never decrease.
    for (; counted_ < at; ++counted_) {
      if (art_[counted_] == '\n') {
        ++line_;
        column_ = 1;
      } else {
        ++column_;
      }
    }
    const size_t line = line_, column = column_;
    // Only the first problem on a line is kept; later ones on that line are dropped without being
    // counted in more_.
    if (line == last_line_) return;
    last_line_ = line;
    // first_ limits this file's own problems, whatever the list already held, to kMaxProblems; the
    // rest are only counted.
    if (problems_->size() - first_ >= kMaxProblems) {
      ++more_;
      return;
    }
    problems_->push_back(name_ + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         reason);
  }

  // A reference: the name passed in must outlive the Reader, as it does inside ReadAnsi.
  const std::string& name_;
  std::string_view art_;
  bool ice_;
  std::vector<std::string>* problems_;
  // Taken from problems_, which is declared above it and so is already set when this runs.
  size_t first_ = problems_->size();
  size_t pos_ = 0;
  uint8_t image_[kScreenBytes];
  int row_ = 0, col_ = 0;
  bool wrap_ = false;  // a character was written at column 80
  int saved_row_ = 0, saved_col_ = 0;
  uint8_t fg_ = 7, bg_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  bool ice_reported_ = false;
  size_t counted_ = 0;  // art_[0..counted_) is counted in line_ and column_
  size_t line_ = 1, column_ = 1;
  size_t last_line_ = 0;
  size_t more_ = 0;
};

}  // namespace

// The bytes the Reader acts on instead of drawing, and the end-of-file byte that ends the art;
// WriteAnsi writes any of them as a space.
bool IsControlCode(uint8_t code) {
  return code == 0 || code == 0x07 || code == '\b' || code == '\t' || code == '\n' ||
         code == '\r' || code == kEndOfFile || code == kEscape;
}

// Without a record, `sauce` is not touched and the result is false; art_end is still set, at the
// first end-of-file byte or the file's end.
bool FindSauce(std::string_view file, Sauce* sauce, size_t* art_end) {
  size_t end = file.size();
  bool found = false;
  if (file.size() >= kSauceSize &&
      std::memcmp(file.data() + file.size() - kSauceSize, kSauceId, sauce::kId.size) == 0) {
    found = true;
    const auto* p = reinterpret_cast<const uint8_t*>(file.data() + file.size() - kSauceSize);
    sauce->title = Text(p, sauce::kTitle);
    sauce->author = Text(p, sauce::kAuthor);
    sauce->group = Text(p, sauce::kGroup);
    sauce->date = Text(p, sauce::kDate);
    sauce->file_size = Number(p, sauce::kFileSize);
    sauce->data_type = static_cast<uint8_t>(Number(p, sauce::kDataType));
    sauce->file_type = static_cast<uint8_t>(Number(p, sauce::kFileType));
    sauce->columns = static_cast<uint16_t>(Number(p, sauce::kColumns));
    sauce->rows = static_cast<uint16_t>(Number(p, sauce::kRows));
    sauce->comment_lines = static_cast<uint8_t>(Number(p, sauce::kCommentLines));
    sauce->flags = static_cast<uint8_t>(Number(p, sauce::kFlags));
    sauce->font = Text(p, sauce::kFont);
    end -= kSauceSize;
    // Each comment line is kCommentLineSize bytes after the five-byte header, so two lines take 5
    // + 2 * kCommentLineSize bytes.
    const size_t comments = 5 + kCommentLineSize * sauce->comment_lines;
    if (sauce->comment_lines > 0 && end >= comments &&
        std::memcmp(file.data() + end - comments, kCommentId, 5) == 0) {
      end -= comments;
    }
  }
  // Only the part before the record and comments is searched; the first end-of-file byte in it
  // ends the art.
  const size_t eof = file.substr(0, end).find(static_cast<char>(kEndOfFile));
  *art_end = eof == std::string_view::npos ? end : eof;
  return found;
}

std::string SauceRecord(const Sauce& sauce) {
  // Zeros throughout, with the text fields padded by spaces, and the ID and font by zeros.
  std::string out(kSauceSize, '\0');
  PutText(&out, sauce::kId, kSauceId, '\0');
  PutText(&out, sauce::kTitle, sauce.title, ' ');
  PutText(&out, sauce::kAuthor, sauce.author, ' ');
  PutText(&out, sauce::kGroup, sauce.group, ' ');
  PutText(&out, sauce::kDate, sauce.date, ' ');
  PutNumber(&out, sauce::kFileSize, sauce.file_size);
  PutNumber(&out, sauce::kDataType, sauce.data_type);
  PutNumber(&out, sauce::kFileType, sauce.file_type);
  PutNumber(&out, sauce::kColumns, sauce.columns);
  PutNumber(&out, sauce::kRows, sauce.rows);
  PutNumber(&out, sauce::kInfo3, 0);
  PutNumber(&out, sauce::kInfo4, 0);
  PutNumber(&out, sauce::kCommentLines, sauce.comment_lines);
  PutNumber(&out, sauce::kFlags, sauce.flags);
  PutText(&out, sauce::kFont, sauce.font, '\0');
  return out;
}

bool ReadAnsi(const std::string& name, std::string_view file, std::vector<uint8_t>* image,
              std::vector<std::string>* problems) {
  const size_t first = problems->size();
  // An oversized file is refused before it is read at all.
  if (file.size() > kMaxFileBytes) {
    problems->push_back(name + ": " + std::to_string(file.size()) +
                        " bytes; an end screen's ANSI file has at most " +
                        std::to_string(kMaxFileBytes));
    return false;
  }
  Sauce sauce;
  size_t art_end = 0;
  if (FindSauce(file, &sauce, &art_end)) {
    if (sauce.data_type != kDataTypeCharacter ||
        (sauce.file_type != kFileTypeAnsi && sauce.file_type != kFileTypeAscii)) {
      problems->push_back(name + ": its SAUCE record says it is not ANSI text (data type " +
                          std::to_string(sauce.data_type) + ", file type " +
                          std::to_string(sauce.file_type) + "; ANSI is 1, 1)");
    } else if (sauce.columns != 0 && sauce.columns != kColumns) {
      problems->push_back(name + ": its SAUCE record says it is " + std::to_string(sauce.columns) +
                          " columns wide; the end screen is " + std::to_string(kColumns));
    }
  }
  // A bad record stops here, before the art is read.
  if (problems->size() != first) return false;
  Reader reader(name, file.substr(0, art_end), (sauce.flags & kFlagIceColours) != 0, problems);
  reader.Run();
  if (reader.more() > 0) {
    problems->push_back(name + ": and " + std::to_string(reader.more()) + " more problems");
  }
  if (problems->size() != first) return false;
  // `image` is only written on success; after any problem it holds what it held before.
  image->assign(reader.image(), reader.image() + kScreenBytes);
  return true;
}

std::string WriteAnsi(const uint8_t* image, const Sauce& sauce, int* blanked) {
  // Reset the pen, clear the screen and home the cursor, so the output does not depend on what the
  // terminal showed before.
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  uint8_t now = kBlankAttribute;
  int controls = 0;
  bool after_full_row = false;
  auto blank = [&](int r, int c) {
    return image[(r * kColumns + c) * 2] == ' ' &&
           image[(r * kColumns + c) * 2 + 1] == kBlankAttribute;
  };
  for (int r = 0; r < kRows; ++r) {
    int length = kColumns;
    while (length > 0 && blank(r, length - 1)) --length;
    // After a full row the cursor is either at the next row's start or
    // waiting at column 80: only a character puts it at the next row's
    // column 2 in both cases (a cursor move or a line end would not).
    if (after_full_row && length == 0) length = 1;
    for (int c = 0; c < length;) {
      // The cell just after a full row is written as a character even when blank (see above).
      if (blank(r, c) && !(after_full_row && c == 0)) {
        int run = 1;
        while (c + run < length && blank(r, c + run)) ++run;
        // Fewer than 4 blank cells with the blank pen in use are written as spaces; otherwise a
        // cursor move skips them, since spaces would carry the pen's background over cells ESC[2J
        // left blank.
        if (now == kBlankAttribute && run < 4) {
          out.append(static_cast<size_t>(run), ' ');
        } else {
          out += "\x1b[" + std::to_string(run) + "C";
        }
        c += run;
        continue;
      }
      uint8_t code = image[(r * kColumns + c) * 2];
      const uint8_t attribute = image[(r * kColumns + c) * 2 + 1];
      out += pc::AnsiSgrChange(now, attribute);
      // `now` follows the pen the output has set, from kBlankAttribute after ESC[0m.
      now = attribute;
      // A control code would act instead of showing, so it is written as a space and counted for
      // `blanked`.
      if (IsControlCode(code)) {
        code = ' ';
        ++controls;
      }
      out.push_back(static_cast<char>(code));
      ++c;
    }
    after_full_row = length == kColumns;
    // A full row has already moved on by wrapping, and the last row gets no line end, so the
    // screen never scrolls.
    if (r < kRows - 1 && !after_full_row) out += "\r\n";
  }
  out += "\x1b[0m";
  Sauce record = sauce;
  // The size counts the art and the final ESC[0m, not the end-of-file byte or the record.
  record.file_size = static_cast<uint32_t>(out.size());
  record.data_type = kDataTypeCharacter;
  record.file_type = kFileTypeAnsi;
  record.columns = kColumns;
  record.rows = kRows;
  record.comment_lines = 0;
  record.flags = 0;
  record.font = "IBM VGA";
  // The end-of-file byte stands before the record, where FindSauce's search ends the art.
  out.push_back(static_cast<char>(kEndOfFile));
  out += SauceRecord(record);
  if (blanked) *blanked = controls;
  return out;
}

}  // namespace formats
