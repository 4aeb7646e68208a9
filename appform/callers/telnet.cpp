#include "appform/callers/telnet.h"

namespace callers {

using namespace telnet;

namespace {

// What the server does itself, and what it takes from the client.
bool WeDo(uint8_t option) {
  return option == kEcho || option == kSga || option == kBinary;
}
bool WeTake(uint8_t option) {
  return option == kBinary || option == kSga || option == kNaws || option == kTtype;
}

void Send(std::string& reply, uint8_t verb, uint8_t option) {
  reply += static_cast<char>(kIac);
  reply += static_cast<char>(verb);
  reply += static_cast<char>(option);
}

void AskTerminalType(std::string& reply) {
  const char ask[] = {static_cast<char>(kIac),   static_cast<char>(kSb),
                      static_cast<char>(kTtype), static_cast<char>(kTtypeSend),
                      static_cast<char>(kIac),   static_cast<char>(kSe)};
  reply.append(ask, sizeof ask);
}

}  // namespace

std::string TelnetServer::Opening() {
  std::string s;
  for (uint8_t option : {kEcho, kSga, kBinary}) {
    Send(s, kWill, option);
    ours_[option] = true;
  }
  for (uint8_t option : {kSga, kBinary, kNaws, kTtype}) {
    Send(s, kDo, option);
    theirs_[option] = true;
  }
  return s;
}

void TelnetServer::Escape(const std::string& data, std::string& out) {
  for (char c : data) {
    out += c;
    if (static_cast<uint8_t>(c) == kIac) out += c;
  }
}

void TelnetServer::Feed(const uint8_t* bytes, size_t length, std::string& data,
                        std::string& reply) {
  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = bytes[i];
    switch (state_) {
      case State::kData:
        if (b == kIac) {
          state_ = State::kIac;
        } else {
          data += static_cast<char>(b);
        }
        break;
      case State::kIac:
        state_ = State::kData;
        if (b == kIac) {
          data += static_cast<char>(kIac);
        } else if (b >= kWill && b <= kDont) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          sb_.clear();
          sb_cut_ = false;
          state_ = State::kSb;
        } else if (b == kIp) {
          interrupted_ = true;
        }
        // NOP, data mark, break, AYT, EC, EL, GA and SE out of place: nothing.
        break;
      case State::kOption:
        state_ = State::kData;
        Option(verb_, b, reply);
        break;
      case State::kSb:
        if (b == kIac) {
          state_ = State::kSbIac;
        } else if (sb_.size() < kSubnegotiationBytes) {
          sb_ += static_cast<char>(b);
        } else {
          sb_cut_ = true;
        }
        break;
      case State::kSbIac:
        if (b == kSe) {
          state_ = State::kData;
          if (!sb_cut_) Subnegotiation();
        } else {
          // IAC IAC is a 255 inside; any other command ends a broken one.
          state_ = State::kSb;
          if (b == kIac) {
            if (sb_.size() < kSubnegotiationBytes) {
              sb_ += static_cast<char>(kIac);
            } else {
              sb_cut_ = true;
            }
          }
        }
        break;
    }
  }
}

// Answers so that no exchange loops: an option already in the asked state
// gets no reply; one we do not support is refused once per request.
void TelnetServer::Option(uint8_t verb, uint8_t option, std::string& reply) {
  switch (verb) {
    case kDo:
      if (WeDo(option)) {
        if (!ours_[option]) Send(reply, kWill, option);
        ours_[option] = true;
      } else {
        Send(reply, kWont, option);
      }
      break;
    case kDont:
      if (ours_[option]) Send(reply, kWont, option);
      ours_[option] = false;
      break;
    case kWill:
      if (WeTake(option)) {
        // Asked for in the opening: the answer needs no reply.
        if (!theirs_[option]) Send(reply, kDo, option);
        theirs_[option] = true;
        if (option == kTtype) AskTerminalType(reply);
      } else {
        Send(reply, kDont, option);
      }
      break;
    case kWont:
      // A refusal of what we asked is acknowledged by silence.
      theirs_[option] = false;
      if (option == kTtype) ttype_settled_ = true;
      if (option == kNaws) naws_settled_ = true;
      break;
  }
}

void TelnetServer::Subnegotiation() {
  if (sb_.empty()) return;
  const uint8_t option = static_cast<uint8_t>(sb_[0]);
  if (option == kNaws && sb_.size() == 5) {
    auto word = [&](size_t at) {
      return static_cast<uint8_t>(sb_[at]) << 8 | static_cast<uint8_t>(sb_[at + 1]);
    };
    columns_ = word(1);
    rows_ = word(3);
    resized_ = true;
    naws_settled_ = true;
  } else if (option == kTtype && sb_.size() >= 2 && static_cast<uint8_t>(sb_[1]) == kTtypeIs) {
    terminal_type_.clear();
    for (size_t i = 2; i < sb_.size(); ++i) {
      char c = sb_[i];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      // Only a name's letters: nothing else is ever printed from it.
      if (c > ' ' && c < 127) terminal_type_ += c;
    }
    ttype_settled_ = true;
  }
}

}  // namespace callers
