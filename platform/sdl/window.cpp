#include "platform/sdl/window.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/pc/keys.h"
#include "platform/sdl/runtime.h"

namespace sdl {
namespace {

// The text mode shows at most 28 rows of the 14-line font in its 400 lines.
constexpr int kTextHeight = 400;
constexpr int kMaxTextRows = kTextHeight / pc::kGlyphHeight;

// The picture's 4:3 unit: a window of scale N is N x (320 x 240).
constexpr int kUnitWidth = 320;
constexpr int kUnitHeight = 240;
constexpr int kMaxScale = kMaxWindowScale;

// The overlay: up to two lines of 48 characters of the VGA's 8 x 14 font,
// yellow on translucent black.
constexpr int kOverlayColumns = 48;
constexpr int kOverlayLines = 2;
constexpr int kOverlayPad = 3;
constexpr int kOverlayWidth = kOverlayColumns * pc::kGlyphWidth + 2 * kOverlayPad;
constexpr int kOverlayHeight = kOverlayLines * pc::kGlyphHeight + 2 * kOverlayPad;
constexpr uint32_t kOverlayInk = 0xFFFFFF55;
constexpr uint32_t kOverlayPaper = 0xC0000000;
constexpr auto kNoticeTime = std::chrono::milliseconds(1500);

bool IsModifier(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
      return true;
    default:
      return false;
  }
}

// Whether an EWMH window manager runs on the window's X display. Full
// screen on X is a request to the window manager; with none, nobody acts on
// it. Other video systems place full-screen windows themselves.
bool WindowManagerAnswers(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  Display* display = info.info.x11.display;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False,
                                  XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
               type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace

bool Window::Open(const char* title, int scale, bool fullscreen, std::string* why) {
  // Without a Wayland session Wayland cannot answer; leaving it out spares
  // the terminal its library's complaint.
  if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY") &&
      !std::getenv("XDG_RUNTIME_DIR")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm");
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    *why = std::string("no display (") + SDL_GetError() + ").";
    return false;
  }
  sdl_up_ = true;
  // SDL falls back to its invisible drivers when no display answers; a
  // window there would show nobody anything.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!std::getenv("SDL_VIDEODRIVER") && driver &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    Close();
    *why = "no display found.";
    return false;
  }
  // Scale 0 fits the display's usable area (without panels), whole units
  // of 320 x 240 so that the picture's pixels stay even.
  SDL_Rect usable = {0, 0, 3 * kUnitWidth, 3 * kUnitHeight};
  SDL_GetDisplayUsableBounds(0, &usable);
  if (scale <= 0) {
    scale = std::min(usable.w / kUnitWidth, usable.h / kUnitHeight);
  }
  scale = std::clamp(scale, 1, kMaxScale);
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             scale * kUnitWidth, scale * kUnitHeight, SDL_WINDOW_RESIZABLE);
  // Frames are paced by the VGA clock, never by the display's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (window_) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
      renderer_ =
          SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    }
  }
  if (renderer_) {
    graphics_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          pc::kGraphicsWidth, pc::kGraphicsHeight);
    text_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          pc::kTextPixelWidth, kTextHeight);
    overlay_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                          kOverlayWidth, kOverlayHeight);
  }
  if (!graphics_texture_ || !text_texture_ || !overlay_texture_) {
    *why = std::string("no display (") + SDL_GetError() + ").";
    Close();
    return false;
  }
  SDL_SetTextureScaleMode(graphics_texture_, SDL_ScaleModeNearest);
  SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
  SDL_SetWindowMinimumSize(window_, kUnitWidth, kUnitHeight);
  if (fullscreen) SetFullscreen(true);
  return true;
}

