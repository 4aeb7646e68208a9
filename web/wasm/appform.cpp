// appform on a web page: the form on the PC's 80x25 text screen, paced by
// the page's clock; the application file is handed to the page to download.
#include <emscripten.h>

#include "appform/engine/form_engine.h"
#include "appform/form_driver.h"
#include "platform/pc/cp437.h"
#include "platform/program.h"
#include "platform/web/backend.h"

extern "C" {

// Runs the form to its end (an asynchronous call).
EMSCRIPTEN_KEEPALIVE void appform_run() {
  web::StartMachine();
  // No sound: the machine keeps to the page's clock.
  web::SetPacing(web::Pacing::kRealTime, 0);
  FormDriver();
}

// Where the page puts a maker's compiled form (form.bin), and its size.
EMSCRIPTEN_KEEPALIVE uint8_t* form_content_block() {
  return reinterpret_cast<uint8_t*>(&FormContent);
}
EMSCRIPTEN_KEEPALIVE int form_content_size() {
  return sizeof FormContent;
}

// Runs the maker's form that the page put into the block, with its last
// page for the web (an asynchronous call); a block that is no form ends
// the program with DOS's "invalid data", 13.
EMSCRIPTEN_KEEPALIVE void appform_run_form() {
  web::StartMachine();
  web::SetPacing(web::Pacing::kRealTime, 0);
  if (!FormContentUsable()) RunTimeError(13);
  FormRunMedium = FormMedium::kWeb;
  FormEngine();
}

// The code page 437 code the PC's keyboard gives for a typed character (a
// Unicode code point), or -1 when it has none: the page's input keeps
// track of which characters reached the form.
EMSCRIPTEN_KEEPALIVE int form_cp437_code(int code_point) {
  return pc::Cp437FromUnicode(static_cast<uint32_t>(code_point));
}

}  // extern "C"
