#include "content/maker/pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "advert/intro/intro.h"
#include "content/sources/asset_block.h"
#include "content/formats/png_reader.h"
#include "platform/pc/colour.h"

namespace maker {
namespace {

using formats::DecodePng;
using formats::ParsePng;
using formats::PngFile;
using formats::PngPixels;
using formats::RgbaOf;

// What each picture is: its size, the logo's box, the border line, the
// entries it may use and which of them the maker may give new colours.
struct Role {
  sources::PictureKind kind;
  int rows;
  int first_row;  // framebuffer row of the picture's row 0
  int logo_left;  // the logo's columns
  int logo_right;
  int line_row;  // the border line's row in the picture
  int line_colour;
  std::vector<int> allowed;  // every entry but 0 (empty)
  std::vector<int> free;     // entries whose colour the palette may change
};

// The logos' columns: the top logo's first (left of it the picture is
// empty), the corner logo's last.
constexpr int kTopLogoFirstColumn = 7;
constexpr int kCornerLogoLastColumn = 313;

std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int n = first; n <= last; ++n) r.push_back(n);
  return r;
}

const Role& RoleOf(int k) {
  using namespace sources::palette;
  static const Role roles[2] = {[] {
                                  Role r{sources::PictureKind::kTop,
                                         kTopPictureRows,
                                         kTopPictureFirstRow,
                                         kTopLogoFirstColumn,
                                         kTopPictureColumns - 1,
                                         kTopBorderRow - kTopPictureFirstRow,
                                         kTopWhite,
                                         {},
                                         {}};
                                  r.allowed = {kGradientLast, kTopWhite, kOutline};
                                  for (int n : Range(kPictureRampFirst, kPictureRampLast))
                                    r.allowed.push_back(n);
                                  r.free = Range(kPictureRampFirst + 1, kPictureRampLast);
                                  return r;
                                }(),
                                [] {
                                  // Column 234 is the outline column, drawn by the maker; the logo
                                  // lies right of it.
                                  Role r{sources::PictureKind::kCorner,
                                         kCornerPictureRows,
                                         kCornerPictureFirstRow,
                                         kCornerPictureFirstColumn,
                                         kCornerLogoLastColumn,
                                         kBottomBorderRow - kCornerPictureFirstRow,
                                         kBorderColour,
                                         {},
                                         {}};
                                  r.allowed = {kGradientLast, kCornerRed, kOutline, kCornerWhite};
                                  for (int n : Range(kCornerRampFirst, kCornerRampLast))
                                    r.allowed.push_back(n);
                                  for (int n : Range(kPictureRampFirst, kPictureRampLast))
                                    r.allowed.push_back(n);
                                  r.free = Range(kCornerRampFirst, kCornerRampLast - 1);
                                  for (int n : Range(kPictureRampFirst + 1, kPictureRampLast))
                                    r.free.push_back(n);
                                  return r;
                                }()};
  return roles[k];
}

constexpr int kOutlineColumn = kCornerPictureFirstColumn - 1;
constexpr int kOutlineColour = sources::palette::kOutline;

struct Rgb {
  int r, g, b;
};

