#include "advert/host/end_screen_ansi.h"

#include "advert/assets/assets.h"
#include "content/formats/ansi_art.h"
#include "support/cli.h"
#include "support/output_file.h"
#include "support/printable.h"

std::string EndScreenAnsi(const uint8_t* image, const std::string& title,
                          const std::string& group) {
  formats::Sauce sauce;
  sauce.title = title;
  sauce.group = group;
  return formats::WriteAnsi(image, sauce);
}

int WriteEndScreenAnsi(const std::string& path, const char* program,
                       const std::vector<std::string>& inputs) {
  const std::string file = EndScreenAnsi(EndScreen, "Smoke Signal BBS advert", "TRB");
  std::string error;
  if (!support::WriteFile(path, file.data(), file.size(), &error, inputs)) {
    support::Report(program, error);
    return support::kExitNotWritten;
  }
  return 0;
}
