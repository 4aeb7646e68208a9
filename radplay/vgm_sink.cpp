#include "radplay/vgm_sink.h"

#include <cstring>

#include "advert/player/player.h"
#include "radplay/wav_sink.h"

namespace radplay {
namespace {

constexpr uint32_t kHeaderBytes = 0x80;  // the 1.51 header

void Put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

bool VgmHoldsTicks(uint64_t ticks) {
  return TickEndSample(ticks, VgmSink::kSampleRate) <= 0xFFFFFFFFull;
}

bool VgmSink::Open(const std::string& path, std::string* error,
                   const std::vector<std::string>& inputs) {
  if (!file_.Open(path, error, inputs)) return false;
  // The header is written at the end, when its sizes and loop are known:
  // over a blank one, or, into a pipe or a terminal that cannot go back,
  // before the commands kept until then.
  in_memory_ = !file_.Seekable();
  const uint8_t blank[kHeaderBytes] = {};
  if (!in_memory_) file_.Write(blank, sizeof blank);
  return true;
}

void VgmSink::Put(std::initializer_list<uint8_t> bytes) {
  if (in_memory_) {
    held_.insert(held_.end(), bytes);
  } else {
    file_.Write(bytes.begin(), bytes.size());
  }
  data_bytes_ += bytes.size();
}

void VgmSink::WriteAt(pc::Time at, uint64_t tick, uint8_t reg, uint8_t value) {
  if (tick == 0 && last_tick_ > 0) {
    closing_.insert(closing_.end(), {0x5A, reg, value});
    return;
  }
  if (tick == 1 && last_tick_ == 0 && line_starts_.empty()) {
    // PlayerInit leaves the song at order position 0, line 0, with the
    // first tick a line tick.
    line_starts_[{0, 0}] = Mark{data_bytes_, samples_};
  }
  // Tick 1 starts the file; PlayerInit's writes come before it, at 0.
  const uint64_t sample =
      at > pc::kTickPeriod ? pc::MulDiv(at - pc::kTickPeriod, kSampleRate, pc::kUnitsPerSecond) : 0;
  if (sample > samples_) Wait(sample - samples_);
  Put({0x5A, reg, value});
}

void VgmSink::TickEnd(uint64_t tick) {
  if (tick == 1 && line_starts_.empty()) line_starts_[{0, 0}] = Mark{data_bytes_, samples_};
  last_tick_ = tick;
  const uint64_t end = TickEndSample(tick, kSampleRate);
  if (end > samples_) Wait(end - samples_);
  if (PlayerState.ModuleBase != nullptr && PlayerState.SpeedCounter == 0) {
    // The next tick is a line tick: remember where the first one of each
    // line starts.
    line_starts_.insert(
        {{PlayerState.OrderPosition, PlayerState.CurrentLine}, Mark{data_bytes_, samples_}});
  }
}

void VgmSink::Wait(uint64_t samples) {
  samples_ += samples;
  while (samples > 0) {
    if (samples <= 16) {
      Put({static_cast<uint8_t>(0x70 + samples - 1)});
      break;
    }
    const uint32_t n = samples > 0xFFFF ? 0xFFFF : static_cast<uint32_t>(samples);
    Put({0x61, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)});
    samples -= n;
  }
}

std::vector<uint8_t> VgmSink::Header(uint64_t file_bytes) const {
  std::vector<uint8_t> out(kHeaderBytes, 0);
  std::memcpy(out.data(), "Vgm ", 4);
  Put32At(out, 0x04, static_cast<uint32_t>(file_bytes - 4));
  Put32At(out, 0x08, 0x151);
  Put32At(out, 0x18, static_cast<uint32_t>(samples_));
  if (loops_) {
    Put32At(out, 0x1C, static_cast<uint32_t>(kHeaderBytes + loop_.offset - 0x1C));
    Put32At(out, 0x20, static_cast<uint32_t>(samples_ - loop_.samples));
  }
  Put32At(out, 0x34, kHeaderBytes - 0x34);
  Put32At(out, 0x50, kYm3812Clock);
  return out;
}

bool VgmSink::Finish(std::string* error) {
  if (PlayerState.ModuleBase != nullptr && PlayerState.SpeedCounter == 0 && last_tick_ > 0) {
    auto it = line_starts_.find({PlayerState.OrderPosition, PlayerState.CurrentLine});
    // The entry for the line due now was made at the last tick's end unless
    // the line was played before.
    if (it != line_starts_.end() && it->second.samples < samples_) {
      loops_ = true;
      loop_ = it->second;
    }
  }
  if (samples_ > 0xFFFFFFFFull || data_bytes_ + closing_.size() > 0xFFFFFF00ull) {
    *error = "cannot write " + file_.path() +
             ": the run is too long for a VGM file's 32-bit sample count and offsets";
    return false;
  }
  // The silencing unless the song loops, the end command, then the header.
  const uint64_t file_bytes = kHeaderBytes + data_bytes_ + (loops_ ? 0 : closing_.size()) + 1;
  const std::vector<uint8_t> header = Header(file_bytes);
  if (in_memory_) {
    file_.Write(header.data(), header.size());
    file_.Write(held_.data(), held_.size());
  }
  if (!loops_) file_.Write(closing_.data(), closing_.size());
  const uint8_t end_command = 0x66;
  file_.Write(&end_command, 1);
  if (!in_memory_ && file_.Seek(0)) file_.Write(header.data(), header.size());
  *error = file_.Problem();
  return error->empty();
}

bool VgmSink::Commit(std::string* error) {
  return file_.Commit(error);
}

std::unique_ptr<Sink> OpenVgmSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs) {
  auto sink = std::make_unique<VgmSink>();
  if (!sink->Open(path, error, inputs)) return nullptr;
  return sink;
}

}  // namespace radplay
