// intro_assetc: previews that render the intro's asset sources as RGB PNG
// files for looking at them while editing (the build compiles the sources
// with advert_content).
//
//   intro_assetc preview-picture picture.png palette.txt out.png [scale]
//   intro_assetc preview-text font.txt text.txt palette.txt out.png
//   intro_assetc preview-screen palette.txt top.png corner.png font.txt text.txt page out.png
//
// Every output file is replaced only once it is complete. On a fault the
// tool says why in one line and exits 1; the file it was writing stays as it
// was.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/pc/colour.h"
#include "support/output/output_file.h"
#include "support/png.h"
#include "support/cli.h"
#include "advert/intro/intro.h"
#include "content/sources/asset_block.h"
#include "content/sources/text_pages.h"
#include "support/printable.h"

namespace {

using sources::Bytes;
using sources::Errors;

[[noreturn]] void Die(const std::string& message) {
  support::Report("intro_assetc", message);
  std::exit(1);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Die("cannot read " + path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The files the run reads; no output may replace one of them.
std::vector<std::string> input_files;

void Check(bool ok, const std::string& source, const Errors& errors) {
  if (ok) return;
  for (const std::string& e : errors) support::ReportLine(sources::Located(source, e));
  Die(source + " breaks the limits above; the asset was not built");
}

// Reads the raw palette indices and the file's own colour table.
sources::IndexedImage ReadIndexedPng(const std::string& path) {
  support::PngImage png;
  std::string error;
  if (!support::ReadPng(path, &png, &error)) Die(error);
  if (png.colour != support::PngColour::kIndexed) {
    Die(path + ": must be an 8-bit indexed (palette) PNG in the intro's palette");
  }
  sources::IndexedImage out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.pixels = std::move(png.pixels);
  out.palette_rgb = std::move(png.palette);
  return out;
}

void WriteRgbPng(const std::string& path, int width, int height, const Bytes& rgb) {
  support::PngView image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.colour = support::PngColour::kRgb;
  image.pixels = rgb.data();
  image.stride = static_cast<size_t>(width) * 3;
  std::string error;
  if (!support::WritePng(path, image, &error, input_files)) Die(error);
}

Bytes LoadPalette(const std::string& path) {
  Bytes palette;
  Errors errors;
  Check(sources::ParsePalette(ReadText(path), &palette, &errors), path, errors);
  return palette;
}

Bytes LoadPicture(sources::PictureKind kind, const std::string& path, const Bytes& palette) {
  Bytes pixels;
  Errors errors;
  const sources::IndexedImage image = ReadIndexedPng(path);
  // The kit's own pictures keep their colour table equal to the palette.
  for (int v : sources::ColourTableDifferences(image, palette)) {
    errors.push_back("the file's colour " + std::to_string(v) + " is not the intro's");
  }
  Check(sources::CheckPicture(kind, image, &pixels, &errors) && errors.empty(), path, errors);
  return pixels;
}

// An indexed 320x200 screen rendered to RGB, scaled up by `scale`.
Bytes Render(const Bytes& screen, int width, int height, const Bytes& palette, int scale) {
  Bytes rgb;
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      int v = screen[(y / scale) * width + x / scale];
      for (int k = 0; k < 3; ++k) rgb.push_back(pc::Dac6To8(palette[3 * v + k]));
    }
  }
  return rgb;
}

// Draws one page of the stream onto an indexed screen the way the finished
// page stands: every line fully faded in (level 48 over the smoke).
void DrawPage(const sources::Font& font, const Bytes& text, int page, int smoke, Bytes* screen) {
  size_t p = 0;
  for (int k = 0; k < page && p < text.size() && text[p] != kStreamEnd; ++p) {
    k += text[p] == kPageEnd ? 1 : 0;
    p += text[p] == kMoveDown ? 1 : 0;  // its operand is a row count, not a code
  }
  int y = kTextFirstRow, x = 0, line_y = kTextFirstRow;
  for (; p < text.size() && text[p] != kPageEnd && text[p] != kStreamEnd; ++p) {
    int c = text[p];
    if (c == 13) {
      line_y += kTextLineHeight;
      y = line_y;
      x = 0;
    } else if (c == 6) {
      y += text[++p];
      x = 0;
    } else if (c == 32) {
      x += 8;
    } else {
      for (int r = 0; r < 12; ++r) {
        for (int col = 0; col < 8; ++col) {
          if (font.cells[c * kGlyphBytes + 8 * r + col] && y + r < 200 && x + col < 320) {
            (*screen)[(y + r) * 320 + x + col] = static_cast<uint8_t>((smoke + 48) / 4);
          }
        }
      }
      x += 8;
    }
  }
}

// A still of the running intro: border lines, both pictures, a smoke-like
// dither in the window and one finished text page.
Bytes Screen(const Bytes& top, const Bytes& corner, const sources::Font& font, const Bytes& text,
             int page) {
  Bytes screen(320 * 200, 0);
  uint32_t seed = 1;
  for (int y = 25; y < 175; ++y) {
    for (int x = 0; x < 320; ++x) {
      seed = seed * 1103515245 + 12345;
      int wave = 60 + ((x * 7 + y * 13) % 40) + static_cast<int>((seed >> 16) % 12);
      screen[y * 320 + x] = static_cast<uint8_t>(wave / 4);
    }
  }
  for (int x = 0; x < 320; ++x) screen[24 * 320 + x] = screen[175 * 320 + x] = 255;
  DrawPage(font, text, page, 72, &screen);
  for (int y = 6; y < 42; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t v = top[(y - 6) * 320 + x];
      // In rows 25..41 the compositor paints the smoke over the zeros.
      if ((x <= 140 && (y <= 24 || v)) || (y >= 25 && v)) screen[y * 320 + x] = x <= 140 ? v : 0;
    }
  }
  for (int y = 145; y < 200; ++y) {
    for (int x = 234; x < 320; ++x) {
      uint8_t v = corner[(y - 145) * 320 + x];
      if ((x >= 235 && (y >= 175 || v)) || (y <= 174 && v)) screen[y * 320 + x] = x >= 235 ? v : 0;
    }
  }
  return screen;
}

