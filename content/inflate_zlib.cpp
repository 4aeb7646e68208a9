/*
 * Takes the image data of top.png and corner.png through PngImageData and inflates it with zlib in
 * 64 KiB steps up to 16 MiB. Only a stream that reaches its end is kept, under its file name.
 */
#include "content/inflate_zlib.h"

#include <zlib.h>

namespace maker {

Files InflatePictures(const Files& files) {
  Files inflated;
  for (const char* name : {"top.png", "corner.png"}) {
    auto it = files.find(name);
    if (it == files.end()) continue;
    Bytes stream;
    std::string reason;
    if (!PngImageData(it->second, &stream, &reason)) continue;
    // Inflates in steps, with a ceiling far above any picture the intro takes.
    constexpr size_t kLimit = 16u << 20;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) continue;
    Bytes out;
    z.next_in = stream.data();
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status == Z_OK && out.size() < kLimit) {
      const size_t done = out.size();
      out.resize(done + 65536);
      z.next_out = out.data() + done;
      z.avail_out = 65536;
      status = inflate(&z, Z_NO_FLUSH);
      out.resize(done + 65536 - z.avail_out);
    }
    inflateEnd(&z);
    // A stream still unfinished at the limit, damaged or cut short never gives Z_STREAM_END and is
    // left out.
    if (status == Z_STREAM_END) inflated[name] = std::move(out);
  }
  return inflated;
}

}  // namespace maker
