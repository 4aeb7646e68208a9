// The intro's control flow: start-up, opening, frame loop, shut-down.
#include "advert/assets/assets.h"
#include "advert/intro/intro.h"
#include "advert/player/player.h"
#include "platform/keyboard.h"
#include "platform/port.h"
#include "platform/program.h"
#include "platform/retrace.h"
#include "platform/video.h"

namespace {

constexpr uint8_t k400ScanLines = 2;
constexpr uint16_t kWidth = kScreenWidth;

// Inlined where the driver uses it; the extern SendPalette below (for the
// web page's start screen) is a copy that the DOS link drops unused.
[[gnu::always_inline]] inline void UploadPalette() {
  PortOut(kDacWriteIndexPort, 0);
  for (uint16_t i = 0; i < sizeof DacPalette; ++i) PortOut(kDacDataPort, DacPalette[i]);
}

}  // namespace

void SendPalette() {
  UploadPalette();
}

uint8_t ExitCounter;
uint8_t KeyCheckCounter;

void LoopFrameStep() {
  if (ExitCounter == 0) SeedSmoke();
  DiffuseSmoke();
  TextStep();
  CompositeFrame();
}

namespace {

// The opening's steps, each after a retrace when kWaitRetrace.
template <bool kWaitRetrace>
[[gnu::always_inline]] inline void OpeningSteps() {
  uint8_t* fb = VideoFramebuffer();
  // The border lines grow four pixels a step: the top one from the right
  // edge, the bottom one from the left.
  for (uint16_t k = 0; k < kBorderSteps; ++k) {
    if constexpr (kWaitRetrace) WaitRetrace();
    uint8_t* top = fb + kWidth * kTopBorderRow + (kWidth - 4) - 4 * k;
    uint8_t* bottom = fb + kWidth * kBottomBorderRow + 4 * k;
    for (int i = 0; i < 4; ++i) {
      top[i] = kBorderColour;
      bottom[i] = kBorderColour;
    }
  }
  // The pictures slide in, drawn s - 1 pixels away from their places and cut
  // off at the screen edge; every byte is copied, 0 included.
  for (uint16_t s = kSlideSteps; s >= 1; --s) {
    if constexpr (kWaitRetrace) WaitRetrace();
    for (uint16_t r = 0; r < kTopPictureRows; ++r) {
      uint8_t* dst = fb + kWidth * (kTopPictureFirstRow + r);
      const uint8_t* src = TopPicture + kWidth * r + (s - 1);
      for (uint16_t x = 0; x + s <= kTopPictureColumns; ++x) dst[x] = src[x];
    }
    // The corner picture's first column reaches the screen at s = 86.
    if (s <= kWidth - kCornerPictureFirstColumn + 1) {
      for (uint16_t r = 0; r < kCornerPictureRows; ++r) {
        uint8_t* dst = fb + kWidth * (kCornerPictureFirstRow + r);
        const uint8_t* src = CornerPicture + kWidth * r;
        for (uint16_t x = kCornerPictureFirstColumn - 1 + s; x < kWidth; ++x)
          dst[x] = src[x - (s - 1)];
      }
    }
  }
}

}  // namespace

void OpeningSequence() {
  OpeningSteps<true>();
}

// The opening's last frame at once, for the web page's start screen; a
// copy that the DOS link drops unused, as SendPalette's.
void DrawOpeningEnd() {
  OpeningSteps<false>();
}

void IntroStartUp() {
  VideoSetMode(kGraphicsMode);
  UploadPalette();
  PlayerInit(ModuleImage);  // the built-in module is always accepted
  TickHookInstall();
}

bool FrameLoopPass() {
  LoopFrameStep();
  WaitRetrace();
  // A key is first seen at a query; the query does not take it, so the
  // next one, five frames later, sees it again and ends the loop.
  if (ExitCounter != 0) {
    ++ExitCounter;
    if (ExitCounter >= 16) return false;
  }
  if (KeyCheckCounter >= 5) {
    KeyCheckCounter = 0;
    if (KeyWaiting()) {
      ++ExitCounter;
      if (ExitCounter >= 2) return false;
    }
  }
  ++KeyCheckCounter;
  return true;
}

void IntroShutDown() {
  // Every component is at most 63, so 63 steps always end all black.
  for (uint8_t step = 0; step < 63; ++step) {
    for (uint16_t i = 0; i < sizeof DacPalette; ++i) {
      if (DacPalette[i] != 0) --DacPalette[i];
    }
    UploadPalette();
    WaitRetrace();
  }
  TickHookRemove();
  OplSilence();
  // 400 scan lines with the 14-line ROM font: 28 rows.
  VideoSelectScanLines(k400ScanLines);
  VideoSetMode(kTextMode);
  VideoLoadRomFont8x14(0);
  uint8_t* text = VideoTextBuffer();
  for (uint16_t i = 0; i < sizeof EndScreen; ++i) text[i] = EndScreen[i];
  VideoSetCursorPosition(0, 25, 0);
  ProgramExit(kIntroExitCode);
}

void IntroDriver() {
  IntroStartUp();
  OpeningSequence();
  while (FrameLoopPass()) {
  }
  IntroShutDown();
}

void IntroResetState() {
  for (uint16_t i = 0; i < sizeof DacPalette; ++i) DacPalette[i] = BuiltInPalette[i];
  for (uint16_t i = 0; i < kSmokeFieldBytes; ++i) SmokeField[i] = 0;
  RandomSeed = 0;
  for (uint16_t i = 0; i < kTextLayerBytes; ++i) TextLayer[i] = 0;
  TextY = kTextFirstRow;
  TextPos = 0;
  PageTimer = 46;
  PageFading = 0;
  TextBrightness = 0;
  ExitCounter = 0;
  KeyCheckCounter = 0;
}
