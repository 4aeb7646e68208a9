/*
 * Writes each register write as one text line, either to an OutputFile or straight to standard
 * output. Finish surfaces any write failure before Commit runs, so a failed log is never
 * committed; for standard output, Finish flushes and Commit has nothing to do.
 */
#include "radplay/log_sink.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace radplay {

void LogSink::Write(uint64_t tick, uint8_t reg, uint8_t value) {
  char line[40];
  // The longest line, a 20-digit tick plus two hex pairs, spaces and a newline, is 27 characters,
  // so 40 never truncates.
  const int n = std::snprintf(line, sizeof line, "%" PRIu64 " %02X %02X\n", tick, reg, value);
  if (out_) {
    out_->Write(line, static_cast<size_t>(n));
  } else {
    std::fwrite(line, 1, static_cast<size_t>(n), stdout);
  }
}

bool LogSink::Finish(std::string* error) {
  if (!out_) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      *error = std::string("cannot write standard output: ") + std::strerror(errno);
      return false;
    }
    return true;
  }
  // A write that failed is reported now, before any output is committed.
  *error = out_->Problem();
  return error->empty();
}

bool LogSink::Commit(std::string* error) {
  return !out_ || out_->Commit(error);
}

std::unique_ptr<Sink> OpenLogSink(const std::string& path, std::string* error,
                                  const std::vector<std::string>& inputs) {
  // "-" returns before any file is opened, so the inputs are never checked against it.
  if (path == "-") return std::make_unique<LogSink>(nullptr);
  auto out = std::make_unique<support::OutputFile>();
  if (!out->Open(path, error, inputs)) return nullptr;
  return std::make_unique<LogSink>(std::move(out));
}

}  // namespace radplay