int Distance2(const Rgb& a, const Rgb& b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

Rgb EntryColour(const Bytes& palette, int n) {
  return {pc::Dac6To8(palette[3 * n]), pc::Dac6To8(palette[3 * n + 1]),
          pc::Dac6To8(palette[3 * n + 2])};
}

// A picture read by its colours: for each pixel its colour, or empty.
struct ColourPicture {
  std::vector<Rgb> colour;
  std::vector<bool> empty;
};

// The colours of the picture's non-empty pixels, each with its count.
std::vector<std::pair<Rgb, int>> Histogram(const ColourPicture& picture) {
  std::map<int, int> counts;
  for (size_t i = 0; i < picture.colour.size(); ++i) {
    if (picture.empty[i]) continue;
    const Rgb& c = picture.colour[i];
    ++counts[(c.r << 16) | (c.g << 8) | c.b];
  }
  std::vector<std::pair<Rgb, int>> h;
  for (const auto& [key, count] : counts) {
    h.push_back({{key >> 16, (key >> 8) & 255, key & 255}, count});
  }
  return h;
}

// Up to `k` colours that stand for the histogram's: median cut (split the
// box with the widest component range at its weighted median) and then a
// few rounds of k-means with `fixed` colours as centres that do not move.
std::vector<Rgb> Quantise(std::vector<std::pair<Rgb, int>> colours, size_t k,
                          const std::vector<Rgb>& fixed) {
  // Colours a fixed entry shows exactly need no free entry.
  std::erase_if(colours, [&](const std::pair<Rgb, int>& c) {
    return std::any_of(fixed.begin(), fixed.end(),
                       [&](const Rgb& f) { return Distance2(f, c.first) == 0; });
  });
  if (k == 0 || colours.empty()) return {};
  using Box = std::vector<std::pair<Rgb, int>>;
  std::vector<Box> boxes = {colours};
  auto range = [](const Box& box, int c) {
    int lo = 255, hi = 0;
    for (const auto& [rgb, n] : box) {
      const int v = c == 0 ? rgb.r : c == 1 ? rgb.g : rgb.b;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    return hi - lo;
  };
  while (boxes.size() < k) {
    int best = -1, best_component = 0, best_range = 0;
    for (size_t b = 0; b < boxes.size(); ++b) {
      if (boxes[b].size() < 2) continue;
      for (int c = 0; c < 3; ++c) {
        const int r = range(boxes[b], c);
        if (r > best_range) best = static_cast<int>(b), best_component = c, best_range = r;
      }
    }
    if (best < 0) break;
    Box& box = boxes[best];
    const int c = best_component;
    auto value = [c](const Rgb& rgb) { return c == 0 ? rgb.r : c == 1 ? rgb.g : rgb.b; };
    std::sort(box.begin(), box.end(),
              [&](const auto& a, const auto& b) { return value(a.first) < value(b.first); });
    long total = 0;
    for (const auto& e : box) total += e.second;
    long seen = 0;
    size_t cut = 1;
    for (; cut < box.size() - 1; ++cut) {
      seen += box[cut - 1].second;
      if (2 * seen >= total) break;
    }
    Box upper(box.begin() + static_cast<long>(cut), box.end());
    box.resize(cut);
    boxes.push_back(std::move(upper));
  }
  std::vector<Rgb> centres;
  for (const Box& box : boxes) {
    long r = 0, g = 0, b = 0, n = 0;
    for (const auto& [rgb, count] : box) {
      r += long{rgb.r} * count, g += long{rgb.g} * count, b += long{rgb.b} * count, n += count;
    }
    centres.push_back({static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)});
  }
  for (int round = 0; round < 6; ++round) {
    std::vector<long> sum(4 * centres.size(), 0);
    for (const auto& [rgb, count] : colours) {
      int best = -1, best_d = Distance2(rgb, centres[0]) + 1;
      for (const Rgb& f : fixed) best_d = std::min(best_d, Distance2(rgb, f));
      for (size_t c = 0; c < centres.size(); ++c) {
        const int d = Distance2(rgb, centres[c]);
        if (d < best_d) best = static_cast<int>(c), best_d = d;
      }
      if (best < 0) continue;
      sum[4 * best] += long{rgb.r} * count, sum[4 * best + 1] += long{rgb.g} * count;
      sum[4 * best + 2] += long{rgb.b} * count, sum[4 * best + 3] += count;
    }
    for (size_t c = 0; c < centres.size(); ++c) {
      const long n = sum[4 * c + 3];
      if (n) centres[c] = {int(sum[4 * c] / n), int(sum[4 * c + 1] / n), int(sum[4 * c + 2] / n)};
    }
  }
  return centres;
}

std::string Format1(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Entry lists as "177..182, 190".
std::string EntryList(std::vector<int> entries) {
  std::sort(entries.begin(), entries.end());
  std::string s;
  for (size_t i = 0; i < entries.size();) {
    size_t j = i;
    while (j + 1 < entries.size() && entries[j + 1] == entries[j] + 1) ++j;
    if (!s.empty()) s += ", ";
    s += std::to_string(entries[i]);
    if (j > i) s += ".." + std::to_string(entries[j]);
    i = j + 1;
  }
  return s;
}

// The intro's 320x200 fills a 4:3 screen: its pixels are 5:6, taller than
// wide. A logo drawn at square pixels keeps its shape when its height is
// made 5/6 of what it was drawn at.
constexpr int kPixelWidthParts = 5;
constexpr int kPixelHeightParts = 6;

int VgaRows(int square_rows) {
  return (square_rows * kPixelWidthParts + kPixelHeightParts / 2) / kPixelHeightParts;
}

// `image` drawn at square pixels as RGBA at the intro's pixels: each new row
// the mean of the drawn rows it covers, weighted by how much of each it
// covers and, for the colour, by opacity.
PngPixels ToVgaPixels(const PngPixels& image) {
  const Bytes rgba = RgbaOf(image);
  PngPixels out;
  out.width = image.width;
  out.height = VgaRows(image.height);
  out.pixels.assign(4 * static_cast<size_t>(out.width) * out.height, 0);
  // In units of a sixth of a new row (a fifth of a drawn one): new row j
  // spans [6j, 6j + 6), drawn row i spans [5i, 5i + 5).
  for (int j = 0; j < out.height; ++j) {
    for (int x = 0; x < out.width; ++x) {
      long weight = 0, alpha = 0, colour[3] = {0, 0, 0};
      for (int i = kPixelHeightParts * j / kPixelWidthParts;
           i < image.height && kPixelWidthParts * i < kPixelHeightParts * (j + 1); ++i) {
        const long part = std::min(kPixelHeightParts * (j + 1), kPixelWidthParts * (i + 1)) -
                          std::max(kPixelHeightParts * j, kPixelWidthParts * i);
        if (part <= 0) continue;
        const uint8_t* p = &rgba[4 * (static_cast<size_t>(i) * image.width + x)];
        weight += part;
        alpha += part * p[3];
        for (int k = 0; k < 3; ++k) colour[k] += part * p[3] * p[k];
      }
      uint8_t* q = &out.pixels[4 * (static_cast<size_t>(j) * out.width + x)];
      q[3] = static_cast<uint8_t>(weight ? (alpha + weight / 2) / weight : 0);
      for (int k = 0; k < 3; ++k)
        q[k] = static_cast<uint8_t>(alpha ? (colour[k] + alpha / 2) / alpha : 0);
    }
  }
  return out;
}

// The decoded file (a logo at square pixels made 5:6), or false with the
// problem reported.
bool Decode(const PictureFile& file, const Role& role, PngPixels* image, Problems* problems,
            Problems* notes) {
  PngFile png;
  std::string reason;
  auto fault = [&](const std::string& why) {
    problems->push_back(file.name + ": " + why);
    return false;
  };
  if (!ParsePng(*file.png, &png, &reason)) return fault(reason);
  const std::string size = std::to_string(png.width) + "x" + std::to_string(png.height);
  if (file.logo) {
    const int most_width = role.logo_right - role.logo_left + 1;
    // The most rows drawn at square pixels that still fit once made 5:6.
    int most_rows = role.rows;
    while (file.square_pixels && VgaRows(most_rows + 1) <= role.rows) ++most_rows;
    if (png.width > static_cast<uint32_t>(most_width) ||
        png.height > static_cast<uint32_t>(most_rows)) {
      return fault("the logo may be at most " + std::to_string(most_width) + "x" +
                   std::to_string(most_rows) +
                   (file.square_pixels ? " (at square pixels)"
                                       : " (at the intro's own pixels, logo-pixels: vga)") +
                   ", it is " + size);
    }
  } else if (png.width != kScreenWidth || png.height != static_cast<uint32_t>(role.rows)) {
    return fault("the picture must be 320x" + std::to_string(role.rows) + ", it is " + size +
                 " (or give the logo alone as " +
                 (role.kind == sources::PictureKind::kTop ? "top" : "corner") + "-logo.png)");
  }
  if (!DecodePng(png, image, &reason)) return fault(reason);
  if (file.logo && file.square_pixels) {
    *image = ToVgaPixels(*image);
    notes->push_back(file.name + ": drawn at square pixels, " + size + " made " +
                     std::to_string(image->width) + "x" + std::to_string(image->height) +
                     " (the intro's pixels are 5:6, so that it keeps its shape on a 4:3 screen)");
  }
  return true;
}

// True when an 8-bit indexed whole picture is in the intro's order: it uses
// only entries of its role, or its colour table is one of the intro's
// palettes (so that a stray index is a fault, not a reason to read it
// otherwise).
bool InIntroOrder(const PictureFile& file, const PngPixels& image, const Role& role,
                  const std::vector<const Bytes*>& palettes) {
  if (file.logo || !image.indexed) return false;
  std::set<int> allowed(role.allowed.begin(), role.allowed.end());
  allowed.insert(0);
  if (std::all_of(image.pixels.begin(), image.pixels.end(),
                  [&](uint8_t v) { return allowed.count(v) > 0; })) {
    return true;
  }
  sources::IndexedImage indexed;
  indexed.pixels = image.pixels;
  indexed.palette_rgb = image.palette;
  return std::any_of(palettes.begin(), palettes.end(), [&](const Bytes* palette) {
    return sources::ColourTableDifferences(indexed, *palette).empty();
  });
}

// The picture's colours on its 320-column canvas (a logo placed in its box).
ColourPicture Canvas(const PictureFile& file, const PngPixels& image, const Role& role) {
  const Bytes rgba = RgbaOf(image);
  bool transparent = false;
  for (size_t i = 3; i < rgba.size(); i += 4) transparent = transparent || rgba[i] < 255;
  ColourPicture canvas;
  canvas.colour.assign(size_t{kScreenWidth} * role.rows, {0, 0, 0});
  canvas.empty.assign(canvas.colour.size(), true);
  int left = 0, top = 0;
  if (file.logo) {
    left = role.kind == sources::PictureKind::kTop ? role.logo_left
                                                   : role.logo_right + 1 - image.width;
    top = (role.rows - image.height) / 2;
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = &rgba[4 * (static_cast<size_t>(image.width) * y + x)];
      const size_t at =
          size_t{kScreenWidth} * static_cast<size_t>(top + y) + static_cast<size_t>(left + x);
      canvas.colour[at] = {p[0], p[1], p[2]};
      // Black shows as the empty pixel's colour: without transparency, it is
      // the background.
      canvas.empty[at] =
          transparent ? p[3] < 128
                      : pc::Dac8To6(p[0]) == 0 && pc::Dac8To6(p[1]) == 0 && pc::Dac8To6(p[2]) == 0;
    }
  }
  return canvas;
}

// A picture read by its colours: the role's free entries (those no picture
// read by its indices shows, `taken`) get the colours that serve it best,
// then every pixel takes the nearest entry of its role; a note says how well.
sources::IndexedImage ByColours(const PictureFile& file, const PngPixels& image, const Role& role,
                                Bytes* palette, std::set<int>* taken, Problems* notes) {
  const ColourPicture canvas = Canvas(file, image, role);
  std::vector<int> free, fixed;
  for (int n : role.allowed) {
    const bool is_free = std::count(role.free.begin(), role.free.end(), n) && !taken->count(n);
    (is_free ? free : fixed).push_back(n);
  }
  std::vector<Rgb> fixed_colours;
  for (int n : fixed) fixed_colours.push_back(EntryColour(*palette, n));
  const std::vector<Rgb> chosen = Quantise(Histogram(canvas), free.size(), fixed_colours);
  std::vector<int> given;
  for (size_t c = 0; c < chosen.size(); ++c) {
    const int n = free[c];
    (*palette)[3 * n] = pc::Dac8To6(chosen[c].r);
    (*palette)[3 * n + 1] = pc::Dac8To6(chosen[c].g);
    (*palette)[3 * n + 2] = pc::Dac8To6(chosen[c].b);
    given.push_back(n);
    taken->insert(n);
  }
  // Every non-empty pixel takes the nearest entry of its role.
  sources::IndexedImage indexed;
  indexed.width = kScreenWidth;
  indexed.height = role.rows;
  indexed.pixels.assign(canvas.colour.size(), 0);
  double error = 0;
  long count = 0;
  std::set<int> used;
  for (size_t i = 0; i < canvas.colour.size(); ++i) {
    if (canvas.empty[i]) continue;
    int best = role.allowed[0], best_d = 1 << 30;
    for (int n : role.allowed) {
      const int d = Distance2(canvas.colour[i], EntryColour(*palette, n));
      if (d < best_d) best = n, best_d = d;
    }
    indexed.pixels[i] = static_cast<uint8_t>(best);
    used.insert(best);
    error += std::sqrt(static_cast<double>(best_d));
    ++count;
  }
  // The border line across the empty pixels of its row, and the corner's
  // outline column beside the logo's pixels in column 235 (it only masks
  // the smoke, the slide-in never draws it: a black edge).
  for (int x = 0; x < kScreenWidth; ++x) {
    uint8_t& v = indexed.pixels[size_t{kScreenWidth} * role.line_row + x];
    if (v == 0) v = static_cast<uint8_t>(role.line_colour);
  }
  if (role.kind == sources::PictureKind::kCorner) {
    for (int y = kCornerPictureFirstRow + 1; y < kBottomBorderRow; ++y) {
      uint8_t* row = &indexed.pixels[size_t{kScreenWidth} * (y - role.first_row)];
      if (row[kOutlineColumn + 1] != 0) row[kOutlineColumn] = kOutlineColour;
    }
  }
  notes->push_back(file.name + (file.built_in ? " (the built-in one)" : "") +
                   ": read by its colours: " + std::to_string(count) + " pixels in " +
                   std::to_string(used.size()) + " entries" +
                   (given.empty() ? std::string() : " (new colours in " + EntryList(given) + ")") +
                   ", mean error " + Format1(count ? error / count : 0) + " of 441");
  return indexed;
}

}  // namespace