void Window::Close() {
  if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
  if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
  if (text_texture_) SDL_DestroyTexture(text_texture_);
  if (graphics_texture_) SDL_DestroyTexture(graphics_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  overlay_texture_ = scaled_texture_ = text_texture_ = graphics_texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (sdl_up_) SDL_Quit();
  sdl_up_ = false;
}

void Window::Show(const pc::Video& video, const pc::Dac& dac, uint64_t frame) {
  if (!renderer_) return;
  SDL_Texture* source;
  int src_w, src_h;
  if (video.mode == kGraphicsMode) {
    pc::DrawGraphicsScreen(video.framebuffer, dac.Entries(), pixels_);
    source = graphics_texture_;
    src_w = pc::kGraphicsWidth;
    src_h = pc::kGraphicsHeight;
  } else {
    for (uint32_t& p : pixels_) p = 0;
    int rows = video.rows > kMaxTextRows ? kMaxTextRows : video.rows;
    pc::DrawTextScreen(video, dac.Entries(), rows, frame, pixels_);
    source = text_texture_;
    src_w = pc::kTextPixelWidth;
    src_h = kTextHeight;
  }
  SDL_UpdateTexture(source, nullptr, pixels_, src_w * 4);

  // A VGA monitor shows both modes as a 4:3 picture. The picture is scaled
  // sharply: whole-number nearest-neighbour scaling to at least the final
  // size, then a linear fit, so pixels keep hard edges without uneven rows.
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  int pic_w = out_w, pic_h = out_w * 3 / 4;
  if (pic_h > out_h) {
    pic_h = out_h;
    pic_w = out_h * 4 / 3;
  }
  if (pic_w < 1 || pic_h < 1) return;
  int kx = (pic_w + src_w - 1) / src_w, ky = (pic_h + src_h - 1) / src_h;
  if (kx < 1) kx = 1;
  if (ky < 1) ky = 1;
  while (kx * src_w > 4096 && kx > 1) --kx;
  while (ky * src_h > 4096 && ky > 1) --ky;
  if (!scaled_texture_ || scaled_w_ != kx * src_w || scaled_h_ != ky * src_h) {
    if (scaled_texture_) SDL_DestroyTexture(scaled_texture_);
    scaled_w_ = kx * src_w;
    scaled_h_ = ky * src_h;
    scaled_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_TARGET, scaled_w_, scaled_h_);
    if (!scaled_texture_) return;
    SDL_SetTextureScaleMode(scaled_texture_, SDL_ScaleModeLinear);
  }
  SDL_SetRenderTarget(renderer_, scaled_texture_);
  SDL_RenderCopy(renderer_, source, nullptr, nullptr);
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_Rect dst = {(out_w - pic_w) / 2, (out_h - pic_h) / 2, pic_w, pic_h};
  SDL_RenderCopy(renderer_, scaled_texture_, nullptr, &dst);
  DrawOverlay(out_w, out_h);
  SDL_RenderPresent(renderer_);
  frames_shown_.fetch_add(1, std::memory_order_relaxed);
}

void Window::DrawOverlay(int out_w, int out_h) {
  std::string lines[kOverlayLines];
  int count = 0;
  if (overlay_on_ && !overlay_text_.empty()) lines[count++] = overlay_text_;
  if (!notice_.empty() && std::chrono::steady_clock::now() < notice_until_) {
    lines[count++] = notice_;
  }
  if (count == 0) return;
  // The picture is on its texture already: its pixel buffer is free.
  uint32_t* pixels = pixels_;
  std::fill(pixels, pixels + kOverlayWidth * kOverlayHeight, 0u);
  int columns = 0;
  for (int line = 0; line < count; ++line) {
    int n = std::min<int>(static_cast<int>(lines[line].size()), kOverlayColumns);
    columns = std::max(columns, n);
    for (int c = 0; c < n; ++c) {
      const uint8_t* glyph =
          pc::Font8x14() + static_cast<uint8_t>(lines[line][c]) * pc::kGlyphHeight;
      for (int y = 0; y < pc::kGlyphHeight; ++y) {
        uint32_t* row = pixels + (kOverlayPad + line * pc::kGlyphHeight + y) * kOverlayWidth +
                        kOverlayPad + c * pc::kGlyphWidth;
        for (int x = 0; x < pc::kGlyphWidth; ++x) {
          if (glyph[y] & (0x80 >> x)) row[x] = kOverlayInk;
        }
      }
    }
  }
  const int w = columns * pc::kGlyphWidth + 2 * kOverlayPad;
  const int h = count * pc::kGlyphHeight + 2 * kOverlayPad;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (pixels[y * kOverlayWidth + x] == 0) pixels[y * kOverlayWidth + x] = kOverlayPaper;
    }
  }
  SDL_UpdateTexture(overlay_texture_, nullptr, pixels, kOverlayWidth * 4);
  // Twice the font's size once the window is large enough for it.
  const int zoom = out_w >= 2 * kOverlayWidth + 16 && out_h >= 600 ? 2 : 1;
  SDL_Rect src = {0, 0, w, h};
  SDL_Rect dst = {8, 8, w * zoom, h * zoom};
  SDL_RenderCopy(renderer_, overlay_texture_, &src, &dst);
}

