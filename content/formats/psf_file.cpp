// A console font read from its file, plain or gzip-compressed (psf.h).
#include <zlib.h>

#include "content/formats/psf.h"

namespace formats {

bool LoadPsf(const std::string& path, PsfFont* font, std::string* error) {
  // gzread reads a plain file as it is.
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    *error = path + ": cannot open";
    return false;
  }
  std::vector<uint8_t> d;
  uint8_t buffer[4096];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) d.insert(d.end(), buffer, buffer + n);
  const bool read_ok = n == 0;
  gzclose(in);
  if (!read_ok) {
    *error = path + ": cannot read";
    return false;
  }
  // The kit's own tools take PSF1 console fonts only.
  if (d.size() < 4 || d[0] != 0x36 || d[1] != 0x04 || d[3] == 0) {
    *error = path + ": not a PSF1 console font";
    return false;
  }
  std::string reason;
  if (!ParsePsf(d, font, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace formats