// The text pages on the smoke, one above the other, at twice the size.
void PreviewText(const std::string& font, const std::string& text, const std::string& palette,
                 const std::string& png) {
  Errors errors;
  sources::Font glyphs;
  Bytes stream;
  Check(sources::ParseFont(ReadText(font), &glyphs, &errors), font, errors);
  Check(sources::ParseText(ReadText(text), &stream, &errors, sources::TextStage{&glyphs}), text,
        errors);
  const Bytes colours = LoadPalette(palette);
  Bytes sheet;
  int pages = 1;
  for (size_t p = 0; stream[p] != kStreamEnd; ++p) {
    pages += stream[p] == kPageEnd;
    p += stream[p] == kMoveDown;
  }
  for (int p = 0; p < pages; ++p) {
    Bytes screen(320 * 200, 0);
    for (int y = 25; y < 175; ++y)
      for (int x = 0; x < 320; ++x) screen[y * 320 + x] = 18;
    DrawPage(glyphs, stream, p, 72, &screen);
    sheet.insert(sheet.end(), screen.begin() + 320 * 40, screen.begin() + 320 * 160);
  }
  WriteRgbPng(png, 640, 120 * pages * 2, Render(sheet, 320, 120 * pages, colours, 2));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Draws previews of advert's asset sources.", "intro_assetc"};
  support::AddVersionAndFaultCodes(app, "intro_assetc");
  app.require_subcommand(1);
  // Each command takes its files as positional arguments, named in --help.
  std::string picture, palette, font, text, top, corner, png;
  int scale = 3, page = 0;
  auto input = [](CLI::App* command, const char* name, std::string& value) {
    command->add_option(name, value)->required()->check(CLI::ExistingFile);
  };
  auto output = [](CLI::App* command, const char* name, std::string& value) {
    command->add_option(name, value)->required();
  };
  CLI::App* preview_picture =
      app.add_subcommand("preview-picture", "a picture in the intro's palette, scaled up");
  input(preview_picture, "picture.png", picture);
  input(preview_picture, "palette.txt", palette);
  output(preview_picture, "out.png", png);
  preview_picture->add_option("scale", scale, "pixels per picture pixel (3)")
      ->check(CLI::Range(1, 16));
  CLI::App* preview_text = app.add_subcommand("preview-text", "the text pages on the smoke");
  input(preview_text, "font.txt", font);
  input(preview_text, "text.txt", text);
  input(preview_text, "palette.txt", palette);
  output(preview_text, "out.png", png);
  CLI::App* preview_screen =
      app.add_subcommand("preview-screen", "a still of the running intro showing one page");
  input(preview_screen, "palette.txt", palette);
  input(preview_screen, "top.png", top);
  input(preview_screen, "corner.png", corner);
  input(preview_screen, "font.txt", font);
  input(preview_screen, "text.txt", text);
  preview_screen->add_option("page", page, "from 0")->required()->check(CLI::NonNegativeNumber);
  output(preview_screen, "out.png", png);
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "intro_assetc");
      exit_code >= 0) {
    return exit_code;
  }

  for (const std::string* path : {&picture, &palette, &font, &text, &top, &corner}) {
    if (!path->empty()) input_files.push_back(*path);
  }
  const std::string cmd = app.get_subcommands().front()->get_name();
  Errors errors;
  if (cmd == "preview-picture") {
    const Bytes colours = LoadPalette(palette);
    const sources::IndexedImage image = ReadIndexedPng(picture);
    WriteRgbPng(png, image.width * scale, image.height * scale,
                Render(image.pixels, image.width, image.height, colours, scale));
  } else if (cmd == "preview-text") {
    PreviewText(font, text, palette, png);
  } else {  // preview-screen
    const Bytes colours = LoadPalette(palette);
    const Bytes top_rows = LoadPicture(sources::PictureKind::kTop, top, colours);
    const Bytes corner_rows = LoadPicture(sources::PictureKind::kCorner, corner, colours);
    sources::Font glyphs;
    Bytes stream;
    Check(sources::ParseFont(ReadText(font), &glyphs, &errors), font, errors);
    Check(sources::ParseText(ReadText(text), &stream, &errors, sources::TextStage{&glyphs}), text,
          errors);
    const Bytes screen = Screen(top_rows, corner_rows, glyphs, stream, page);
    WriteRgbPng(png, 960, 600, Render(screen, 320, 200, colours, 3));
  }
  return 0;
}