void Window::Notice(const std::string& text) {
  notice_ = text;
  notice_until_ = std::chrono::steady_clock::now() + kNoticeTime;
}

void Window::SetFullscreen(bool on) {
  if (!window_ || on == fullscreen_) return;
  if (on) {
    SDL_GetWindowPosition(window_, &saved_x_, &saved_y_);
    SDL_GetWindowSize(window_, &saved_w_, &saved_h_);
    fullscreen_by_hand_ = !WindowManagerAnswers(window_);
    if (fullscreen_by_hand_) {
      // Nobody would act on the request: the window covers the display
      // itself, without a border.
      SDL_Rect bounds;
      if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window_), 0), &bounds) != 0)
        return;
      SDL_SetWindowBordered(window_, SDL_FALSE);
      SDL_SetWindowPosition(window_, bounds.x, bounds.y);
      SDL_SetWindowSize(window_, bounds.w, bounds.h);
    } else {
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
  } else {
    if (!fullscreen_by_hand_) SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    // Back to the exact earlier place and size.
    SDL_SetWindowSize(window_, saved_w_, saved_h_);
    SDL_SetWindowPosition(window_, saved_x_, saved_y_);
  }
  fullscreen_ = on;
}

WindowInput Window::Handle(const SDL_Event& event, pc::Key* key) {
  switch (event.type) {
    case SDL_QUIT:
      // Closing the window (or Ctrl-C in the terminal) counts as a key:
      // Escape.
      *key = pc::kEscapeKey;
      return WindowInput::kKey;
    case SDL_KEYDOWN: {
      const SDL_Keysym& k = event.key.keysym;
      const bool repeat = event.key.repeat != 0;
      // The window's own keys: Alt with Enter, F, M, Up/Down or plus/minus.
      if ((k.mod & KMOD_ALT) && !(k.mod & (KMOD_CTRL | KMOD_GUI))) {
        switch (k.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            if (!repeat) SetFullscreen(!fullscreen_);
            return WindowInput::kNone;
          case SDLK_f:
            if (!repeat) overlay_on_ = !overlay_on_;
            return WindowInput::kNone;
          case SDLK_m:
            return repeat ? WindowInput::kNone : WindowInput::kMute;
          case SDLK_UP:
          case SDLK_PLUS:
          case SDLK_EQUALS:
          case SDLK_KP_PLUS:
            return WindowInput::kLouder;
          case SDLK_DOWN:
          case SDLK_MINUS:
          case SDLK_KP_MINUS:
            return WindowInput::kQuieter;
          default:
            break;
        }
      }
      // Shift, Ctrl and Alt alone put nothing into the BIOS buffer.
      if (IsModifier(k.sym)) return WindowInput::kNone;
      uint8_t ascii = k.sym > 0 && k.sym < 128 ? static_cast<uint8_t>(k.sym) : 0;
      // SDL's scan codes are the keys' USB usages.
      *key = {ascii, pc::ScanOfUsbUsage(static_cast<uint32_t>(k.scancode))};
      return WindowInput::kKey;
    }
    default:
      return WindowInput::kNone;
  }
}

}  // namespace sdl
