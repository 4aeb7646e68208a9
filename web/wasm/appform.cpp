// appform on a web page: the form on the PC's 80x25 text screen, paced by
// the page's clock; the application file is handed to the page to download.
#include <emscripten.h>

#include "appform/form_driver.h"
#include "platform/pc/cp437.h"
#include "platform/web/backend.h"

extern "C" {

// Runs the form to its end (an asynchronous call).
EMSCRIPTEN_KEEPALIVE void appform_run() {
  web::StartMachine();
  // No sound: the machine keeps to the page's clock.
  web::SetPacing(web::Pacing::kRealTime, 0);
  FormDriver();
}

// The code page 437 code the PC's keyboard gives for a typed character (a
// Unicode code point), or -1 when it has none: the page's input keeps
// track of which characters reached the form.
EMSCRIPTEN_KEEPALIVE int form_cp437_code(int code_point) {
  return pc::Cp437FromUnicode(static_cast<uint32_t>(code_point));
}

}  // extern "C"
