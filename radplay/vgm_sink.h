// --vgm FILE: the register stream as a VGM file (version 1.51) for one
// YM3812 at 3,579,545 Hz, so that any chip-music player can play it.
//
// Every write becomes command 0x5A reg value. Waits count 44,100 Hz samples.
// Tick n starts at floor((n - 1) x 44,100 x 65,536 / 1,193,182), the exact
// tick time rounded down, and each of its writes sits at its own bus time
// (play.h) from there, also rounded down from the exact time, so the
// fraction carries from write to write and from tick to tick. A write takes
// 22.5 us on the bus, so a key-off and the key-on that follows it two or
// more writes later are at least one sample apart, and a player that looks
// at the key bits once per sample sees the note struck again. PlayerInit's
// writes come at sample 0, before tick 1's.
//
// Loop point. The pass that radplay plays ends just before a line tick;
// when the line due then (order position and line) was played before, the
// song goes on from there for ever, and the file loops back to the start of
// that earlier line tick: for the built-in song, the start of tick 1, order
// position 0 line 0, after the set-up writes. The final silencing writes
// are then left out, because the song does not stop there. When the line
// due was never played (a --ticks run that ends mid-song, or off a line
// boundary) the file has no loop and ends with the silencing writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/output/output_file.h"
#include "platform/pc/clock.h"
#include "radplay/play.h"

namespace radplay {

class VgmSink : public Sink {
 public:
  static constexpr uint32_t kSampleRate = 44100;
  static constexpr uint32_t kYm3812Clock = pc::kOplClockHz;

  bool Open(const std::string& path, std::string* error, const std::vector<std::string>& inputs);
  void WriteAt(pc::Time at, uint64_t tick, uint8_t reg, uint8_t value) override;
  void TickEnd(uint64_t tick) override;
  bool Finish(std::string* error) override;
  bool Commit(std::string* error) override;

 private:
  struct Mark {
    uint64_t offset;   // into the commands
    uint64_t samples;  // at 44,100 Hz
  };
  void Put(std::initializer_list<uint8_t> bytes);
  void Wait(uint64_t samples);
  // The 1.51 header of a file of `file_bytes` bytes.
  std::vector<uint8_t> Header(uint64_t file_bytes) const;

  // The commands go straight into the file as they come (the output
  // buffers them), after a blank header that Finish fills in.
  support::OutputFile file_;
  bool in_memory_ = false;  // a target that cannot seek: the commands are held
  std::vector<uint8_t> held_;
  uint64_t data_bytes_ = 0;       // commands written, without the end command
  std::vector<uint8_t> closing_;  // writes after the last tick (silencing)
  uint64_t samples_ = 0;
  uint64_t last_tick_ = 0;
  std::map<std::pair<uint16_t, uint8_t>, Mark> line_starts_;
  bool loops_ = false;
  Mark loop_ = {0, 0};
};

// Whether a run of `ticks` ticks fits in a VGM file, which counts its
// 44,100 Hz samples in 32 bits.
bool VgmHoldsTicks(uint64_t ticks);

// `inputs` are files the VGM must not replace.
std::unique_ptr<Sink> OpenVgmSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs = {});

}  // namespace radplay