void ReadPictures(const PictureFile files[2], const Bytes& built_in_palette, Bytes* palette,
                  Bytes rows[2], Problems* problems, Problems* notes) {
  PngPixels images[2];
  bool decoded[2], by_index[2] = {false, false};
  for (int k = 0; k < 2; ++k) {
    decoded[k] = Decode(files[k], RoleOf(k), &images[k], problems, notes);
    by_index[k] =
        decoded[k] && InIntroOrder(files[k], images[k], RoleOf(k), {palette, &built_in_palette});
  }
  // The top picture has no entries of its own: when the folder gives one
  // read by its colours and the corner is the built-in one, the corner is
  // read by its colours too (index 0 empty, the others as palette.txt shows
  // them), so that it gives up the shared entries it does not need.
  if (decoded[0] && decoded[1] && !by_index[0] && !files[0].built_in && by_index[1] &&
      files[1].built_in) {
    by_index[1] = false;
    PngPixels& corner = images[1];
    corner.palette.clear();
    for (uint8_t v : *palette) corner.palette.push_back(pc::Dac6To8(v));
    corner.alpha.assign(256, 255);
    corner.alpha[0] = 0;
  }
  // Entries that a picture read by its indices shows keep their colour.
  std::set<int> taken;
  for (int k = 0; k < 2; ++k) {
    if (by_index[k]) taken.insert(images[k].pixels.begin(), images[k].pixels.end());
  }
  for (int k = 0; k < 2; ++k) {
    if (!decoded[k]) continue;
    const Role& role = RoleOf(k);
    const PictureFile& file = files[k];
    sources::IndexedImage indexed;
    indexed.width = images[k].width;
    indexed.height = images[k].height;
    if (by_index[k]) {
      indexed.pixels = images[k].pixels;
      indexed.palette_rgb = images[k].palette;
      const std::vector<int> differing = sources::ColourTableDifferences(indexed, *palette);
      if (!differing.empty()) {
        notes->push_back(file.name + ": its own colour table differs from palette.txt at " +
                         EntryList(differing) +
                         "; the picture is read by its indices and shows palette.txt's colours");
      }
    } else {
      indexed = ByColours(file, images[k], role, palette, &taken, notes);
    }
    Bytes out;
    sources::Errors errors;
    sources::CheckPicture(role.kind, indexed, &out, &errors);
    for (const std::string& e : errors) problems->push_back(sources::Located(file.name, e));
    if (errors.empty()) rows[k] = std::move(out);
  }
}

}  // namespace maker
