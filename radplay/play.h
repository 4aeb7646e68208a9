// The playing loop of radplay, and the interface of its outputs.
//
// A run is: PlayerInit (its writes carry tick 0), then PlayerTick for
// ticks 1, 2, ... (writes carry their tick), then OplSilence (tick 0 again).
// Each tick stands for one period of the PC timer, 65,536 / 1,193,182 s.
//
// The run keeps the PC's time line (platform/pc/clock.h): PlayerInit at
// machine time 0, tick n at n x kTickPeriod, the final silence at the end
// of the last tick. Each write reaches the chip when its port accesses have
// gone over the ISA bus, as the simulated PC's bus clock gives it: its
// tick's start plus the accesses before its data write, the status reads
// that the player makes included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/clock.h"
#include "platform/pc/machine.h"

namespace radplay {

// An output of a run: receives every OPL2 register write in order, and the
// end of every tick. A sink that makes sound listens to the simulated PC's
// chip (platform/pc/opl_device.h) from Started on and pulls its samples:
// after TickEnd(n) they are ready up to tick n + 1's start. The writes of
// PlayerInit arrive before TickEnd(1).
class Sink {
 public:
  virtual ~Sink() = default;
  // The run starts on `pc`, a fresh simulated PC at power-on, before any
  // write.
  virtual void Started(pc::Machine& /*pc*/) {}
  // One register write. `tick` is the 1-based number of the PlayerTick that
  // made it, or 0 for writes outside any tick (PlayerInit, final silence).
  virtual void Write(uint64_t /*tick*/, uint8_t /*reg*/, uint8_t /*value*/) {}
  // The same write with `at`, the machine time at which it reaches the
  // chip. Sinks that place writes in time take this one; by default it
  // passes the write on to Write().
  virtual void WriteAt(pc::Time /*at*/, uint64_t tick, uint8_t reg, uint8_t value) {
    Write(tick, reg, value);
  }
  // Tick `tick` (1-based) is over; its writes have all been delivered.
  virtual void TickEnd(uint64_t /*tick*/) {}
  // One pass of the song is over (see PlayOptions): true plays on into
  // the next pass, as when the song repeats in the program.
  virtual bool PlayOn() { return false; }
  // Playing has stopped and the chip has been silenced: completes the
  // output. Returns false, with a message, when it could not be completed.
  virtual bool Finish(std::string* /*error*/) { return true; }
  // Every output has finished: a file output now replaces the file at its
  // path (until then that file is as it was). Returns false, with a
  // message, when it could not.
  virtual bool Commit(std::string* /*error*/) { return true; }
};

struct PlayOptions {
  // Play exactly this many ticks; otherwise play one pass of the song: until
  // the sequencer moves on from the last order position of the pass (the
  // position after which it would come back to one already played), and
  // the line before has had all its ticks. A sink may move the song between
  // ticks; the pass still ends after its last position.
  bool limit_ticks = false;
  uint64_t ticks = 0;
};

struct PlayResult {
  bool accepted = false;  // PlayerInit accepted the module
  uint64_t ticks = 0;     // ticks played
};

// Plays `module` (which must stay in place) on a fresh simulated PC and
// feeds every sink. The caller has checked an untrusted module with
// rad::CheckModule first.
PlayResult Play(const uint8_t* module, const PlayOptions& options, const std::vector<Sink*>& sinks);

// A run too long for an output's file format (`format`: "WAV", "VGM") is
// refused before anything is rendered, with this one line: "cannot write
// PATH: N ticks are longer than a WAV file holds".
std::string RunTooLong(const std::string& path, uint64_t ticks, const char* format);

}  // namespace radplay
