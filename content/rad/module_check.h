// Checks a RAD version 1.0 module from an untrusted source before the player
// reads it. The player trusts every offset, count, pattern number, jump
// target and channel number it finds; this check makes sure that everything
// the player will ever read lies inside the given bytes and that playing it
// can neither index past a table nor loop for ever.
//
// Host-side only: the programs' own built-in song is trusted and never
// passes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rad {

// The largest module: every position in it is a 16-bit offset.
constexpr size_t kMaxModuleBytes = 65536;

// Returns an empty string when a player given exactly these `size` bytes
// reads only inside them, for any number of ticks; otherwise one line naming
// the first problem found.
std::string CheckModule(const uint8_t* data, size_t size);

// The same for the first `size` bytes of a file of `file_size` bytes (more
// than `size` when only the start of a larger file was read; kUnknownSize
// for a pipe or device that was not read to its end): a file too large is
// reported with its own size.
constexpr uint64_t kUnknownSize = ~uint64_t{0};
std::string CheckModule(const uint8_t* data, size_t size, uint64_t file_size);

}  // namespace rad
