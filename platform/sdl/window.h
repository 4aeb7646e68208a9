// The window of the SDL runtime: the VGA's picture, 4:3, scaled sharply,
// and the keys typed into it. Used from one thread only, the one that opens
// it.
//
// The window's own keys never reach the program (see kWindowKeysHelp in
// runtime.h): Alt+Enter switches full screen, Alt+F the frame-time overlay;
// the sound keys go to the runtime.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/pc/devices.h"
#include "platform/pc/text_render.h"

namespace sdl {

// What an event of the window means to the runtime.
enum class WindowInput {
  kNone,     // nothing, or handled by the window itself
  kKey,      // a key for the program
  kMute,     // Alt+M: mute or unmute
  kLouder,   // Alt+Up, Alt+plus: one volume step louder
  kQuieter,  // Alt+Down, Alt+minus: one step quieter
};

class Window {
 public:
  Window() = default;
  ~Window() { Close(); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Initialises SDL's video and opens the window: `scale` x (320 x 240)
  // pixels, or with `scale` 0 the largest such size that fits the display;
  // in full screen from the start when `fullscreen`. False, with the
  // reason, when no display answers (SDL's invisible drivers do not count).
  bool Open(const char* title, int scale, bool fullscreen, std::string* why);
  // Closes the window and shuts SDL down.
  void Close();

  // Draws the display as it stands in frame number `frame` (the blink
  // phases of the text mode), with the overlay over it, and presents it.
  void Show(const pc::Video& video, const pc::Dac& dac, uint64_t frame);
  uint64_t FramesShown() const { return frames_shown_.load(std::memory_order_relaxed); }

  // Handles an event of the window. A key for the program comes as the
  // keyboard BIOS stores it: closing the window is Escape, Shift, Ctrl and
  // Alt alone are nothing.
  WindowInput Handle(const SDL_Event& event, pc::Key* key);

  // The frame-time overlay's text (one line), shown while the overlay is on.
  void SetOverlayText(const std::string& text) { overlay_text_ = text; }
  bool OverlayOn() const { return overlay_on_; }
  // A line shown for a moment whether or not the overlay is on (the
  // volume after a sound key).
  void Notice(const std::string& text);

  void SetFullscreen(bool on);
  bool Fullscreen() const { return fullscreen_; }

 private:
  void DrawOverlay(int out_w, int out_h);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* graphics_texture_ = nullptr;  // 320 x 200
  SDL_Texture* text_texture_ = nullptr;      // 640 x 400
  SDL_Texture* scaled_texture_ = nullptr;    // the integer-scaled picture
  SDL_Texture* overlay_texture_ = nullptr;   // a line of 8 x 14 characters
  int scaled_w_ = 0, scaled_h_ = 0;
  bool sdl_up_ = false;
  uint32_t pixels_[pc::kTextPixelWidth * 400];
  std::atomic<uint64_t> frames_shown_{0};

  // Full screen, and the windowed place to return to.
  bool fullscreen_ = false;
  bool fullscreen_by_hand_ = false;  // no window manager: the window covers the display
  int saved_x_ = 0, saved_y_ = 0, saved_w_ = 0, saved_h_ = 0;

  bool overlay_on_ = false;
  std::string overlay_text_;
  std::string notice_;
  std::chrono::steady_clock::time_point notice_until_;
};

}  // namespace sdl
