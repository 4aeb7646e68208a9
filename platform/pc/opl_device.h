// The machine's OPL2 as a timed device: the one sound chip of a PC, with
// its output on the chip's own sample clock (platform/pc/clock.h).
//
// A register write lands at its bus time (platform/pc/opl_bus.h): the
// device first renders the chip's samples up to the sample that time falls
// in, then hands the chip the value, so the value sounds from that sample
// on. Every output of a program's sound (a sound card, a WAV file, a
// capture, a web page) pulls the rendered samples through Pull; samples a
// write made ready wait in a ring until they are pulled, and Pull renders
// whatever is still missing. Nothing else is queued. One output pulls a
// machine's chip.
//
// What the outputs get is the card's sound: the YM3812 sends its sum to the
// card's YM3014B converter as a floating-point word, a 3-bit exponent and a
// 10-bit mantissa (OutputStage); SetRawSum(true) hands out the chip's plain
// 16-bit sum instead (comparisons with the chip and its references).
//
// Until an output listens (Listen), nobody hears the chip: writes change
// its registers at once and no sample is rendered, so runs without sound
// cost nothing.
//
// Threads: everything but the volume is done with the machine's chip lock
// held (Machine::opl_mutex); the volume may be set from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/opl2/opl2.h"
#include "platform/pc/clock.h"

namespace pc {

class OplDevice {
 public:
  // The listener's volume moves in steps of this many percent (the
  // window's Alt+Up and Alt+Down, radplay's + and -).
  static constexpr int kVolumeStepPercent = 10;
  // Samples rendered ahead of the outputs that the ring holds: 1.3 s. An
  // output that falls further behind loses the oldest, as a sound card's
  // buffer overruns.
  static constexpr size_t kRingSamples = size_t{1} << 16;

  // An output hears the chip from now on (true), or no longer (false: what
  // was rendered and not pulled is dropped). The sample clock starts at
  // machine time 0, so an output that listens from power-on gets every
  // sample.
  void Listen(bool on);
  bool Listening() const { return listening_; }

  // The card's output stage, in the 16-bit sum's units. The chip codes the
  // sum with the smallest exponent e (1..7) whose 10-bit two's complement
  // mantissa holds it, dropping the low e - 1 bits (truncation); the
  // converter's output is the mantissa plus half its step, times the step
  // 2^(e - 1). So up to +-512 the sum passes unchanged (the half step is
  // below the 16-bit grid), and each doubling of the range doubles the step:
  // 2 from 512, ... 64 from 16,384.
  static int16_t OutputStage(int16_t sum);
  // Hand out the chip's plain sum (true) or the card's sound (false, the
  // default). Set before an output listens.
  void SetRawSum(bool raw) { raw_sum_ = raw; }
  bool RawSum() const { return raw_sum_; }

  // A register write that reaches the chip at machine time `at`.
  void Write(uint8_t reg, uint8_t value, Time at);
  // Machine time has reached `t`: no write can land before it, so the
  // samples up to it are rendered (when an output listens).
  void RenderTo(Time t);

  // Hands out the next `count` samples, at the listener's volume.
  void Pull(int16_t* out, size_t count);
  // Samples handed out so far: the output's position on the chip's clock.
  uint64_t Position() const { return position_; }
  // Samples the chip has rendered so far: those handed out and those
  // waiting in the ring.
  uint64_t Rendered() const { return rendered_; }
  // Samples rendered and not yet handed out.
  uint64_t Waiting() const { return rendered_ > position_ ? rendered_ - position_ : 0; }

  // The chip as it stands at the last sample rendered (level meters).
  const opl2::Chip& Chip() const { return chip_; }

  // The listener's volume, 0..100 %, and muting; from any thread.
  void SetVolumePercent(int percent);
  // Moves the volume by `steps` steps of kVolumeStepPercent, within 0..100,
  // and unmutes; returns the new volume.
  int StepVolume(int steps);
  int VolumePercent() const { return volume_percent_.load(); }
  void SetMuted(bool muted) { muted_.store(muted); }
  bool Muted() const { return muted_.load(); }

 private:
  void RenderToSample(uint64_t sample);

  opl2::Chip chip_;
  bool listening_ = false;
  bool raw_sum_ = false;
  uint64_t rendered_ = 0;            // the chip's next sample
  uint64_t position_ = 0;            // the next sample an output pulls
  std::unique_ptr<int16_t[]> ring_;  // sample n at n % kRingSamples
  std::atomic<int> volume_percent_{100};
  std::atomic<bool> muted_{false};
};

}  // namespace pc
