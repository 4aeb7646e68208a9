// The frames the page shows: at every retrace the program waits for, and
// whenever the console shows text, the display's state is copied into a
// small ring, stamped with its chip sample; the page shows the newest frame
// its clock has reached, so picture and music stay together.
#include <cstring>

#include "platform/pc/text_render.h"
#include "platform/web/parts.h"

namespace web {
namespace {

constexpr int kRingFrames = 16;
constexpr int kMaxTextRows = 50;  // the 8-line font in 400 scan lines

struct Frame {
  uint64_t serial;  // 0: empty
  uint64_t sample;  // chip sample at which it is shown
  uint64_t retrace;
  uint8_t mode;
  uint8_t rows;
  uint8_t cursor_row, cursor_column, cursor_start, cursor_end;
  uint8_t dac[768];
  uint8_t memory[pc::kGraphicsWidth * pc::kGraphicsHeight];  // framebuffer, or text cells
};

Frame g_ring[kRingFrames];
uint64_t g_serial = 0;
uint64_t g_shown_serial = 0;
uint64_t g_shown_blink = ~uint64_t{0};
uint32_t g_rgba[pc::kTextPixelWidth * kMaxTextRows * pc::kGlyphHeight];
int g_width = 0, g_height = 0;

// The canvas takes bytes red, green, blue, alpha: 0xAABBGGRR words.
void ToCanvasOrder(int pixels) {
  for (int i = 0; i < pixels; ++i) {
    const uint32_t rgb = g_rgba[i];
    g_rgba[i] = 0xFF000000u | (rgb & 0x0000FF00u) | (rgb >> 16 & 0xFFu) | (rgb & 0xFFu) << 16;
  }
}

void Render(const Frame& f, uint64_t retrace) {
  if (f.mode == kGraphicsMode) {
    g_width = pc::kGraphicsWidth;
    g_height = pc::kGraphicsHeight;
    pc::DrawGraphicsScreen(f.memory, f.dac, g_rgba);
  } else {
    static pc::Video video;
    std::memcpy(video.text, f.memory, pc::kTextColumns * kCellBytes * f.rows);
    video.rows = f.rows;
    video.cursor_row = f.cursor_row;
    video.cursor_column = f.cursor_column;
    video.cursor_start = f.cursor_start;
    video.cursor_end = f.cursor_end;
    g_width = pc::kTextPixelWidth;
    g_height = f.rows * pc::kGlyphHeight;
    pc::DrawTextScreen(video, f.dac, f.rows, retrace, g_rgba);
  }
  ToCanvasOrder(g_width * g_height);
}

}  // namespace

void StoreFrame(pc::Time t) {
  const pc::Video& video = g_machine.video;
  Frame& f = g_ring[++g_serial % kRingFrames];
  f.serial = g_serial;
  f.sample = pc::OplSampleAt(t);
  f.retrace = pc::RetracesBy(t);
  f.mode = video.mode;
  f.rows = video.rows < kMaxTextRows ? video.rows : kMaxTextRows;
  f.cursor_row = video.cursor_row;
  f.cursor_column = video.cursor_column;
  f.cursor_start = video.cursor_start;
  f.cursor_end = video.cursor_end;
  std::memcpy(f.dac, g_machine.dac.Entries(), sizeof f.dac);
  if (f.mode == kGraphicsMode) {
    std::memcpy(f.memory, video.framebuffer, sizeof f.memory);
  } else {
    std::memcpy(f.memory, video.text, pc::kTextColumns * kCellBytes * f.rows);
  }
}

const uint32_t* ShowFrame(double clock, double retrace) {
  const Frame* best = nullptr;
  for (const Frame& f : g_ring) {
    if (f.serial != 0 && static_cast<double>(f.sample) <= clock &&
        (!best || f.serial > best->serial)) {
      best = &f;
    }
  }
  if (!best) return nullptr;
  const uint64_t blink = retrace >= 0 ? static_cast<uint64_t>(retrace) : best->retrace;
  // Text is drawn again whenever a blink phase may have changed.
  const uint64_t phase = best->mode == kGraphicsMode ? 0 : blink / (pc::kCursorBlinkFrames / 2);
  if (best->serial == g_shown_serial && phase == g_shown_blink) return nullptr;
  g_shown_serial = best->serial;
  g_shown_blink = phase;
  Render(*best, blink);
  return g_rgba;
}

int FrameWidth() {
  return g_width;
}
int FrameHeight() {
  return g_height;
}

void Present() {
  StoreFrame(0);
}

const uint32_t* RenderLatest(int* width, int* height) {
  const Frame& f = g_ring[g_serial % kRingFrames];
  Render(f, f.retrace);
  g_shown_serial = 0;
  *width = g_width;
  *height = g_height;
  return g_rgba;
}

}  // namespace web
