// The chip's sound: the machine's chip (platform/pc/opl_device.h), where
// each register write lands at its bus time, pulled up to the machine's
// present time; the samples go to the page in chunks (no shared memory),
// and a test keeps the first of them.
#include <emscripten.h>

#include <cstring>

#include "platform/web/parts.h"

// A chunk of chip samples for the audio device.
EM_JS(void, web_post_audio, (const int16_t* samples, uint32_t count), {
  if (Module.onAudio) Module.onAudio(HEAP16.subarray(samples >> 1, (samples >> 1) + count));
});

namespace web {
namespace {

constexpr uint32_t kChunkSamples = 4096;

int16_t g_chunk[kChunkSamples];
uint32_t g_chunk_fill = 0;
int16_t* g_capture = nullptr;
uint32_t g_capture_size = 0;

void SendChunk() {
  if (g_chunk_fill == 0) return;
  if (g_pacing == Pacing::kRealTime) web_post_audio(g_chunk, g_chunk_fill);
  g_chunk_fill = 0;
}

}  // namespace

void ListenForPacing() {
  // In virtual time only a capture hears the chip.
  pc::OplDevice& chip = g_machine.opl_device;
  chip.Listen(g_pacing == Pacing::kRealTime || chip.Position() < g_capture_size);
}

void FlushAudio(pc::Time t) {
  pc::OplDevice& chip = g_machine.opl_device;
  if (!chip.Listening()) return;
  const uint64_t sample = pc::OplSampleAt(t);
  while (chip.Position() < sample) {
    const bool capturing = chip.Position() < g_capture_size;
    uint64_t n = sample - chip.Position();
    if (n > kChunkSamples - g_chunk_fill) n = kChunkSamples - g_chunk_fill;
    if (capturing && n > g_capture_size - chip.Position()) n = g_capture_size - chip.Position();
    int16_t* out = g_chunk + g_chunk_fill;
    if (capturing) {
      const uint64_t at = chip.Position();
      chip.Pull(out, static_cast<size_t>(n));
      std::memcpy(g_capture + at, out, n * sizeof(int16_t));
    } else {
      chip.Pull(out, static_cast<size_t>(n));
    }
    g_chunk_fill += static_cast<uint32_t>(n);
    if (g_chunk_fill == kChunkSamples) SendChunk();
    if (g_pacing == Pacing::kVirtual && chip.Position() >= g_capture_size) {
      ListenForPacing();
      break;
    }
  }
  SendChunk();
}

uint64_t ChipSamples() {
  return g_machine.opl_device.Position();
}

const opl2::Chip& ChipNow() {
  pc::OplDevice& chip = g_machine.opl_device;
  chip.RenderTo(MachineNow());
  return chip.Chip();
}

void CaptureAudio(int16_t* buffer, uint32_t samples) {
  g_capture = buffer;
  g_capture_size = samples;
  ListenForPacing();
}
uint32_t CapturedSamples() {
  const uint64_t pulled = g_machine.opl_device.Position();
  return pulled < g_capture_size ? static_cast<uint32_t>(pulled) : g_capture_size;
}

}  // namespace web
