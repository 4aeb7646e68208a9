#include "radplay/now_playing.h"

#include <cstdio>

#include "advert/player/player.h"
#include "platform/opl2/opl2.h"
#include "platform/opl2_registers.h"
#include "platform/pc/clock.h"
#include "platform/pc/cp437.h"

namespace radplay {
namespace {

constexpr uint8_t kMiddleDot = 0xFA;  // code page 437

// Module layout: signature and version, then the flags byte; bit 7 of the
// flags says a 0-ended description follows.
constexpr size_t kFlagsOffset = 17;
constexpr size_t kDescriptionOffset = 18;
constexpr uint8_t kHasDescription = 0x80;
constexpr size_t kInstrumentRecordBytes = 12;

constexpr uint8_t kKeyOffNote = 15;

// The carrier's attenuation, in the envelope's 0.1875 dB steps, at which a
// level bar is empty: 256 steps are 48 dB.
constexpr int kLevelRangeSteps = 256;

std::string Blank(int width) {
  std::string out;
  for (int i = 0; i < width; ++i) out += pc::Cp437ToUtf8(kMiddleDot);
  return out;
}

}  // namespace

std::string NoteText(const Cell& cell) {
  static const char* const kNames[12] = {"C#", "D-", "D#", "E-", "F-", "F#",
                                         "G-", "G#", "A-", "A#", "B-", "C-"};
  if (cell.note == 0) return "---";
  if (cell.note == kKeyOffNote) return "off";
  if (cell.note > 12) return "???";
  // The C that closes a block sounds as the C of the next octave up.
  int octave = cell.octave + (cell.note == 12 ? 1 : 0);
  return std::string(kNames[cell.note - 1]) + static_cast<char>('0' + octave);
}

std::string InstrumentText(const Cell& cell) {
  if (cell.instrument == 0) return pc::Cp437ToUtf8(kMiddleDot);
  const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
  return std::string(1, digits[cell.instrument & 31]);
}

std::string EffectText(const Cell& cell) {
  if (cell.effect == 0) return Blank(3);
  char text[4];
  std::snprintf(text, sizeof text, "%X%02X", cell.effect & 15, cell.parameter);
  return text;
}

std::string CellText(const Cell& cell) {
  return NoteText(cell) + InstrumentText(cell) + EffectText(cell);
}

double Moment::Seconds() const {
  return static_cast<double>(tick) / pc::kTicksPerSecond;
}

std::string Moment::Clock() const {
  uint64_t tenths = static_cast<uint64_t>(Seconds() * 10.0);
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu.%llu",
                static_cast<unsigned long long>(tenths / 600),
                static_cast<unsigned long long>(tenths / 10 % 60),
                static_cast<unsigned long long>(tenths % 10));
  return text;
}

std::vector<uint16_t> PassOrders(const uint8_t* order_list, uint16_t order_count) {
  std::vector<uint16_t> pass;
  if (order_count == 0) return pass;
  std::vector<bool> seen(order_count, false);
  uint16_t position = 0;
  for (;;) {
    pass.push_back(position);
    seen[position] = true;
    // The sequencer's next position: the entry after, wrapping at the end,
    // and through jump entries, each of which names the position to play.
    uint16_t next = position + 1 < order_count ? position + 1 : 0;
    int jumps = 0;
    while (order_list[next] & 0x80) {
      next = order_list[next] & 0x7F;
      if (next >= order_count || ++jumps > order_count) return pass;
    }
    if (seen[next]) return pass;
    position = next;
  }
}

NowPlaying::NowPlaying(const uint8_t* module, size_t size) : module_(module), size_(size) {
  size_t p = kDescriptionOffset;
  if (Byte(kFlagsOffset) & kHasDescription) {
    ReadDescription();
    while (p < size_ && module_[p] != 0) ++p;
    ++p;
  }
  while (p < size_ && module_[p] != 0) p += kInstrumentRecordBytes;
  ++p;
  if (p < size_) {
    order_count_ = module_[p];
    order_list_ = static_cast<uint16_t>(p + 1);
    pattern_table_ = static_cast<uint16_t>(p + 1 + order_count_);
    if (order_list_ + order_count_ <= size_) {
      pass_ = PassOrders(module_ + order_list_, order_count_);
    }
  }
  // As PlayerInit leaves the player: line 0 of order 0 due at once.
  due_order_ = 0;
  due_line_ = 0;
  next_is_line_tick_ = true;
  now_.pattern = PatternAt(0);
  now_.speed = Byte(kFlagsOffset) & 0x1F;
}

