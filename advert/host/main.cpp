// advert on Linux: one program, three runtimes chosen on the command line
// (command_line.h; advert --help lists the options and exit codes).
//
//   advert                      the intro in a window with its music
//   advert --headless ...       the intro on the simulated PC (headless.h)
//   advert --record DIR ...     capture to GIF, WAV and PNG (record.h)
#include <string>

#include "advert/host/command_line.h"
#include "advert/host/end_screen_ansi.h"
#include "advert/host/launch.h"
#include "platform/sdl/runtime.h"

namespace {

const std::string kWindowKeys =
    "In the window any key ends the intro: it fades out, shows the credits and\n"
    "prints them in the terminal.\n" +
    std::string(sdl::kWindowKeysHelp);

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  const int parsed = ParseCommandLine(argc, argv, &line, kWindowKeys.c_str());
  if (parsed >= 0) return parsed;
  if (line.runtime == Runtime::kAnsi) return WriteEndScreenAnsi(line.ansi, "advert");
  return LaunchIntro(line, {"TRB — Smoke Signal BBS advert",
                            "To capture the intro to files instead, run: advert --record DIR"});
}
