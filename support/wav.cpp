#include "support/wav.h"

#include <sndfile.h>
#include <stdio.h>

#include <limits>

namespace support {
namespace {

// libsndfile reaches the file through these, so that every byte goes
// through the OutputFile.
sf_count_t OnLength(void* data) {
  return static_cast<sf_count_t>(static_cast<OutputFile*>(data)->Size());
}

sf_count_t OnSeek(sf_count_t offset, int whence, void* data) {
  OutputFile* out = static_cast<OutputFile*>(data);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<sf_count_t>(out->Tell());
  if (whence == SEEK_END) base = static_cast<sf_count_t>(out->Size());
  if (base + offset < 0 || !out->Seek(static_cast<uint64_t>(base + offset))) return -1;
  return static_cast<sf_count_t>(out->Tell());
}

sf_count_t OnRead(void*, sf_count_t, void*) {
  return 0;  // a file being written is never read back
}

sf_count_t OnWrite(const void* bytes, sf_count_t count, void* data) {
  return static_cast<OutputFile*>(data)->Write(bytes, static_cast<size_t>(count)) ? count : 0;
}

sf_count_t OnTell(void* data) {
  return static_cast<sf_count_t>(static_cast<OutputFile*>(data)->Tell());
}

SF_VIRTUAL_IO kOutputIo = {OnLength, OnSeek, OnRead, OnWrite, OnTell};

}  // namespace

WavWriter::~WavWriter() {
  Abandon();
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz, std::string* error,
                     const std::vector<std::string>& inputs) {
  Abandon();
  if (!out_.Open(path, error, inputs)) return false;
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate_hz);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  file_ = sf_open_virtual(&kOutputIo, SFM_WRITE, &info, &out_);
  if (file_ == nullptr) {
    *error = out_.Failed() ? out_.Problem() : "cannot create " + path + ": " + sf_strerror(nullptr);
    out_.Abandon();
    return false;
  }
  samples_ = 0;
  problem_.clear();
  return true;
}

bool WavWriter::Write(const int16_t* samples, size_t count) {
  if (file_ == nullptr || out_.Failed() || !problem_.empty()) return false;
  if (count > kMaxSamples - samples_) {
    problem_ = "cannot write " + out_.path() + ": the sound is longer than a WAV file holds (" +
               std::to_string(kMaxSamples) + " samples)";
    return false;
  }
  while (count > 0) {
    const sf_count_t chunk =
        static_cast<sf_count_t>(count < (size_t{1} << 20) ? count : (size_t{1} << 20));
    const sf_count_t n = sf_write_short(file_, samples, chunk);
    if (n != chunk) {
      if (!out_.Failed()) problem_ = "cannot write " + out_.path() + ": " + sf_strerror(file_);
      return false;
    }
    samples_ += static_cast<uint64_t>(n);
    samples += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool WavWriter::Commit(std::string* error) {
  if (file_ == nullptr) {
    *error = "cannot write " + out_.path() + ": not open";
    return false;
  }
  const int closed = sf_close(file_);
  file_ = nullptr;
  if (out_.Failed() || !problem_.empty() || closed != 0) {
    *error = out_.Failed()      ? out_.Problem()
             : problem_.empty() ? "cannot write " + out_.path() + ": " + sf_error_number(closed)
                                : problem_;
    out_.Abandon();
    return false;
  }
  return out_.Commit(error);
}

void WavWriter::Abandon() {
  if (file_ != nullptr) sf_close(file_);
  file_ = nullptr;
  out_.Abandon();
}

bool ReadWav(const std::string& path, WavSound* sound, std::string* error) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) {
    *error = "cannot read " + path + ": " + sf_strerror(nullptr);
    return false;
  }
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_RF64) ||
      (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
    sf_close(file);
    *error = "cannot read " + path + ": not a WAV file of 16-bit PCM";
    return false;
  }
  sound->rate_hz = static_cast<uint32_t>(info.samplerate);
  sound->channels = info.channels;
  sound->samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t n = sf_readf_short(file, sound->samples.data(), info.frames);
  sf_close(file);
  if (n != info.frames) {
    *error = "cannot read " + path + ": the file ends early";
    return false;
  }
  return true;
}

}  // namespace support
