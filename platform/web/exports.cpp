// The functions the page calls: frames to show, keys typed, and the clocks.
#include <emscripten.h>

#include "platform/pc/cp437.h"
#include "platform/web/parts.h"

extern "C" {

// The newest frame that the page's clock (`clock`, in chip samples) has
// reached, as RGBA pixels; 0 when nothing new is to be shown. `retrace`
// drives the text mode's blink (the page's frame count).
EMSCRIPTEN_KEEPALIVE const uint32_t* web_show(double clock, double retrace) {
  return web::ShowFrame(clock, retrace);
}
EMSCRIPTEN_KEEPALIVE int web_width() {
  return web::FrameWidth();
}
EMSCRIPTEN_KEEPALIVE int web_height() {
  return web::FrameHeight();
}
// A key from the page's input: its ASCII code (0 for an extended key) and
// scan code.
EMSCRIPTEN_KEEPALIVE void web_key(int ascii, int scan) {
  web::g_typed.push_back(pc::Key{static_cast<uint8_t>(ascii), static_cast<uint8_t>(scan)});
}
// A typed character (a Unicode code point) as the PC's keyboard gives it:
// its code page 437 code; nothing for a character the PC cannot type.
EMSCRIPTEN_KEEPALIVE void web_key_char(int code_point) {
  const int code = pc::Cp437FromUnicode(static_cast<uint32_t>(code_point));
  if (code > 0) web::g_typed.push_back(pc::Key{static_cast<uint8_t>(code), 0});
}
// The Unicode character that a code page 437 code shows (file names).
EMSCRIPTEN_KEEPALIVE int web_cp437_to_unicode(int code) {
  return static_cast<int>(pc::Cp437ToUnicode(static_cast<uint8_t>(code)));
}
// Retrace starts that machine time has passed (the program's frame clock).
EMSCRIPTEN_KEEPALIVE double web_retraces() {
  return static_cast<double>(pc::RetracesBy(web::MachineNow()));
}
EMSCRIPTEN_KEEPALIVE double web_chip_samples() {
  return static_cast<double>(web::ChipSamples());
}

}  // extern "C"
