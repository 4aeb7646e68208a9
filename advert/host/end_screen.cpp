#include "advert/host/end_screen.h"

#include <vector>

#include "advert/host/aspect.h"
#include "platform/pc/text_render.h"
#include "support/png.h"

bool WriteEndScreen(support::OutputFile* out, const pc::Video& video, const uint8_t* dac,
                    bool stretch, std::string* error) {
  const int rows = 28, w = pc::kTextPixelWidth, h = rows * pc::kGlyphHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  pc::DrawTextScreen(video, dac, rows, 0, pixels.data());
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  support::PngView view;
  view.colour = support::PngColour::kRgb;
  view.width = w;
  view.height = h;
  view.pixels = rgb.data();
  std::vector<uint8_t> stretched;
  if (stretch) {
    stretched.resize(static_cast<size_t>(aspect::kWidth) * aspect::kHeight * 3);
    aspect::Stretch(rgb.data(), w, h, 3, stretched.data(), aspect::kWidth, aspect::kHeight);
    view.width = aspect::kWidth;
    view.height = aspect::kHeight;
    view.pixels = stretched.data();
  }
  view.stride = static_cast<size_t>(view.width) * 3;
  return support::WritePng(out, view, error);
}
