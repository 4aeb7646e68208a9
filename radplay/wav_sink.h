// --wav FILE: the song rendered by the software YM3812 as a WAV file, 16-bit
// PCM, mono, at the chip's native rate (3,579,545 / 72 Hz, written in the
// header as 49,716 Hz). The samples are streamed to the file as they are
// made.
//
// The samples are the simulated PC's chip (play.h), where each write lands
// at its bus time; after tick n the sink pulls them up to the sample of
// tick n + 1, computed from n each time so that no fraction of a sample is
// lost. The file starts at tick 1's sample: the silence between PlayerInit
// and the first tick is left out. Every output of the chip gives these
// samples from the first tick on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/wav.h"
#include "radplay/play.h"

namespace radplay {

// The sample at which tick `ticks` (counted from the start) ends, at `rate`
// samples a second: the exact tick time rounded down.
uint64_t TickEndSample(uint64_t ticks, uint64_t rate);

// The length of the WAV file of `ticks` ticks, in samples: from tick 1's
// chip sample to tick (ticks + 1)'s.
uint64_t WavSamplesOfTicks(uint64_t ticks);

// Whether the sound of a run of `ticks` ticks fits in a WAV file.
bool WavHoldsTicks(uint64_t ticks);

class WavSink : public Sink {
 public:
  bool Open(const std::string& path, std::string* error, const std::vector<std::string>& inputs);
  void Started(pc::Machine& pc) override;
  void TickEnd(uint64_t tick) override;
  bool Finish(std::string* error) override;
  bool Commit(std::string* error) override;

  uint64_t Samples() const { return written_; }

 private:
  // Pulls `count` samples of the chip into buffer_.
  void Pull(uint64_t count);

  support::WavWriter file_;
  pc::Machine* pc_ = nullptr;
  uint64_t written_ = 0;  // samples in the file
  std::vector<int16_t> buffer_;
};

// `inputs` are files the WAV must not replace.
std::unique_ptr<Sink> OpenWavSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs = {});

}  // namespace radplay
