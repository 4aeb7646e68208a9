/*
 * Builds the radplay terminal view as a list of text rows, which may hold SGR colour codes.
 * RenderView stacks a title row, up to four description rows, a place row, four level-bar rows, a
 * channel header, pattern lines centred on the line heard, and a key-help row. Width, Cut, Pad,
 * Tail and Spread measure and fit UTF-8 text by columns and skip escape codes. Palette adds colour
 * only when it is on. StatusLine gives the same place as one plain line.
 */
#include "radplay/view_draw.h"

#include <algorithm>
#include <cstdio>

#include "support/printable.h"

namespace radplay {
namespace {

// Columns a UTF-8 string takes: every character here (code page 437 glyphs,
// box and block elements) is one column wide; SGR codes take none.
int Width(const std::string& text) {
  int width = 0;
  bool in_code = false;
  for (unsigned char c : text) {
    // An ESC opens a code that runs up to and including the next 'm', and none of it counts.
    if (c == 0x1B) in_code = true;
    if (in_code) {
      in_code = c != 'm';
      continue;
    }
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) count, so the three-byte
    // separator counts as one column.
    width += (c & 0xC0) != 0x80;
  }
  return width;
}

// The first `columns` characters of a UTF-8 string without escape codes.
std::string Cut(const std::string& text, int columns) {
  int width = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // The test fires at the lead byte of character number `columns` (0-based), so the prefix keeps
    // exactly `columns` characters; shorter text is returned whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && width++ == columns) {
      return text.substr(0, i);
    }
  }
  return text;
}

std::string Pad(const std::string& text, int columns) {
  std::string out = Cut(text, columns);
  // Fills with spaces to exactly `columns`, so "ab" padded to 5 becomes "ab" plus three spaces.
  return out + std::string(columns - Width(out), ' ');
}

// SGR codes; a painted piece resets only its foreground, so a row's
// background (the line heard) runs on under it.
struct Palette {
  bool on;
  std::string Fg(const std::string& text, const char* code) const {
    // Resetting only the foreground (39) keeps a row background set by Row running under the
    // piece.
    return on ? std::string("\x1b[") + code + "m" + text + "\x1b[39m" : text;
  }
  std::string Row(const std::string& text, const char* code) const {
    return on ? std::string("\x1b[") + code + "m" + text + "\x1b[0m" : text;
  }
};
constexpr const char* kNoteColour = "97";
constexpr const char* kInstrumentColour = "36";
constexpr const char* kEffectColour = "35";
constexpr const char* kFaintColour = "90";
constexpr const char* kDescriptionColour = "33";
constexpr const char* kBarColour = "32";
constexpr const char* kPausedColour = "1;33";
constexpr const char* kTitleRow = "1;44";
constexpr const char* kHeardRow = "1;44";

const char* const kSeparator = "\xE2\x94\x82";  // U+2502, code page 437 0xB3
// Lower eighth blocks U+2581..U+2588 for bar heights 1..8.
const char* const kEighths[9] = {" ",
                                 "\xE2\x96\x81",
                                 "\xE2\x96\x82",
                                 "\xE2\x96\x83",
                                 "\xE2\x96\x84",
                                 "\xE2\x96\x85",
                                 "\xE2\x96\x86",
                                 "\xE2\x96\x87",
                                 "\xE2\x96\x88"};

constexpr int kBarRows = 4;
constexpr int kBarWidth = 6;
constexpr int kCellColumns = 7;
constexpr int kDescriptionRows = 4;

std::string PaintedCell(const Cell& cell, const Palette& p) {
  std::string note = NoteText(cell);
  // A part that is empty in the cell is drawn faint, so notes, instruments and effects stand out.
  std::string out = p.Fg(note, cell.note == 0 ? kFaintColour : kNoteColour);
  out += p.Fg(InstrumentText(cell), cell.instrument == 0 ? kFaintColour : kInstrumentColour);
  out += p.Fg(EffectText(cell), cell.effect == 0 ? kFaintColour : kEffectColour);
  return out;
}

std::string PatternRow(const PatternGrid& grid, int line, bool heard, const Palette& p) {
  if (line < 0 || line >= kPatternLines) return "";
  char number[8];
  // '>' marks the line heard, followed by a two-digit line number: " 07" or ">07".
  std::snprintf(number, sizeof number, "%c%02d", heard ? '>' : ' ', line);
  std::string row = number;
  for (const Cell& cell : grid.lines[line])
    row += p.Fg(kSeparator, kFaintColour) + PaintedCell(cell, p);
  row += p.Fg(kSeparator, kFaintColour);
  return heard ? p.Row(row, kHeardRow) : row;
}

// Row `row` (0 = top) of the level bars, each over its channel's column.
std::string BarRow(const ViewState& state, int row, const Palette& p) {
  std::string out = "    ";
  for (int channel = 0; channel < kChannels; ++channel) {
    // Maps a level of 0..255 to 0..32 eighths (four rows of eight), rounded to nearest: 128 gives
    // (4096 + 127) / 255 = 16.
    int eighths = (state.levels[channel] * kBarRows * 8 + 127) / 255;
    // Row 3 (bottom) shows eighths 0..8 and row 0 shows 24..32. With 16 eighths, rows 3 and 2 are
    // full and rows 1 and 0 are blank.
    int fill = std::clamp(eighths - (kBarRows - 1 - row) * 8, 0, 8);
    std::string bar;
    for (int i = 0; i < kBarWidth; ++i) bar += kEighths[fill];
    // Six bar columns plus two spaces make eight, the width of a separator and a seven-column
    // cell, so each bar sits over its channel.
    out += p.Fg(bar, kBarColour) + std::string(kCellColumns + 1 - kBarWidth, ' ');
  }
  return out;
}

