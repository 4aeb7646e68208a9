// ReadWav with libsndfile: an independent reader of what the kit writes,
// for the tests (native builds only).
#include <sndfile.h>

#include "support/wav.h"

namespace support {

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
