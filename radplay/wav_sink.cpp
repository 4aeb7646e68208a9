#include "radplay/wav_sink.h"

#include "platform/pc/clock.h"

namespace radplay {

uint64_t TickEndSample(uint64_t ticks, uint64_t rate) {
  return pc::SampleOfTick(ticks, rate, 1);
}

uint64_t WavSamplesOfTicks(uint64_t ticks) {
  return pc::OplSampleOfTick(ticks + 1) - pc::OplSampleOfTick(1);
}

bool WavHoldsTicks(uint64_t ticks) {
  return WavSamplesOfTicks(ticks) <= support::WavWriter::kMaxSamples;
}

bool WavSink::Open(const std::string& path, std::string* error,
                   const std::vector<std::string>& inputs) {
  return file_.Open(path, opl2::kNominalRateHz, error, inputs);
}

void WavSink::WriteAt(pc::Time at, uint64_t /*tick*/, uint8_t reg, uint8_t value) {
  chip_.WriteAt(pc::OplSampleAt(at), reg, value);
}

void WavSink::TickEnd(uint64_t tick) {
  const uint64_t end = WavSamplesOfTicks(tick);
  if (end <= written_ || file_.Failed()) return;
  if (written_ == 0) {
    // The chip idles from PlayerInit up to the first tick; the file starts
    // there.
    buffer_.resize(static_cast<size_t>(pc::OplSampleOfTick(1) - chip_.SampleCount()));
    chip_.Generate(buffer_.data(), buffer_.size());
  }
  buffer_.resize(static_cast<size_t>(end - written_));
  chip_.Generate(buffer_.data(), buffer_.size());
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
