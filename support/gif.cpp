/*
 * Writes an animated GIF through giflib, one frame at a time, into an OutputFile. Open writes the
 * screen descriptor with the global palette and the looping extension. Each Put writes a frame and
 * keeps a copy of it and its palette, so the next frame can be cut down to the rectangle that
 * changed. Put returns nothing: a failure is kept in ok_ for Finish to report.
 */
#include "support/gif.h"

#include <gif_lib.h>

#include <cstring>

namespace support {
namespace {

// giflib hands every byte of the file to this.
int WriteBytes(GifFileType* gif, const GifByteType* bytes, int size) {
  auto* out = static_cast<OutputFile*>(gif->UserData);
  // Returning 0 instead of `size` tells giflib that the write failed; OutputFile keeps its own
  // first error for Finish.
  return out->Write(bytes, static_cast<size_t>(size)) ? size : 0;
}

ColorMapObject* MakeMap(const uint8_t* palette) {
  // `palette` is read as 256 entries of three bytes, 768 bytes in all.
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) {
    colours[i].Red = palette[i * 3];
    colours[i].Green = palette[i * 3 + 1];
    colours[i].Blue = palette[i * 3 + 2];
  }
  return GifMakeMapObject(256, colours);
}

}  // namespace

GifWriter::~GifWriter() {
  Close();
}

bool GifWriter::Open(const std::string& path, int width, int height, const uint8_t* palette,
                     std::string* error) {
  if (!out_.Open(path, error)) return false;
  width_ = width;
  height_ = height;
  shown_.resize(static_cast<size_t>(width_) * height_);
  int gif_error = 0;
  gif_ = EGifOpen(&out_, WriteBytes, &gif_error);
  if (!gif_) {
    *error = "cannot write " + path + ": " + GifErrorString(gif_error);
    out_.Abandon();
    return false;
  }
  std::memcpy(global_palette_, palette, sizeof global_palette_);
  ColorMapObject* map = MakeMap(palette);
  bool ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
  GifFreeMapObject(map);
  // Loop for ever (the NETSCAPE2.0 application extension).
  ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
       EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
       EGifPutExtensionBlock(gif_, 3, "\x01\x00\x00") == GIF_OK &&
       EGifPutExtensionTrailer(gif_) == GIF_OK;
  ok_ = ok;
  return true;  // a failed write is reported by Finish
}

void GifWriter::Put(const uint8_t* pixels, const uint8_t* palette, int delay_cs) {
  if (!ok_) return;
  // The first frame, and any frame whose palette differs from the one shown before, is written
  // whole.
  const bool same_palette = frames_ > 0 && std::memcmp(palette, shown_palette_, 768) == 0;
  int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
  if (same_palette) {
    left = width_;
    top = height_;
    right = bottom = -1;
    for (int y = 0; y < height_; ++y) {
      const uint8_t* a = pixels + y * width_;
      const uint8_t* b = shown_.data() + y * width_;
      if (std::memcmp(a, b, width_) == 0) continue;
      if (top > y) top = y;
      bottom = y;
      int x0 = 0, x1 = width_ - 1;
      while (a[x0] == b[x0]) ++x0;
      while (a[x1] == b[x1]) --x1;
      if (x0 < left) left = x0;
      if (x1 > right) right = x1;
    }
    // Example: an identical frame leaves right at -1, so one pixel at 0,0 is rewritten and the
    // frame still carries its delay.
    if (right < 0) left = right = top = bottom = 0;  // unchanged: one pixel
  }
  GraphicsControlBlock gcb{};
  // The frame before stays on screen, so a partial rectangle is drawn over it.
  gcb.DisposalMode = DISPOSE_DO_NOT;
  gcb.UserInputFlag = false;
  gcb.DelayTime = delay_cs;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&gcb, extension);
  ColorMapObject* map =
      std::memcmp(palette, global_palette_, 768) == 0 ? nullptr : MakeMap(palette);
  const int w = right - left + 1, h = bottom - top + 1;
  bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
            EGifPutImageDesc(gif_, left, top, w, h, false, map) == GIF_OK;
  if (map) GifFreeMapObject(map);
  for (int y = top; ok && y <= bottom; ++y) {
    ok = EGifPutLine(gif_, const_cast<GifPixelType*>(pixels + y * width_ + left), w) == GIF_OK;
  }
  ok_ = ok;
  // The whole new frame is kept, so the next comparison is made against what the viewer sees.
  std::memcpy(shown_.data(), pixels, shown_.size());
  std::memcpy(shown_palette_, palette, 768);
  ++frames_;
}

bool GifWriter::Finish(std::string* error) {
  const bool closed = Close();
  if (ok_ && closed) return true;
  *error = out_.Failed() ? out_.Problem() : "cannot write " + out_.path() + ": " + problem_;
  return false;
}

bool GifWriter::Close() {
  // After the first close gif_ is null, so the destructor's Close after Finish does nothing.
  if (!gif_) return false;
  int error = 0;
  const bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
  if (!closed) problem_ = GifErrorString(error);
  gif_ = nullptr;
  return closed;
}

}  // namespace support