void NowPlaying::ReadDescription() {
  std::string line;
  bool after_cr = false;
  auto end_line = [&] {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    description_.push_back(line);
    line.clear();
  };
  for (size_t p = kDescriptionOffset; p < size_ && module_[p] != 0; ++p) {
    uint8_t code = module_[p];
    bool lf_after_cr = code == '\n' && after_cr;
    after_cr = code == '\r';
    if (lf_after_cr) continue;
    if (code == '\r' || code == '\n') {
      end_line();
    } else if (code < 0x20 || code == 0x7F) {
      line += ' ';  // a control code in the text, not a glyph
    } else {
      line += pc::Cp437ToUtf8(code);
    }
  }
  end_line();
  while (!description_.empty() && description_.back().empty()) description_.pop_back();
  size_t first = 0;
  while (first < description_.size() && description_[first].empty()) ++first;
  description_.erase(description_.begin(), description_.begin() + first);
}

uint8_t NowPlaying::PatternAt(uint16_t order) const {
  return order < order_count_ ? Byte(order_list_ + order) & 0x7F : 0;
}

uint16_t NowPlaying::PatternStart(uint8_t pattern) const {
  if (pattern >= 32) return 0;
  size_t entry = pattern_table_ + 2u * pattern;
  return static_cast<uint16_t>(Byte(entry) | Byte(entry + 1) << 8);
}

void NowPlaying::DecodePattern(uint8_t pattern, PatternGrid* grid) const {
  *grid = PatternGrid{};
  size_t p = PatternStart(pattern);
  // As the sequencer reads it: the stored line at p plays when its number
  // comes up; a line numbered below the one due is never reached.
  for (int line = 0; line < kPatternLines && p != 0 && p < size_; ++line) {
    uint8_t line_byte = module_[p];
    if ((line_byte & 0x7F) != line) continue;
    size_t q = p + 1;
    for (;;) {
      if (q + 3 > size_) return;
      uint8_t channel = module_[q] & 0x7F;
      uint8_t note = module_[q + 1];
      uint8_t instrument_effect = module_[q + 2];
      Cell cell;
      cell.note = note & 0x0F;
      cell.octave = (note >> 4) & 0x07;
      cell.instrument = static_cast<uint8_t>((note & 0x80) >> 3 | instrument_effect >> 4);
      cell.effect = instrument_effect & 0x0F;
      if (cell.effect != 0) cell.parameter = Byte(q + 3);
      if (channel < kChannels) grid->lines[line][channel] = cell;
      bool last_entry = module_[q] & 0x80;
      q += cell.effect != 0 ? 4 : 3;
      if (last_entry) break;
    }
    p = line_byte & 0x80 ? 0 : q;
  }
}

void NowPlaying::Restart(uint64_t tick) {
  due_order_ = PlayerState.OrderPosition;
  due_line_ = PlayerState.CurrentLine;
  next_is_line_tick_ = PlayerState.SpeedCounter == 0;
  now_.tick = tick;
  now_.order = due_order_;
  now_.pattern = PatternAt(due_order_);
  now_.line = due_line_;
  now_.speed = PlayerState.Speed;
}

void NowPlaying::Tick(uint64_t tick) {
  // A line tick played the line that was due before it; a wait tick goes
  // on sounding the line before.
  if (next_is_line_tick_) {
    now_.order = due_order_;
    now_.pattern = PatternAt(due_order_);
    now_.line = due_line_;
  }
  due_order_ = PlayerState.OrderPosition;
  due_line_ = PlayerState.CurrentLine;
  next_is_line_tick_ = PlayerState.SpeedCounter == 0;
  now_.tick = tick;
  now_.speed = PlayerState.Speed;
}

void ChannelLevels(const opl2::Chip& chip, uint8_t levels[kChannels]) {
  for (int channel = 0; channel < kChannels; ++channel) {
    uint8_t carrier_level =
        chip.Register(opl2reg::OperatorRegister(opl2reg::kLevelGroup, channel, true));
    // Total level counts 0.75 dB a step: four envelope steps.
    int attenuation = chip.EnvelopeLevel(channel, 1) + 4 * opl2reg::TotalLevel::Get(carrier_level);
    int level = kLevelRangeSteps - 1 - attenuation;
    levels[channel] = static_cast<uint8_t>(level < 0 ? 0 : level);
  }
}

void SeekOrder(const NowPlaying& song, int step) {
  const std::vector<uint16_t>& pass = song.Pass();
  if (pass.empty()) return;
  int count = static_cast<int>(pass.size());
  int index = 0;
  for (int i = 0; i < count; ++i) {
    if (pass[i] == PlayerState.OrderPosition) index = i;
  }
  uint16_t target = pass[((index + step) % count + count) % count];
  PlayerState.OrderPosition = target;
  PlayerState.LinePointer = song.PatternStart(song.PatternAt(target));
  PlayerState.CurrentLine = 0;
  PlayerState.SpeedCounter = 0;
  for (uint8_t channel = 0; channel < kChannels; ++channel) {
    ChannelState.KeyBlock[channel] &= static_cast<uint8_t>(~opl2reg::KeyOn::bits);
    OplWrite(static_cast<uint8_t>(opl2reg::kKeyBlockGroup + channel),
             ChannelState.KeyBlock[channel]);
  }
}

}  // namespace radplay