std::string Settings(const ViewState& state) {
  return "vol " + std::to_string(state.volume_percent) + "%  loop " +
         (state.looping ? "on" : "off");
}

// The end of a text too long for `columns`, after an ellipsis: a path
// keeps its file name.
std::string Tail(const std::string& text, int columns) {
  int width = Width(text);
  if (width <= columns) return text;
  std::string out = text;
  // Drops width - columns + 1 characters, leaving room for the one-column ellipsis. Width 12 into
  // 10 drops 3 and keeps 9 plus "…".
  for (int drop = width - columns + 1; drop > 0; --drop) {
    do {
      // Removes a lead byte and then any continuation bytes, so a multibyte character goes as a
      // whole.
      out.erase(0, 1);
    } while (!out.empty() && (static_cast<unsigned char>(out[0]) & 0xC0) == 0x80);
  }
  return "\xE2\x80\xA6" + out;
}

// Left and right parts on one row of `columns`; the left one is cut short.
std::string Spread(const std::string& left, const std::string& right, int columns) {
  // The left part gets whatever the right part and one separating space leave.
  int room = columns - Width(right) - 1;
  return Pad(left, room) + " " + right;
}

}  // namespace

std::string StatusLine(const ViewState& state) {
  char text[96];
  std::snprintf(text, sizeof text, "order %3u  pattern %2u  line %2u  %s",
                static_cast<unsigned>(state.now.order), static_cast<unsigned>(state.now.pattern),
                static_cast<unsigned>(state.now.line), state.now.Clock().c_str());
  std::string line = text;
  if (state.paused) line += "  paused";
  // Volume, pause and loop are added only when they differ from the default.
  if (state.volume_percent != 100) line += "  vol " + std::to_string(state.volume_percent) + "%";
  if (state.looping) line += "  loop";
  return line;
}

std::vector<std::string> RenderView(const NowPlaying& song, const std::string& title,
                                    const ViewState& state, int rows, bool colour) {
  const Palette p{colour};
  const int w = kViewColumns;
  std::vector<std::string> out;

  std::string right = (state.paused ? p.Fg("PAUSED", kPausedColour) : std::string("playing")) +
                      "  " + Settings(state) + " ";
  const std::string name = " radplay  ";
  // The title keeps its end, so a path keeps its file name. The two extra columns leave room for
  // Spread's separating space.
  out.push_back(p.Row(
      Spread(name + Tail(support::Printable(title), w - Width(name) - Width(right) - 2), right, w),
      kTitleRow));

  const std::vector<std::string>& description = song.Description();
  int description_rows = std::min<int>(static_cast<int>(description.size()), kDescriptionRows);
  for (int i = 0; i < description_rows; ++i) {
    std::string text = " ";
    // One leading space, cut to w - 2 so a margin stays at the right.
    text += Cut(description[i], w - 2);
    out.push_back(p.Fg(text, kDescriptionColour));
  }

  const Moment& now = state.now;
  const std::vector<uint16_t>& pass = song.Pass();
  auto at = std::find(pass.begin(), pass.end(), now.order);
  char place[128];
  std::snprintf(place, sizeof place, " order %3u", static_cast<unsigned>(now.order));
  std::string status = place;
  // The "(k/n)" position in the pass appears only when the order heard is one of the pass's
  // positions.
  if (at != pass.end()) {
    std::snprintf(place, sizeof place, " (%d/%d)", static_cast<int>(at - pass.begin()) + 1,
                  static_cast<int>(pass.size()));
    status += place;
  }
  std::snprintf(place, sizeof place, "   pattern %2u   line %2u   speed %u",
                static_cast<unsigned>(now.pattern), static_cast<unsigned>(now.line),
                now.speed == 0 ? 256u : static_cast<unsigned>(now.speed));
  status += place;
  out.push_back(Spread(status, now.Clock() + " ", w));

  for (int row = 0; row < kBarRows; ++row) out.push_back(BarRow(state, row, p));

  // Three spaces match the marker and two digits that start each pattern row, so the channel
  // numbers line up with the cells.
  std::string header = "   ";
  for (int channel = 0; channel < kChannels; ++channel) {
    std::string number = " ";
    number += std::to_string(channel + 1);
    header += p.Fg(kSeparator, kFaintColour) + Pad(number, kCellColumns);
  }
  out.push_back(header + p.Fg(kSeparator, kFaintColour));

  // The pattern lines, the line heard in the middle.
  int pattern_rows = rows - static_cast<int>(out.size()) - 1;
  PatternGrid grid;
  song.DecodePattern(now.pattern, &grid);
  int first = now.line - pattern_rows / 2;
  for (int i = 0; i < pattern_rows; ++i) {
    out.push_back(PatternRow(grid, first + i, first + i == now.line, p));
  }

  out.push_back(
      p.Fg(" space pause   \xE2\x86\x90/\xE2\x86\x92 order   +/- volume   l loop   q quit",
           kFaintColour));
  return out;
}

}  // namespace radplay
