/*
 * Checks a RAD 1.0 module in the order the player reads it: header and version, then the optional
 * description, the instrument records, the order list, the 64-byte pattern table, and last each
 * pattern that some order names. Each step stops at the first problem with a one-line message, and
 * later steps rely on the bounds the earlier steps checked. An empty result means every read stays
 * inside the bytes.
 */
#include "content/rad/module_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace rad {
namespace {

std::string Format(const char* format, ...) {
  char text[200];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Walks pattern `pattern`'s stored lines from `offset` to its last stored
// line, as the sequencer and its line seek do.
std::string CheckPattern(const uint8_t* data, size_t size, int pattern, size_t offset) {
  size_t p = offset;
  while (true) {
    if (p >= size) {
      return Format("pattern %d: a line starts at offset %zu, past the end of the file (%zu bytes)",
                    pattern, p, size);
    }
    // The low 7 bits are the line number, used only in messages; bit 7 marks the pattern's last
    // line and is tested only after the line's entries are walked.
    uint8_t line_byte = data[p++];
    int line = line_byte & 0x7F;
    while (true) {
      // The 3-byte minimum is checked first so that data[p + 2] can be read to find the entry's
      // real length.
      if (p + 3 > size) {
        return Format("pattern %d line %d: an entry runs past the end of the file", pattern, line);
      }
      uint8_t channel = data[p];
      if ((channel & 0x7F) > 8) {
        return Format("pattern %d line %d: channel byte 0x%02X names no channel 0..8", pattern,
                      line, channel);
      }
      // A nonzero low nibble in the third byte adds a fourth byte; for example, 0x05 gives 4 bytes
      // and 0x50 gives 3.
      size_t length = (data[p + 2] & 0x0F) ? 4 : 3;
      if (p + length > size) {
        return Format("pattern %d line %d: an entry runs past the end of the file", pattern, line);
      }
      p += length;
      // Bit 7 of the channel byte marks the line's last entry.
      if (channel & 0x80) break;
    }
    if (line_byte & 0x80) return "";
  }
}

}  // namespace

// The byte count stands in for the file size, so an oversized buffer is reported with its own
// length.
std::string CheckModule(const uint8_t* data, size_t size) {
  return CheckModule(data, size, size);
}

std::string CheckModule(const uint8_t* data, size_t size, uint64_t file_size) {
  // These 18 bytes hold the signature, the version byte at 16 and the flags byte at 17.
  if (size < 18) return Format("only %zu bytes, too short for a RAD header (18 bytes)", size);
  if (data[0] != 'R' || data[1] != 'A' || data[2] != 'D' || data[3] != ' ') {
    return "not a RAD module: the file does not begin with \"RAD \"";
  }
  if (data[16] != 0x10) {
    return Format("RAD version byte is 0x%02X; only version 1.0 (0x10) is played", data[16]);
  }
  if (size > kMaxModuleBytes) {
    if (file_size == kUnknownSize) {
      return Format("more than %zu bytes; a RAD 1.0 module is at most %zu bytes", kMaxModuleBytes,
                    kMaxModuleBytes);
    }
    // The larger of the two sizes is reported; for example, 65537 bytes read from a 70000-byte
    // file reports 70000.
    return Format("%llu bytes; a RAD 1.0 module is at most %zu bytes",
                  static_cast<unsigned long long>(std::max<uint64_t>(file_size, size)),
                  kMaxModuleBytes);
  }

  size_t p = 18;
  // Bit 7 of the flags byte means a description ending in a 0 byte follows the header.
  if (data[17] & 0x80) {
    while (p < size && data[p] != 0) ++p;
    if (p >= size) return "the description has no closing 0 byte";
    ++p;
  }

  while (true) {
    if (p >= size) return "the instrument list runs past the end of the file";
    uint8_t number = data[p++];
    if (number == 0) break;
    if (number > 31) {
      return Format("an instrument record at offset %zu has number %d (allowed 1..31)", p - 1,
                    number);
    }
    // Each record is its number byte followed by 11 bytes.
    if (p + 11 > size) return Format("instrument %d runs past the end of the file", number);
    p += 11;
  }

  if (p >= size) return "the order count lies past the end of the file";
  size_t order_count = data[p++];
  if (order_count == 0) return "the order list is empty (order count 0)";
  size_t order_list = p;
  size_t pattern_table = order_list + order_count;
  if (pattern_table > size) return "the order list runs past the end of the file";
  // The table holds 32 little-endian 16-bit pattern offsets.
  if (pattern_table + 64 > size) return "the pattern table runs past the end of the file";

  const uint8_t* orders = data + order_list;
  if (orders[0] & 0x80) {
    return "order 0 is a jump entry; playing starts with order 0's pattern, so it must name one";
  }
  std::vector<bool> pattern_named(32, false);
  for (size_t i = 0; i < order_count; ++i) {
    uint8_t entry = orders[i];
    if (entry & 0x80) {
      size_t target = entry & 0x7F;
      if (target >= order_count) {
        return Format("order %zu jumps to order %zu, past the last order (%zu)", i, target,
                      order_count - 1);
      }
    } else {
      if (entry > 31) return Format("order %zu names pattern %d (allowed 0..31)", i, entry);
      pattern_named[entry] = true;
    }
  }
  // Jumps are followed until a pattern entry: every chain must reach one.
  for (size_t i = 0; i < order_count; ++i) {
    size_t at = i;
    size_t steps = 0;
    while (orders[at] & 0x80) {
      // Taking more steps than there are orders means the chain revisits an order. For example,
      // with orders [pattern, 0x82, 0x81], order 1 fails on its fourth step.
      if (++steps > order_count) {
        return Format("order %zu starts a loop of jump entries that reaches no pattern", i);
      }
      at = orders[at] & 0x7F;
    }
  }

  for (int pattern = 0; pattern < 32; ++pattern) {
    if (!pattern_named[pattern]) continue;  // never read
    size_t offset =
        data[pattern_table + 2 * pattern] | (data[pattern_table + 2 * pattern + 1] << 8);
    if (offset == 0) continue;  // absent: 64 empty lines
    std::string problem = CheckPattern(data, size, pattern, offset);
    if (!problem.empty()) return problem;
  }
  return "";
}

}  // namespace rad
