// dos_form_expected [--form FORM.BIN] DIR KEYS: runs the form (the kit's, or
// the form engine with makeform's compiled form) on the simulated PC with
// KEYS already typed (one byte per key; "\r" is Enter) and leaves its
// application file in DIR. The DOS end-to-end tests type the same keys into
// APPFORM.EXE in DOSBox and compare the two files byte for byte.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appform/engine/form_engine.h"
#include "appform/form_driver.h"
#include "platform/pc/textfile_posix.h"
#include "platform/sim/sim.h"

int main(int argc, char** argv) {
  void (*entry)() = FormDriver;
  if (argc == 5 && std::string(argv[1]) == "--form") {
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<char> block(std::istreambuf_iterator<char>(in), {});
    if (block.size() != sizeof FormContent) {
      std::fprintf(stderr, "%s: not a compiled form\n", argv[2]);
      return 2;
    }
    std::memcpy(&FormContent, block.data(), block.size());
    if (!FormContentUsable()) return 2;
    entry = FormEngine;
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s [--form FORM.BIN] DIR KEYS\n", argv[0]);
    return 2;
  }
  sim::Reset();
  pc::TextFileSetDirectory(argv[1]);
  for (const char* p = argv[2]; *p != 0; ++p) {
    uint8_t c = static_cast<uint8_t>(*p);
    sim::ScheduleKeyAt(0, pc::Key{c, static_cast<uint8_t>(c == '\r' ? 0x1C : 0x39)});
  }
  try {
    return sim::Run(entry);
  } catch (const sim::OutOfKeys&) {
    std::fprintf(stderr, "the form waited for more keys\n");
    return 3;
  }
}
