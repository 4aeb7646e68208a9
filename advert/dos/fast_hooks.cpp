// In ADVERT.EXE the hand-written versions take the place of the core's
// SeedSmoke, DiffuseSmoke and CompositeFrame (dos.cmake leaves out the core's
// smoke pass and compositor and links SeedSmoke's definition weak).
#include "advert/intro/intro.h"
#include "advert/dos/fast.h"

void SeedSmoke() {
  DosFastSeedSmoke();
}
void DiffuseSmoke() {
  DosFastDiffuseSmoke();
}
void CompositeFrame() {
  DosFastCompositeFrame();
}
