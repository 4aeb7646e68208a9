// --log FILE: every register write as one line "T RR VV" (T decimal, RR and
// VV two upper-case hex digits).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/output/output_file.h"
#include "radplay/play.h"

namespace radplay {

class LogSink : public Sink {
 public:
  // Writes to `out`, or to standard output when it is null.
  explicit LogSink(std::unique_ptr<support::OutputFile> out) : out_(std::move(out)) {}
  void Write(uint64_t tick, uint8_t reg, uint8_t value) override;
  bool Finish(std::string* error) override;
  bool Commit(std::string* error) override;

 private:
  std::unique_ptr<support::OutputFile> out_;
};

// `path` "-" is standard output. `inputs` are files the log must not
// replace.
std::unique_ptr<Sink> OpenLogSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs = {});

}  // namespace radplay
