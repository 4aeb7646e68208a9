/*
 * Dispatches a parsed command line: headless and record runs return their own exit codes, and any
 * other runtime runs IntroDriver in an SDL window.
 */
#include "advert/host/launch.h"

#include "advert/host/headless.h"
#include "advert/host/record.h"
#include "advert/intro/intro.h"
#include "platform/sdl/runtime.h"

int LaunchIntro(const CommandLine& line, const LaunchText& text) {
  if (line.runtime == Runtime::kHeadless) return RunHeadless(line.headless);
  if (line.runtime == Runtime::kRecord) return RunRecord(line.record);
  // The window takes its title and hint from the launch text and the rest from the command line's
  // window settings.
  sdl::RuntimeOptions options;
  options.title = text.title;
  options.no_display_hint = text.no_display_hint;
  options.fullscreen = line.window.fullscreen;
  options.scale = line.window.scale;
  options.volume_percent = line.window.volume_percent;
  options.muted = line.window.muted;
  return sdl::RunInWindow(IntroDriver, options);
}
