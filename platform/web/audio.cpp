// The chip's sound: each register write reaches the chip at the sample its
// bus time falls in; the samples go to the page in chunks (no shared
// memory), and a test keeps the first of them.
#include <emscripten.h>

#include <cstring>

#include "platform/opl2/opl2.h"
#include "platform/web/parts.h"

// A chunk of chip samples for the audio device.
EM_JS(void, web_post_audio, (const int16_t* samples, uint32_t count), {
  if (Module.onAudio) Module.onAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

namespace web {
namespace {

constexpr uint32_t kChunkSamples = 4096;

opl2::Chip g_chip;
uint64_t g_chip_samples = 0;  // samples generated so far
int16_t g_chunk[kChunkSamples];
uint32_t g_chunk_fill = 0;
int16_t* g_capture = nullptr;
uint32_t g_capture_size = 0;

void SendChunk() {
  if (g_chunk_fill == 0) return;
  if (g_pacing == Pacing::kRealTime) web_post_audio(g_chunk, g_chunk_fill);
  g_chunk_fill = 0;
}

// Runs the chip up to (not including) output sample `sample`.
void GenerateTo(uint64_t sample) {
  while (g_chip_samples < sample) {
    const bool capturing = g_chip_samples < g_capture_size;
    // In virtual time only a capture needs the samples.
    if (g_pacing == Pacing::kVirtual && !capturing) {
      g_chip_samples = sample;
      return;
    }
    uint64_t n = sample - g_chip_samples;
    if (n > kChunkSamples - g_chunk_fill) n = kChunkSamples - g_chunk_fill;
    if (capturing && n > g_capture_size - g_chip_samples) n = g_capture_size - g_chip_samples;
    int16_t* out = g_chunk + g_chunk_fill;
    g_chip.Generate(out, static_cast<size_t>(n));
    if (capturing) std::memcpy(g_capture + g_chip_samples, out, n * sizeof(int16_t));
    g_chip_samples += n;
    g_chunk_fill += static_cast<uint32_t>(n);
    if (g_chunk_fill == kChunkSamples) SendChunk();
  }
}

}  // namespace

void ChipWrite(uint8_t reg, uint8_t value, pc::Time at) {
  GenerateTo(pc::OplSampleAt(at));
  g_chip.Write(reg, value);
}

void FlushAudio(pc::Time t) {
  GenerateTo(pc::OplSampleAt(t));
  SendChunk();
}

uint64_t ChipSamples() {
  return g_chip_samples;
}

const opl2::Chip& ChipNow() {
  GenerateTo(pc::OplSampleAt(MachineNow()));
  return g_chip;
}

void CaptureAudio(int16_t* buffer, uint32_t samples) {
  g_capture = buffer;
  g_capture_size = samples;
}
uint32_t CapturedSamples() {
  return g_chip_samples < g_capture_size ? static_cast<uint32_t>(g_chip_samples) : g_capture_size;
}

}  // namespace web
