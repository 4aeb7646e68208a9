// FORMENG.EXE: the form engine, running the form block that makeform patched
// into it. It starts the screen as APPFORM.EXE does (main.cpp).
#include <cstdint>

#include "appform/engine/form_engine.h"
#include "platform/dos/dos.h"
#include "platform/program.h"
#include "platform/video.h"

namespace {

// BIOS data area: the current video mode and, on EGA and VGA, the number of
// text rows less one.
constexpr uint32_t kBiosVideoMode = 0x449;
constexpr uint32_t kBiosTextRowsLessOne = 0x484;
constexpr uint8_t kFourHundredLines = 2;
// The block as the build leaves it, with no form patched in: DOS's "invalid
// data" error.
constexpr uint16_t kNoForm = 13;

}  // namespace

void DosProgram() {
  if (!FormContentUsable()) RunTimeError(kNoForm);
  const uint8_t mode = *Linear<volatile uint8_t>(kBiosVideoMode);
  const uint8_t rows_less_one = *Linear<volatile uint8_t>(kBiosTextRowsLessOne);
  if (mode != kTextMode || rows_less_one != kTextModeRows - 1) {
    VideoSelectScanLines(kFourHundredLines);
    VideoSetMode(kTextMode);
  }
  FormEngine();
}
