#include "platform/pc/opl_device.h"

#include <algorithm>
#include <cstring>

namespace pc {

void OplDevice::Listen(bool on) {
  if (on && !ring_) ring_ = std::make_unique<int16_t[]>(kRingSamples);
  // Nothing waits for an output any more.
  if (!on) rendered_ = position_ = std::max(rendered_, position_);
  listening_ = on;
}

namespace {

// The chip steps its tremolo and vibrato every 64 of its samples and
// decides at the start of each run which channels sound
// (platform/opl2/opl2.cpp). Its own rendering is therefore cut only where
// every output cuts it alike: at a write's sample and at the end of such a
// block, never where one output happens to pull.
constexpr uint64_t kChipBlock = 64;

}  // namespace

void OplDevice::Write(uint8_t reg, uint8_t value, Time at) {
  // A write whose sample has been rendered already sounds from the next
  // one rendered.
  if (listening_) RenderToSample(OplSampleAt(at));
  chip_.Write(reg, value);
}

void OplDevice::RenderTo(Time t) {
  if (listening_) RenderToSample(BlockStart(OplSampleAt(t)));
}

uint64_t OplDevice::BlockStart(uint64_t sample) const {
  if (sample <= rendered_) return rendered_;
  // The chip's blocks count from its own first sample.
  const uint64_t chip_sample = chip_.SampleCount() + (sample - rendered_);
  const uint64_t start = sample - chip_sample % kChipBlock;
  return start > rendered_ ? start : rendered_;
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
    chip_.Generate(ring_.get() + at, n);
    rendered_ += n;
  }
}

void OplDevice::Pull(int16_t* out, size_t count) {
  if (!ring_) ring_ = std::make_unique<int16_t[]>(kRingSamples);
  const uint64_t end = position_ + count;
  RenderToSample(BlockStart(end));
  size_t done = 0;
  while (position_ < rendered_ && done < count) {
    const size_t at = static_cast<size_t>(position_ % kRingSamples);
    const size_t n = static_cast<size_t>(
        std::min<uint64_t>({rendered_ - position_, kRingSamples - at, count - done}));
    std::memcpy(out + done, ring_.get() + at, n * sizeof(int16_t));
    position_ += n;
    done += n;
  }
  if (done < count) {
    // The rest of a block, rendered by a copy of the chip: the chip itself
    // renders the block once its end or the next write is known, to the
    // same samples.
    opl2::Chip ahead = chip_;
    int16_t block[kChipBlock];
    const size_t skip = static_cast<size_t>(position_ - rendered_);
    ahead.Generate(block, skip + (count - done));
    std::memcpy(out + done, block + skip, (count - done) * sizeof(int16_t));
    position_ = end;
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
