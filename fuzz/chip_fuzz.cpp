// Fuzz target: any register traffic to the software YM3812. The bytes are
// read three at a time: a register, a value, and how many samples (0..255)
// to render after the write. Every register number is fair, holes
// included; rhythm mode, the drums, note select and the waveforms come from
// the bytes. No input may crash the chip or reach undefined behaviour
// (AddressSanitizer and UBSan watch), every envelope stays within its 9
// bits, and the samples do not depend on where rendering is cut: one chip
// renders each run in one call, a second one sample per call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/opl2/opl2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static opl2::Chip whole, single;
  whole.Reset();
  single.Reset();
  int16_t a[255], b[255];
  for (size_t i = 0; i + 3 <= size; i += 3) {
    whole.Write(data[i], data[i + 1]);
    single.Write(data[i], data[i + 1]);
    const size_t samples = data[i + 2];
    whole.Generate(a, samples);
    for (size_t s = 0; s < samples; ++s) single.Generate(b + s, 1);
    for (size_t s = 0; s < samples; ++s) {
      if (a[s] != b[s]) std::abort();
    }
    for (int c = 0; c < 9; ++c) {
      for (int op = 0; op < 2; ++op) {
        if (whole.EnvelopeLevel(c, op) > 511) std::abort();
      }
    }
  }
  return 0;
}
