/*
 * Compiles the song notation into a module image in two passes: Parse reads the text line by line
 * into a Song (flags, size, instruments, orders and up to 32 patterns of 64 lines by 9 channels),
 * and Build lays that Song out as bytes. A fault in either pass is thrown as an Error carrying the
 * source line, or 0 for the song as a whole. Only CompileSong catches it and copies it into its
 * out-parameters. A pattern may copy an earlier one's tracks, so it must come after the pattern it
 * names.
 */
#include "content/sources/song_source.h"

#include <map>
#include <sstream>

namespace sources {
namespace {

constexpr int kLines = 64;
constexpr int kChannels = 9;

// Note and octave mean something only for kNote. The instrument is the track's iN unless the cell
// names its own after ':'.
struct Cell {
  enum Kind { kEmpty, kNote, kKeyOff } kind = kEmpty;
  uint8_t note = 0;    // 1..12 (C# .. C)
  uint8_t octave = 0;  // 0..7
  uint8_t instrument = 0;
};

// A track left unused is skipped by Build even if it holds cells, so "chN silent" only needs to
// reset it.
struct Track {
  bool used = false;
  Cell cells[kLines];
};

// Only defined patterns get bytes and a table entry.
struct Pattern {
  bool defined = false;
  std::string name;
  Track tracks[kChannels];
};

// A flags or size of -1 means the line was not given. Build requires flags, while a size of -1
// means no padding. The map keeps instruments in ascending number order, which is the order Build
// writes them in.
struct Song {
  int flags = -1;
  int size = -1;
  std::map<int, std::vector<uint8_t>> instruments;  // number -> 11 bytes
  std::vector<uint8_t> orders;
  Pattern patterns[32];
};

struct Error {
  int line;
  std::string what;
};

[[noreturn]] void Fail(int line, const std::string& what) {
  throw Error{line, what};
}

int ParseInt(int line, const std::string& text, int base, int lo, int hi) {
  size_t used = 0;
  int value = 0;
  try {
    // std::stoi throws on empty or non-numeric text and on overflow; each is reported as not a
    // number.
    value = std::stoi(text, &used, base);
  } catch (...) {
    Fail(line, "not a number: " + text);
  }
  // The whole word must be used, so "12x" fails instead of reading 12.
  if (used != text.size()) Fail(line, "not a number: " + text);
  if (value < lo || value > hi) Fail(line, "out of range: " + text);
  return value;
}

// Note names in scientific pitch: "A-4" is 440 Hz, "C#5", "C-4" middle C.
// The module numbers notes 1..12 from C# up to the C that closes an octave,
// so a C belongs to the octave below its scientific number.
Cell ParseNote(int line, const std::string& token, uint8_t instrument) {
  // Index n is note n + 1, so "C#" is 1 and "C-" is 12.
  static const char* const kNames[12] = {"C#", "D-", "D#", "E-", "F-", "F#",
                                         "G-", "G#", "A-", "A#", "B-", "C-"};
  std::string text = token;
  size_t colon = text.find(':');
  // "A-4:3" plays with instrument 3 whatever the track's iN is.
  if (colon != std::string::npos) {
    instrument = static_cast<uint8_t>(ParseInt(line, text.substr(colon + 1), 10, 0, 31));
    text = text.substr(0, colon);
  }
  if (text == ".") return Cell();
  if (text == "off") {
    Cell cell;
    cell.kind = Cell::kKeyOff;
    return cell;
  }
  if (text.size() != 3) Fail(line, "bad cell: " + token);
  for (int n = 0; n < 12; ++n) {
    if (text.compare(0, 2, kNames[n]) != 0) continue;
    int octave = text[2] - '0';
    // "C-5" gives n = 11, so note 12 in octave 4. "C-0" would give octave -1 and is rejected, so
    // the range runs from C#0 to C-8.
    if (n == 11) --octave;  // C closes the octave below
    if (octave < 0 || octave > 7 || text[2] < '0' || text[2] > '9') {
      Fail(line, "note out of range C#0..C-8: " + token);
    }
    Cell cell;
    cell.kind = Cell::kNote;
    cell.note = static_cast<uint8_t>(n + 1);
    cell.octave = static_cast<uint8_t>(octave);
    cell.instrument = instrument;
    return cell;
  }
  Fail(line, "bad note: " + token);
}

// instrument N name  c20/m20 c40/m40 c60/m60 c80/m80 C0 cE0/mE0
void ParseInstrument(int line_number, std::istringstream& words, Song* song) {
  std::string number, name;
  words >> number >> name;
  int n = ParseInt(line_number, number, 10, 1, 31);
  // Fields 0 to 3 fill the byte pairs 0/1 to 6/7, field 4 fills byte 8 alone, and field 5 fills
  // bytes 9/10.
  std::vector<uint8_t> bytes(11);
  const int pair_index[5][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {9, 10}};
  for (int field = 0; field < 6; ++field) {
    std::string v;
    if (!(words >> v)) Fail(line_number, "instrument needs six register fields");
    size_t eq = v.find('=');
    // A label before '=' is dropped, so "c20=21/31" reads as "21/31".
    if (eq != std::string::npos) v = v.substr(eq + 1);
    if (field == 4) {
      bytes[8] = static_cast<uint8_t>(ParseInt(line_number, v, 16, 0, 255));
      continue;
    }
    int pair = field < 4 ? field : 4;
    size_t slash = v.find('/');
    if (slash == std::string::npos) Fail(line_number, "expected carrier/modulator: " + v);
    bytes[pair_index[pair][0]] =
        static_cast<uint8_t>(ParseInt(line_number, v.substr(0, slash), 16, 0, 255));
    bytes[pair_index[pair][1]] =
        static_cast<uint8_t>(ParseInt(line_number, v.substr(slash + 1), 16, 0, 255));
  }
  // A second line with the same number replaces the first.
  song->instruments[n] = bytes;
}

// orders: pattern numbers, ">N" for a jump to order N, "P*K" for K times P.
void ParseOrders(int line_number, std::istringstream& words, std::vector<uint8_t>* orders) {
  std::string v;
  while (words >> v) {
    int repeat = 1;
    size_t star = v.find('*');
    if (star != std::string::npos) {
      repeat = ParseInt(line_number, v.substr(star + 1), 10, 1, 255);
      v = v.substr(0, star);
    }
    // Jump targets are 0 to 127 so that the high bit can mark a jump: ">3" becomes 0x83. "2*3"
    // appends 2 three times.
    uint8_t entry =
        v[0] == '>' ? static_cast<uint8_t>(0x80 | ParseInt(line_number, v.substr(1), 10, 0, 127))
                    : static_cast<uint8_t>(ParseInt(line_number, v, 10, 0, 31));
    for (int i = 0; i < repeat; ++i) orders->push_back(entry);
  }
}

// pattern N [from P]: the pattern to fill, a copy of P's tracks when given.
Pattern* StartPattern(int line_number, std::istringstream& words, Song* song) {
  std::string number, from_word, from;
  words >> number;
  int n = ParseInt(line_number, number, 10, 0, 31);
  Pattern* pattern = &song->patterns[n];
  // Each pattern number may start only once.
  if (pattern->defined) Fail(line_number, "pattern defined twice");
  if (words >> from_word) {
    if (from_word != "from" || !(words >> from)) Fail(line_number, "expected 'from P'");
    const Pattern& source = song->patterns[ParseInt(line_number, from, 10, 0, 31)];
    if (!source.defined) Fail(line_number, "'from' names a pattern not yet defined");
    *pattern = source;
  }
  // The copy also takes the source's flag and name. Its tracks can then be replaced by chN lines
  // or removed with "chN silent".
  pattern->defined = true;
  return pattern;
}

Song Parse(std::istream& in) {
  Song song;
  std::string raw;
  int line_number = 0;
  Pattern* pattern = nullptr;
  // The track being filled and its cells so far (continuation lines add more).
  int track_channel = -1;
  uint8_t track_instrument = 0;
  std::vector<Cell> track_cells;
  // The line of the chN word, used to report a wrong cell count even after continuation lines.
  int track_line = 0;

  auto finish_track = [&]() {
    if (track_channel < 0) return;
    size_t n = track_cells.size();
    // Allowed counts are 1, 2, 4, 8, 16, 32 and 64. For example, 16 cells repeat four times to
    // fill 64; more than 64 fails because 64 % n is then nonzero.
    if (n == 0 || kLines % n != 0) {
      Fail(track_line, "a track needs 64 cells, or a part of 64 that is repeated (got " +
                           std::to_string(n) + ")");
    }
    Track& track = pattern->tracks[track_channel];
    track.used = true;
    for (int i = 0; i < kLines; ++i) track.cells[i] = track_cells[i % n];
    track_channel = -1;
    track_cells.clear();
  };

  while (std::getline(in, raw)) {
    ++line_number;
    // A comment starts with '#' at the start of a word ("C#5" is a note).
    size_t comment = 0;
    // A '#' that follows a non-blank character is part of a word and is skipped. Only a '#' at the
    // line's start or after a blank cuts the line.
    while ((comment = raw.find('#', comment)) != std::string::npos && comment > 0 &&
           raw[comment - 1] != ' ' && raw[comment - 1] != '\t') {
      ++comment;
    }
    std::string text = raw.substr(0, comment);
    std::istringstream words(text);
    std::string word;
    // Blank and comment-only lines end here, before the track is finished, so they may sit between
    // a track and its continuation lines.
    if (!(words >> word)) continue;

    if (word == "|") {  // continuation of the track above
      if (track_channel < 0) Fail(line_number, "'|' line without a track above it");
      std::string cell;
      while (words >> cell) {
        if (cell != "|") track_cells.push_back(ParseNote(line_number, cell, track_instrument));
      }
      continue;
    }
    // Any other word closes the open track, so continuation lines must follow the chN line.
    if (pattern) finish_track();

    if (word == "flags") {
      std::string v;
      words >> v;
      song.flags = ParseInt(line_number, v, 16, 0, 255);
    } else if (word == "size") {
      std::string v;
      words >> v;
      song.size = ParseInt(line_number, v, 10, 1, 65536);
    } else if (word == "instrument") {
      ParseInstrument(line_number, words, &song);
    } else if (word == "orders") {
      ParseOrders(line_number, words, &song.orders);
    } else if (word == "pattern") {
      pattern = StartPattern(line_number, words, &song);
    } else if (word.size() >= 3 && word[0] == 'c' && word[1] == 'h') {
      // chN iM | cells... ; "chN silent" removes a track taken over by 'from'.
      if (!pattern) Fail(line_number, "track outside a pattern");
      int channel = ParseInt(line_number, word.substr(2), 10, 0, kChannels - 1);
      std::string inst;
      words >> inst;
      // Words after "silent" are ignored, and no track is left open.
      if (inst == "silent") {
        pattern->tracks[channel] = Track();
        continue;
      }
      if (inst.size() < 2 || inst[0] != 'i') Fail(line_number, "expected iN after the channel");
      track_channel = channel;
      track_instrument = static_cast<uint8_t>(ParseInt(line_number, inst.substr(1), 10, 0, 31));
      track_line = line_number;
      std::string cell;
      while (words >> cell) {
        if (cell != "|") track_cells.push_back(ParseNote(line_number, cell, track_instrument));
      }
    } else {
      Fail(line_number, "unknown word: " + word);
    }
  }
  // The last open track is closed at the end of the input.
  if (pattern) finish_track();
  return song;
}

std::vector<uint8_t> Build(const Song& song) {
  if (song.flags < 0) Fail(0, "no 'flags' line");
  // The order count is written as one byte.
  if (song.orders.empty() || song.orders.size() > 255) Fail(0, "need 1..255 orders");
  std::vector<uint8_t> out;
  for (char c : std::string("RAD by REALiTY!!")) out.push_back(static_cast<uint8_t>(c));
  out.push_back(0x10);
  out.push_back(static_cast<uint8_t>(song.flags & 0x7F));  // no description
  for (const auto& [number, bytes] : song.instruments) {
    out.push_back(static_cast<uint8_t>(number));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  // A zero ends the instrument list, since instrument numbers start at 1.
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(song.orders.size()));
  out.insert(out.end(), song.orders.begin(), song.orders.end());
  // 32 two-byte offsets, low byte first, zero for each pattern not defined, filled in as patterns
  // are laid out.
  size_t table = out.size();
  out.resize(out.size() + 64, 0);

  for (int p = 0; p < 32; ++p) {
    const Pattern& pattern = song.patterns[p];
    if (!pattern.defined) continue;
    size_t start = out.size();
    out[table + 2 * p] = static_cast<uint8_t>(start);
    out[table + 2 * p + 1] = static_cast<uint8_t>(start >> 8);
    size_t last_line_byte = 0;
    for (int line = 0; line < kLines; ++line) {
      std::vector<int> channels;
      for (int ch = 0; ch < kChannels; ++ch) {
        if (pattern.tracks[ch].used && pattern.tracks[ch].cells[line].kind != Cell::kEmpty) {
          channels.push_back(ch);
        }
      }
      // Lines with no cell in any used track write nothing.
      if (channels.empty()) continue;
      last_line_byte = out.size();
      out.push_back(static_cast<uint8_t>(line));
      for (size_t i = 0; i < channels.size(); ++i) {
        const Cell& cell = pattern.tracks[channels[i]].cells[line];
        // The high bit marks the last channel written on this line.
        uint8_t channel_byte =
            static_cast<uint8_t>(channels[i] | (i + 1 == channels.size() ? 0x80 : 0));
        uint8_t note_byte = 0;
        uint8_t instrument_byte = 0;
        if (cell.kind == Cell::kKeyOff) {
          note_byte = 15;
        } else {
          // Low nibble is the note, bits 4 to 6 the octave, bit 7 the instrument's bit 4. For
          // example, A-4 with instrument 17 gives 9 | 0x40 | 0x80 = 0xC9 and an instrument byte of
          // 0x10.
          note_byte = static_cast<uint8_t>(cell.note | (cell.octave << 4) |
                                           ((cell.instrument & 0x10) << 3));
          instrument_byte = static_cast<uint8_t>((cell.instrument & 0x0F) << 4);
        }
        out.push_back(channel_byte);
        out.push_back(note_byte);
        out.push_back(instrument_byte);
      }
    }
    if (out.size() == start) Fail(0, "pattern " + std::to_string(p) + " is empty; leave it out");
    // Marks the last line written in the pattern.
    out[last_line_byte] |= 0x80;
  }
  // Bytes after the last pattern are never read; the last one pads the
  // block to its size.
  if (song.size >= 0) {
    // At least one byte of padding is required, so data of exactly `size` bytes fails too.
    if (out.size() >= static_cast<size_t>(song.size)) {
      Fail(0, "the module needs " + std::to_string(out.size() + 1) + " bytes, more than size " +
                  std::to_string(song.size));
    }
    out.resize(song.size, 0);
  }
  return out;
}

}  // namespace

bool CompileSong(const std::string& text, std::vector<uint8_t>* module, size_t* data_bytes,
                 int* line, std::string* reason) {
  try {
    std::istringstream in(text);
    Song song = Parse(in);
    // Building once without padding gives the data length. Faults other than the size check are
    // thrown by this first build.
    Song unpadded = song;
    unpadded.size = -1;
    *data_bytes = Build(unpadded).size();
    *module = Build(song);
  } catch (const Error& e) {
    *line = e.line;
    *reason = e.what;
    // When only the padded build fails, `data_bytes` has already been set.
    return false;
  }
  return true;
}

}  // namespace sources
