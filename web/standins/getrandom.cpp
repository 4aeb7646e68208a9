// Emscripten 3.1.6's C library has getentropy but not Linux's getrandom,
// which support/output/temporary.cpp uses to name temporary files.
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned /*flags*/) {
  // getentropy fills at most 256 bytes a call.
  unsigned char* out = static_cast<unsigned char*>(buffer);
  for (size_t done = 0; done < length;) {
    const size_t n = length - done < 256 ? length - done : 256;
    if (getentropy(out + done, n) != 0) return -1;
    done += n;
  }
  return static_cast<ssize_t>(length);
}
