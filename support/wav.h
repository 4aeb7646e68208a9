// WAV files of 16-bit PCM, written as a stream: samples go to the disk as
// they are made, so memory does not grow with the length of the sound.
// Writing goes through OutputFile: the file appears, complete, only at the
// commit, and a failure leaves the earlier file as it was.
//
// The files are plain RIFF WAVE files with a 44-byte header, which every
// program reads; the header's sizes are written at the commit, so the
// target must be seekable (a pipe or a terminal is refused then). Their sizes are 32-bit: a file
// ends at 4 GiB, 2^31 samples of mono 16-bit sound (12 hours at 49,716 Hz). A longer sound is
// refused, not written in a 64-bit variant (RF64, W64) that fewer programs read: a caller that
// knows the length checks it against kMaxSamples before it starts; past the limit Write fails and
// nothing is committed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/output/output_file.h"

namespace support {

class WavWriter {
 public:
  // The most samples a mono 16-bit WAV file holds: its RIFF size field,
  // 36 header bytes plus the data, is 32-bit.
  static constexpr uint64_t kMaxSamples = (0xFFFFFFFFull - 36) / 2;

  WavWriter() = default;
  ~WavWriter();  // abandons a file that was not committed
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Starts a mono file at `rate_hz` samples a second. Returns false with a
  // message naming the file when nothing could be started.
  bool Open(const std::string& path, uint32_t rate_hz, std::string* error,
            const std::vector<std::string>& inputs = {});

  // Appends samples. After the first failure later samples are dropped and
  // Commit reports it; returns false once failed.
  bool Write(const int16_t* samples, size_t count);

  // Completes the header and the file. Returns false with a message on any
  // failure; the earlier file is then unchanged.
  bool Commit(std::string* error);

  // Drops the file; the earlier one stays.
  void Abandon();

  uint64_t Samples() const { return samples_; }
  bool Failed() const { return out_.Failed() || !problem_.empty(); }
  // "cannot write PATH: reason" once a write has failed, else empty.
  std::string Problem() const { return out_.Failed() ? out_.Problem() : problem_; }

 private:
  OutputFile out_;
  uint32_t rate_hz_ = 0;
  uint64_t samples_ = 0;
  std::string problem_;  // the sound is too long
};

// A sound read from a file, samples of all channels interleaved.
struct WavSound {
  uint32_t rate_hz = 0;
  int channels = 0;
  std::vector<int16_t> samples;
};

// Reads a WAV file of 16-bit PCM (also WAVE_FORMAT_EXTENSIBLE and RF64),
// with libsndfile: the tests' independent reader of what the writer wrote
// (wav_read.cpp, library support_wav_read; native builds only).
bool ReadWav(const std::string& path, WavSound* sound, std::string* error);

}  // namespace support
