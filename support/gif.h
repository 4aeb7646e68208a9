// Animated GIF files of 8-bit indexed pictures, written through an
// OutputFile as they come, so memory does not grow with the length. A frame
// whose palette is that of the frame before holds only the rectangle that
// changed; a palette change rewrites the whole picture with its own colour
// table. The file loops for ever.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/output/output_file.h"

struct GifFileType;

namespace support {

class GifWriter {
 public:
  GifWriter() = default;
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Starts the file at `path` (not yet in place): `width` x `height`
  // pixels, `palette` (256 entries of red, green, blue, 8 bits each) the
  // global colour table. Returns false with a message when the file cannot
  // be started; a later failed write is reported by Finish.
  bool Open(const std::string& path, int width, int height, const uint8_t* palette,
            std::string* error);

  // One frame of `width` x `height` indexed pixels in `palette`, shown for
  // `delay_cs` hundredths of a second.
  void Put(const uint8_t* pixels, const uint8_t* palette, int delay_cs);

  // Ends the GIF; the file is complete but not yet in place. Returns false
  // with a message on any failure.
  bool Finish(std::string* error);
  // The file being written (to write out its buffer before any commit).
  OutputFile* Output() { return &out_; }
  // Puts the file in place.
  bool Commit(std::string* error) { return out_.Commit(error); }

  bool Failed() const { return !ok_; }
  uint64_t Frames() const { return frames_; }

 private:
  bool Close();

  OutputFile out_;
  GifFileType* gif_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  bool ok_ = false;
  std::string problem_ = "the GIF encoder failed";
  uint64_t frames_ = 0;
  uint8_t global_palette_[768] = {};
  std::vector<uint8_t> shown_;  // the frame before, as written
  uint8_t shown_palette_[768] = {};
};

}  // namespace support
