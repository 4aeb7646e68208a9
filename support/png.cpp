#include "support/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "content/formats/png_reader.h"

namespace support {
namespace {

// What libpng's callbacks need: the output or input, and the text of the
// error that ended the work.
struct PngIo {
  OutputFile* out = nullptr;
  char message[160] = {};
};

// libpng reports an error by calling this, which must not return: it jumps
// back to the setjmp of the function that called into libpng.
[[noreturn]] void OnError(png_structp png, png_const_charp message) {
  PngIo* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->message, sizeof io->message, "%s", message);
  png_longjmp(png, 1);
}

// libpng's warnings concern details the user cannot act on.
void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t size) {
  PngIo* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (!io->out->Write(data, size)) png_error(png, "write failed");
}

void OnFlush(png_structp) {}

// The calls into libpng. A libpng error longjmps back to the setjmp here,
// so these functions hold only trivially destructible objects (no
// destructor is skipped) and change no local after the setjmp.
bool WriteRows(png_structp png, png_infop info, const PngView& image) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  if (image.width == 0 || image.height == 0) png_error(png, "the picture has no pixels");
  const bool indexed = image.colour == PngColour::kIndexed;
  png_set_IHDR(png, info, image.width, image.height, 8,
               indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    if (image.palette == nullptr || image.palette_entries < 1 || image.palette_entries > 256) {
      png_error(png, "an indexed picture needs a palette of 1 to 256 colours");
    }
    png_color palette[256];
    for (int i = 0; i < image.palette_entries; ++i) {
      palette[i].red = image.palette[3 * i];
      palette[i].green = image.palette[3 * i + 1];
      palette[i].blue = image.palette[3 * i + 2];
    }
    png_set_PLTE(png, info, palette, image.palette_entries);
  }
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.pixels + y * image.stride);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool WritePng(OutputFile* out, const PngView& image, std::string* error) {
  PngIo io;
  io.out = out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info != nullptr;
  if (ok) {
    png_set_write_fn(png, &io, OnWrite, OnFlush);
    ok = WriteRows(png, info, image);
  }
  png_destroy_write_struct(png ? &png : nullptr, info ? &info : nullptr);
  if (!ok) {
    *error = out->Failed() ? out->Problem()
                           : "cannot write " + out->path() + ": " +
                                 (io.message[0] ? io.message : "out of memory");
  }
  return ok;
}

bool WritePng(const std::string& path, const PngView& image, std::string* error,
              const std::vector<std::string>& inputs) {
  OutputFile out;
  return out.Open(path, error, inputs) && WritePng(&out, image, error) && out.Commit(error);
}

bool ReadPng(const std::string& path, PngImage* image, std::string* error) {
  *image = PngImage{};
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (!in || in.bad()) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The kit's one PNG reader, with the maker's checks.
  formats::PngFile file;
  formats::PngPixels pixels;
  std::string reason;
  const bool parsed = formats::ParsePng(bytes, &file, &reason);
  if (parsed && (file.bit_depth != 8 || (file.colour_type != 2 && file.colour_type != 3))) {
    reason = "not an 8-bit indexed or RGB picture";
  }
  if (!parsed || !reason.empty() || !formats::DecodePng(file, &pixels, &reason)) {
    *error = "cannot read " + path + ": " + reason;
    return false;
  }
  image->width = file.width;
  image->height = file.height;
  image->colour = pixels.indexed ? PngColour::kIndexed : PngColour::kRgb;
  image->palette = pixels.palette;
  if (pixels.indexed) {
    image->pixels = std::move(pixels.pixels);
  } else {
    image->pixels.reserve(3 * pixels.pixels.size() / 4);
    for (size_t i = 0; i < pixels.pixels.size(); i += 4) {
      image->pixels.insert(image->pixels.end(), &pixels.pixels[i], &pixels.pixels[i] + 3);
    }
  }
  return true;
}

}  // namespace support
