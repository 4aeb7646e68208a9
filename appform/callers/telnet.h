// Telnet on the server's side, for a caller's client: the server echoes
// and suppresses go-ahead, both ways are binary, and the client is asked
// for its window size (NAWS) and terminal type (TTYPE). Every command and
// option exchange is taken out of the byte stream; only data reaches the
// program, IAC IAC as one 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace callers {

namespace telnet {
constexpr uint8_t kIac = 255;
constexpr uint8_t kDont = 254;
constexpr uint8_t kDo = 253;
constexpr uint8_t kWont = 252;
constexpr uint8_t kWill = 251;
constexpr uint8_t kSb = 250;
constexpr uint8_t kIp = 244;  // interrupt process: the client's Ctrl-C
constexpr uint8_t kSe = 240;
constexpr uint8_t kBinary = 0;
constexpr uint8_t kEcho = 1;
constexpr uint8_t kSga = 3;
constexpr uint8_t kTtype = 24;
constexpr uint8_t kNaws = 31;
constexpr uint8_t kTtypeIs = 0;
constexpr uint8_t kTtypeSend = 1;
}  // namespace telnet

class TelnetServer {
 public:
  // A subnegotiation longer than this is cut (its rest is dropped): no
  // option we take needs more.
  static constexpr size_t kSubnegotiationBytes = 64;

  // What the server sends first: its offers and questions, which the
  // client's answers then only acknowledge.
  std::string Opening();
  // Data going to the client: every 255 doubled.
  static void Escape(const std::string& data, std::string& out);

  // Takes bytes from the client: data goes to `data`, answers to `reply`.
  void Feed(const uint8_t* bytes, size_t length, std::string& data, std::string& reply);

  // The client's window, 0 while unknown (or reported as 0).
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // A window size came since the last call.
  bool TakeResize() {
    const bool r = resized_;
    resized_ = false;
    return r;
  }
  // The terminal type, upper-cased, "" while unknown.
  const std::string& TerminalType() const { return terminal_type_; }
  // The client has answered both questions (or refused them).
  bool Settled() const { return ttype_settled_ && naws_settled_; }
  // The client sent IAC IP.
  bool Interrupted() const { return interrupted_; }

 private:
  enum class State { kData, kIac, kOption, kSb, kSbIac };
  void Option(uint8_t verb, uint8_t option, std::string& reply);
  void Subnegotiation();

  State state_ = State::kData;
  uint8_t verb_ = 0;
  std::string sb_;
  bool sb_cut_ = false;
  // Options on our side (WILL) and the client's (DO), by number.
  bool ours_[256] = {};
  bool theirs_[256] = {};
  int columns_ = 0;
  int rows_ = 0;
  bool resized_ = false;
  std::string terminal_type_;
  bool ttype_settled_ = false;
  bool naws_settled_ = false;
  bool interrupted_ = false;
};

}  // namespace callers
