// The kit's one WAV writer, in the native programs and in the WebAssembly
// build alike: a RIFF WAVE header of 44 bytes (format 1, PCM, mono, 16
// bits) and the little-endian samples, streamed through an OutputFile and
// the header's sizes patched at the commit.
#include "support/wav.h"

#include <cstring>

namespace support {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr size_t kChunkSamples = 2048;

void Put16(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, v & 0xFFFF);
  Put16(at + 2, v >> 16);
}

void Header(uint8_t* h, uint32_t rate_hz, uint64_t samples) {
  const uint32_t data_bytes = static_cast<uint32_t>(samples * 2);
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 1);  // mono
  Put32(h + 24, rate_hz);
  Put32(h + 28, rate_hz * 2);
  Put16(h + 32, 2);   // bytes per frame
  Put16(h + 34, 16);  // bits per sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

}  // namespace

WavWriter::~WavWriter() {
  Abandon();
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz, std::string* error,
                     const std::vector<std::string>& inputs) {
  Abandon();
  if (!out_.Open(path, error, inputs)) return false;
  rate_hz_ = rate_hz;
  samples_ = 0;
  problem_.clear();
  uint8_t header[kHeaderBytes];
  Header(header, rate_hz_, 0);
  // The header's sizes are patched at the commit: a target that cannot seek
  // (a pipe, a terminal) is refused before anything is written.
  if (out_.Seek(0) && out_.Write(header, sizeof header)) return true;
  *error = out_.Problem();
  out_.Abandon();
  return false;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
  if (!out_.IsOpen() || out_.Failed() || !problem_.empty()) return false;
  if (count > kMaxSamples - samples_) {
    problem_ = "cannot write " + out_.path() + ": the sound is longer than a WAV file holds (" +
               std::to_string(kMaxSamples) + " samples)";
    return false;
  }
  uint8_t bytes[2 * kChunkSamples];
  while (count > 0) {
    const size_t n = count < kChunkSamples ? count : kChunkSamples;
    for (size_t i = 0; i < n; ++i) Put16(bytes + 2 * i, static_cast<uint16_t>(samples[i]));
    if (!out_.Write(bytes, 2 * n)) return false;
    samples_ += n;
    samples += n;
    count -= n;
  }
  return true;
}

bool WavWriter::Commit(std::string* error) {
  if (!out_.IsOpen()) {
    *error = "cannot write " + out_.path() + ": not open";
    return false;
  }
  uint8_t header[kHeaderBytes];
  Header(header, rate_hz_, samples_);
  const uint64_t end = out_.Tell();
  if (!problem_.empty() || !out_.Seek(0) || !out_.Write(header, sizeof header) || !out_.Seek(end)) {
    *error = problem_.empty() ? out_.Problem() : problem_;
    out_.Abandon();
    return false;
  }
  return out_.Commit(error);
}

void WavWriter::Abandon() {
  out_.Abandon();
}

}  // namespace support
