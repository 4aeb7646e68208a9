// radplay: plays a RAD version 1.0 module through advert's module player.
//
//   radplay [FILE.rad] [--ticks N] [--log FILE] [--wav FILE] [--vgm FILE]
//
// Without FILE it plays advert's built-in song. Without --ticks it plays one
// pass of the song. Each output option adds a sink (see play.h); to add an
// output, write a Sink and add a row to kOutputs.
//
// Nothing is opened for output until the command line has been parsed and
// the module read and checked. Every output file appears, complete, only
// once all of them are complete: on any failure no file is touched.

#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "advert/assets/assets.h"
#include "platform/host/terminal_session.h"
#include "platform/pc/clock.h"
#include "support/cli.h"
#include "support/output/output_file.h"
#include "support/printable.h"
#include "radplay/log_sink.h"
#include "radplay/play.h"
#include "content/rad/module_check.h"
#include "radplay/speaker.h"
#include "radplay/vgm_sink.h"
#include "radplay/wav_sink.h"

namespace {

// The exit codes.
enum class Exit : int {
  kPlayed = 0,                       // played to the end, or stopped by a key or Ctrl-C
                                     // (SIGTERM and SIGHUP end it by the signal: 128 + its
                                     // number)
  kFile = support::kExitNotWritten,  // a file could not be read or written, or no sound device
  kUsage = support::kExitUsage,      // the command line is wrong
  kNotPlayable = 3,                  // the module is not a playable RAD 1.0 module
};

constexpr const char* kExitCodes =
    "Exit codes: 0 played (or stopped by a key or Ctrl-C), 1 a file could not be\n"
    "read or written (then no output file is changed) or there is no sound\n"
    "device, 2 usage error, 3 the module is not playable; stopped by SIGTERM,\n"
    "SIGHUP or SIGQUIT it ends by the signal (128 + its number).";

using OpenSink = std::unique_ptr<radplay::Sink> (*)(const std::string& path, std::string* error,
                                                    const std::vector<std::string>& inputs);

struct OutputOption {
  const char* flag;
  const char* help;
  OpenSink open;
  bool (*holds)(uint64_t ticks);  // whether the format holds a run; null: any
  const char* format;
};

const OutputOption kOutputs[] = {
    {"--log", "write every OPL2 register write as a line 'T RR VV' ('-': stdout)",
     radplay::OpenLogSink, nullptr, "log"},
    {"--wav", "render the song as 16-bit mono PCM at 49,716 Hz (software OPL2)",
     radplay::OpenWavSink, radplay::WavHoldsTicks, "WAV"},
    {"--vgm", "write the register stream as a VGM 1.51 file (YM3812, 44,100 Hz waits)",
     radplay::OpenVgmSink, radplay::VgmHoldsTicks, "VGM"},
};
constexpr size_t kOutputCount = sizeof kOutputs / sizeof kOutputs[0];

int Fail(Exit code, const std::string& message) {
  support::Report("radplay", message);
  return static_cast<int>(code);
}

// Reads the whole file; one byte more than the largest module is enough to
// tell that it is too large. `file_size` is the file's own size (a larger
// file is reported with it), or rad::kUnknownSize for a pipe or
// device read only that far.
bool ReadModule(const std::string& path, std::vector<uint8_t>* bytes, uint64_t* file_size,
                std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes->resize(rad::kMaxModuleBytes + 1);
  const size_t n = std::fread(bytes->data(), 1, bytes->size(), file);
  const bool ok = !std::ferror(file);
  const int read_errno = errno;
  struct stat info {};
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  std::fclose(file);
  bytes->resize(n);
  *file_size = n <= rad::kMaxModuleBytes ? n
               : regular                 ? static_cast<uint64_t>(info.st_size)
                                         : rad::kUnknownSize;
  if (!ok) *error = "cannot read " + path + ": " + std::strerror(read_errno);
  return ok;
}

// The module to play: the built-in song, or a file checked whole.
struct Module {
  std::vector<uint8_t> file;  // a file's bytes
  const uint8_t* bytes = ModuleImage;
  size_t size = ModuleImageSize;
  std::string name = "the built-in song";
  std::vector<std::string> inputs;  // the file, for the outputs' checks
};

// A file from a user is untrusted: the player reads it only once the check
// has found every offset, number and jump inside its limits. The player
// then reads the bytes in place, exactly as many as the file holds.
// -1, or the exit code.
int LoadModule(const std::string& path, Module* module) {
  if (path.empty()) return -1;
  std::string error;
  uint64_t file_size = 0;
  if (!ReadModule(path, &module->file, &file_size, &error)) return Fail(Exit::kFile, error);
  const std::string problem = rad::CheckModule(module->file.data(), module->file.size(), file_size);
  if (!problem.empty()) {
    return Fail(Exit::kNotPlayable, path + ": not a playable RAD 1.0 module: " + problem);
  }
  module->bytes = module->file.data();
  module->size = module->file.size();
  module->name = path;
  module->inputs.push_back(path);
  return -1;
}

// The outputs named (`paths[i]` where `named[i]`), or the speakers when
// none is. A run too long for an output's format is refused before
// anything is made; one pass is as long as a run without outputs.
// -1, or the exit code.
int OpenOutputs(const Module& module, const radplay::PlayOptions& options, const bool* named,
                const std::string* paths, std::vector<std::unique_ptr<radplay::Sink>>* outputs) {
  uint64_t planned_ticks = options.ticks;
  bool planned = options.limit_ticks;
  for (size_t i = 0; i < kOutputCount; ++i) {
    if (!named[i] || kOutputs[i].holds == nullptr) continue;
    if (!planned) planned_ticks = radplay::Play(module.bytes, options, {}).ticks;
    planned = true;
    if (!kOutputs[i].holds(planned_ticks)) {
      return Fail(Exit::kFile, radplay::RunTooLong(paths[i], planned_ticks, kOutputs[i].format));
    }
  }
  for (size_t i = 0; i < kOutputCount; ++i) {
    if (!named[i]) continue;
    std::string error;
    std::unique_ptr<radplay::Sink> sink = kOutputs[i].open(paths[i], &error, module.inputs);
    if (!sink) return Fail(Exit::kFile, error);
    outputs->push_back(std::move(sink));
  }
  if (outputs->empty()) {
    std::string error;
    std::unique_ptr<radplay::Sink> speakers =
        radplay::OpenSpeakerSink(module.bytes, module.size, module.name, &error);
    if (!speakers) return Fail(Exit::kFile, error);
    outputs->push_back(std::move(speakers));
  }
  return -1;
}

// Every output finished, then, when all are complete, each committed: no
// file is replaced unless every one can be.
bool FinishAll(const std::vector<radplay::Sink*>& sinks) {
  bool ok = true;
  for (radplay::Sink* sink : sinks) {
    std::string error;
    if (!sink->Finish(&error)) {
      Fail(Exit::kFile, error);
      ok = false;
    }
  }
  for (radplay::Sink* sink : sinks) {
    std::string error;
    if (!ok) break;
    if (!sink->Commit(&error)) {
      Fail(Exit::kFile, error);
      ok = false;
    }
  }
  return ok;
}

// Plays the module into the outputs and says how long it played.
int PlayInto(const Module& module, const radplay::PlayOptions& options,
             std::vector<std::unique_ptr<radplay::Sink>>& outputs) {
  std::vector<radplay::Sink*> sinks;
  for (auto& sink : outputs) sinks.push_back(sink.get());
  radplay::PlayResult result;
  try {
    result = radplay::Play(module.bytes, options, sinks);
  } catch (const radplay::SpeakerStopped& stop) {
    for (radplay::Sink* sink : sinks) {
      std::string error;
      sink->Finish(&error);
    }
    sinks.clear();
    outputs.clear();
    // Stopped by SIGTERM or SIGHUP: not a success. The terminal is back;
    // the program ends by the signal, as it would have at once.
    if (stop.signal_number != 0 && stop.signal_number != SIGINT) {
      host::EndBySignal(stop.signal_number);
    }
    support::Report("radplay", module.name + ": stopped");
    return static_cast<int>(Exit::kPlayed);
  }
  if (!result.accepted) {
    return Fail(Exit::kNotPlayable, module.name + ": the player rejected the module");
  }
  if (!FinishAll(sinks)) return static_cast<int>(Exit::kFile);
  char played[64];
  std::snprintf(played, sizeof played, ": %llu ticks (%.1f s)",
                static_cast<unsigned long long>(result.ticks),
                static_cast<double>(result.ticks) / pc::kTicksPerSecond);
  support::Report("radplay", module.name + played);
  return static_cast<int>(Exit::kPlayed);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app(
      "Plays a RAD 1.0 module (default: advert's built-in song) through advert's\n"
      "module player, one tick per PC timer tick (18.2 Hz). Without an output\n"
      "option it plays through the speakers, with a live view on a terminal:\n"
      "space pauses, left/right move one order, +/- change the volume,\n"
      "l toggles looping, q or Esc quits; Ctrl-Z stops it, the terminal given\n"
      "back. A dumb terminal (TERM=dumb) gets one status line.",
      "radplay");
  support::AddVersion(app, "radplay");
  app.footer(kExitCodes);
  std::string path;
  app.add_option("module", path, "the RAD 1.0 module to play")->type_name("FILE.rad");
  radplay::PlayOptions options;
  app.add_option("--ticks", options.ticks, "play N timer ticks (default: one pass of the song)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](const std::string& text) {
            uint64_t n = 0;
            const char* end = text.data() + text.size();
            const std::from_chars_result r = std::from_chars(text.data(), end, n);
            return r.ec == std::errc() && r.ptr == end && !text.empty() && text[0] != '+'
                       ? std::string()
                       : "a whole number of ticks below 2^64, not '" + text + "'";
          },
          "N"));
  app.add_flag("--raw-sum", options.raw_sum,
               "play and write the chip's plain 16-bit sum, not the sound card's output");
  std::string output_paths[kOutputCount];
  for (size_t i = 0; i < kOutputCount; ++i) {
    app.add_option(kOutputs[i].flag, output_paths[i], kOutputs[i].help)->type_name("FILE");
  }
  if (const int exit_code = support::ParseCommandLine(app, argc, argv, "radplay"); exit_code >= 0) {
    return exit_code;
  }
  options.limit_ticks = app.count("--ticks") > 0;
  // Two outputs into one file would lose one of them.
  std::vector<std::pair<std::string, std::string>> named_outputs;
  for (size_t i = 0; i < kOutputCount; ++i) {
    if (app.count(kOutputs[i].flag)) named_outputs.emplace_back(kOutputs[i].flag, output_paths[i]);
  }
  if (const std::string same = support::SameOutputs(named_outputs); !same.empty()) {
    return Fail(Exit::kUsage, same + " (see radplay --help)");
  }

  Module module;
  if (const int exit_code = LoadModule(path, &module); exit_code >= 0) return exit_code;
  bool named[kOutputCount];
  for (size_t i = 0; i < kOutputCount; ++i) named[i] = app.count(kOutputs[i].flag) > 0;
  std::vector<std::unique_ptr<radplay::Sink>> outputs;
  if (const int exit_code = OpenOutputs(module, options, named, output_paths, &outputs);
      exit_code >= 0) {
    return exit_code;
  }
  return PlayInto(module, options, outputs);
}
