#include "platform/pc/opl_device.h"

#include <algorithm>
#include <cstring>

namespace pc {

int16_t OplDevice::OutputStage(int16_t sum) {
  int exponent = 1;
  while (exponent < 7 && (sum >> (exponent - 1) > 511 || sum >> (exponent - 1) < -512)) ++exponent;
  const int mantissa = sum >> (exponent - 1);
  const int half_step = exponent >= 2 ? 1 << (exponent - 2) : 0;
  return static_cast<int16_t>(mantissa * (1 << (exponent - 1)) + half_step);
}

void OplDevice::Listen(bool on) {
  if (on && !ring_) ring_ = std::make_unique<int16_t[]>(kRingSamples);
  // Nothing waits for an output any more.
  if (!on) rendered_ = position_ = std::max(rendered_, position_);
  listening_ = on;
}

void OplDevice::Write(uint8_t reg, uint8_t value, Time at) {
  // A write whose sample has been rendered already sounds from the next
  // one rendered.
  if (listening_) RenderToSample(OplSampleAt(at));
  chip_.Write(reg, value);
}

void OplDevice::RenderTo(Time t) {
  if (listening_) RenderToSample(OplSampleAt(t));
}

void OplDevice::RenderToSample(uint64_t sample) {
  if (sample <= rendered_) return;
  // What no output can pull any more is not rendered: the chip skips that
  // time unheard.
  if (sample - rendered_ > kRingSamples) rendered_ = sample - kRingSamples;
  if (sample > position_ && sample - position_ > kRingSamples) position_ = sample - kRingSamples;
  while (rendered_ < sample) {
    const size_t at = static_cast<size_t>(rendered_ % kRingSamples);
    const size_t n = static_cast<size_t>(std::min<uint64_t>(sample - rendered_, kRingSamples - at));
    int16_t* const samples = ring_.get() + at;
    chip_.Generate(samples, n);
    if (!raw_sum_) {
      for (size_t i = 0; i < n; ++i) samples[i] = OutputStage(samples[i]);
    }
    rendered_ += n;
  }
}

void OplDevice::Pull(int16_t* out, size_t count) {
  // A pull longer than the ring is handed out a ringful at a time.
  for (; count > kRingSamples; out += kRingSamples, count -= kRingSamples) {
    Pull(out, kRingSamples);
  }
  if (!ring_) ring_ = std::make_unique<int16_t[]>(kRingSamples);
  // The chip's samples do not depend on where its rendering is cut, so an
  // output may pull to any sample.
  RenderToSample(position_ + count);
  size_t done = 0;
  while (done < count) {
    const size_t at = static_cast<size_t>(position_ % kRingSamples);
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>({rendered_ - position_, kRingSamples - at, count - done}));
    std::memcpy(out + done, ring_.get() + at, n * sizeof(int16_t));
    position_ += n;
    done += n;
  }
  const int volume = muted_.load() ? 0 : volume_percent_.load();
  if (volume >= 100) return;
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(out[i] * volume / 100);
}

void OplDevice::SetVolumePercent(int percent) {
  volume_percent_.store(std::clamp(percent, 0, 100));
}

int OplDevice::StepVolume(int steps) {
  SetVolumePercent(volume_percent_.load() + steps * kVolumeStepPercent);
  muted_.store(false);
  return volume_percent_.load();
}

}  // namespace pc
