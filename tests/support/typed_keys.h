// Keys as an applicant types them, for the simulated PC's keyboard buffer:
// characters, a control code, an extended key's scan code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/devices.h"
#include "platform/pc/keys.h"

namespace typed {

struct Keys {
  std::vector<pc::Key> list;
  Keys& Type(const std::string& text) {
    for (char c : text) list.push_back({static_cast<uint8_t>(c), 0});
    return *this;
  }
  Keys& Code(uint8_t code) {
    list.push_back({code, 0});
    return *this;
  }
  Keys& Extended(uint8_t scan) {
    list.push_back({0, scan});
    return *this;
  }
  Keys& Line(const std::string& text) { return Type(text).Code('\r'); }
  Keys& Up() { return Extended(pc::scan::kUp); }
};

}  // namespace typed
