// APPFORM.EXE: the membership application form.
#include <cstdint>

#include "appform/form_driver.h"
#include "platform/dos/dos.h"
#include "platform/video.h"

namespace {

// BIOS data area: the current video mode and, on EGA and VGA, the number of
// text rows less one.
constexpr uint32_t kBiosVideoMode = 0x449;
constexpr uint32_t kBiosTextRowsLessOne = 0x484;
constexpr uint8_t kFourHundredLines = 2;

}  // namespace

void DosProgram() {
  // The screens are 80x25 colour text. The program run before may have left
  // another text mode (ADVERT ends in 80x28, with the 8x14 font on 400
  // lines); then the form starts from the VGA's own 80x25 (mode 3 on 400
  // lines, which reloads the 8x16 font). From mode 3 with 25 rows it starts
  // on the screen as it finds it.
  const uint8_t mode = *Linear<volatile uint8_t>(kBiosVideoMode);
  const uint8_t rows_less_one = *Linear<volatile uint8_t>(kBiosTextRowsLessOne);
  if (mode != kTextMode || rows_less_one != kTextModeRows - 1) {
    VideoSelectScanLines(kFourHundredLines);
    VideoSetMode(kTextMode);
  }
  FormDriver();
}
