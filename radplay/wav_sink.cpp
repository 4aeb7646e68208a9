/*
 * Turns the simulated chip's output into a WAV file. Started ties the sink to the machine's chip
 * and must come first, since TickEnd does nothing without it. Each TickEnd then appends the
 * samples up to the next tick's sample, and Finish and Commit report a failed write and put the
 * file in place.
 */
#include "radplay/wav_sink.h"

#include <mutex>

#include "platform/pc/clock.h"

namespace radplay {

uint64_t TickEndSample(uint64_t ticks, uint64_t rate) {
  return pc::SampleOfTick(ticks, rate, 1);
}

uint64_t WavSamplesOfTicks(uint64_t ticks) {
  // Subtracting tick 1's sample starts the count where the file starts, so WavSamplesOfTicks(0) is
  // 0.
  return pc::OplSampleOfTick(ticks + 1) - pc::OplSampleOfTick(1);
}

bool WavHoldsTicks(uint64_t ticks) {
  return WavSamplesOfTicks(ticks) <= support::WavWriter::kMaxSamples;
}

bool WavSink::Open(const std::string& path, std::string* error,
                   const std::vector<std::string>& inputs) {
  return file_.Open(path, pc::kOplRateHzRounded, error, inputs);
}

void WavSink::Started(pc::Machine& pc) {
  pc_ = &pc;
  // Pull holds the same mutex, so the chip device is only touched under it.
  std::lock_guard<std::mutex> lock(pc.opl_mutex);
  pc.opl_device.Listen(true);
}

void WavSink::Pull(uint64_t count) {
  buffer_.resize(static_cast<size_t>(count));
  std::lock_guard<std::mutex> lock(pc_->opl_mutex);
  pc_->opl_device.Pull(buffer_.data(), buffer_.size());
}

void WavSink::TickEnd(uint64_t tick) {
  const uint64_t end = WavSamplesOfTicks(tick);
  // A repeated or earlier tick adds nothing, because its end is already written.
  if (end <= written_ || file_.Failed() || !pc_) return;
  // The chip idles from PlayerInit up to the first tick; the file starts
  // there.
  if (written_ == 0) Pull(pc::OplSampleOfTick(1));
  // The idle samples pulled just before are dropped, because this Pull overwrites buffer_.
  Pull(end - written_);
  file_.Write(buffer_.data(), buffer_.size());
  written_ = end;
}

bool WavSink::Finish(std::string* error) {
  // The final silencing writes end the piece; nothing sounds after them.
  *error = file_.Problem();
  return error->empty();
}

bool WavSink::Commit(std::string* error) {
  return file_.Commit(error);
}

std::unique_ptr<Sink> OpenWavSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs) {
  auto sink = std::make_unique<WavSink>();
  if (!sink->Open(path, error, inputs)) return nullptr;
  return sink;
}

}  // namespace radplay
