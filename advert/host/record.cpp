#include "advert/host/record.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "advert/host/aspect.h"
#include "advert/host/command_line.h"
#include "advert/host/end_screen.h"
#include "advert/intro/intro.h"
#include "platform/pc/clock.h"
#include "platform/pc/colour.h"
#include "platform/pc/keys.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "support/gif.h"
#include "support/output/output_file.h"
#include "support/output/output_folder.h"
#include "support/wav.h"
#include "support/printable.h"

namespace {

constexpr int kWidth = kMode13hWidth;
constexpr int kHeight = kMode13hHeight;

// Virtual time in centiseconds, rounded down; a frame's GIF delay is the
// difference of its end and start in these, so the delays add up to the
// true running time and the average rate is the VGA's 70.086 Hz.
uint64_t Centiseconds(sim::Time t) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * 100 / sim::kUnitsPerSecond);
}

// The DAC's 6-bit entries as a GIF's 8-bit colour table.
void Palette8(const uint8_t* dac, uint8_t* palette) {
  for (int i = 0; i < 768; ++i) palette[i] = pc::Dac6To8(dac[i]);
}

struct Capture {
  sim::Time end = 0;  // the capture covers [0, end)
  int every = 1;
  bool stretch = true;
  support::WavWriter wav;
  uint64_t samples = 0;  // rendered and written
  support::GifWriter gif;
  std::vector<uint8_t> stretched;  // a frame at 640 x 480
  // The frame waiting for its delay: shown from retrace `pending_time` on.
  bool have_pending = false;
  uint64_t pending_retrace = 0;
  sim::Time pending_time = 0;
  uint8_t pending[kWidth * kHeight];
  uint8_t pending_dac[768];
  bool progress = false;
  uint64_t last_progress_cs = 0;
  bool finished = false;

  // Pulls the machine's music up to `t` and writes it out, a block at a
  // time.
  void RenderTo(sim::Time t) {
    const uint64_t target = pc::OplSampleAt(t < end ? t : end);
    int16_t block[4096];
    pc::Machine& pc = sim::Pc();
    std::lock_guard<std::mutex> lock(pc.opl_mutex);
    while (samples < target) {
      const uint64_t n = target - samples < std::size(block) ? target - samples : std::size(block);
      pc.opl_device.Pull(block, static_cast<size_t>(n));
      wav.Write(block, static_cast<size_t>(n));
      samples += n;
    }
  }

  void Flush(sim::Time until) {
    if (!have_pending) return;
    const int delay = static_cast<int>(Centiseconds(until) - Centiseconds(pending_time));
    const uint8_t* pixels = pending;
    if (stretch) {
      stretched.resize(static_cast<size_t>(aspect::kWidth) * aspect::kHeight);
      aspect::Stretch(pending, kWidth, kHeight, 1, stretched.data(), aspect::kWidth,
                      aspect::kHeight);
      pixels = stretched.data();
    }
    uint8_t palette[768];
    Palette8(pending_dac, palette);
    gif.Put(pixels, palette, delay);
    have_pending = false;
  }

  void ShowProgress(sim::Time now, bool final) {
    if (!progress) return;
    uint64_t cs = Centiseconds(now < end ? now : end);
    if (!final && cs < last_progress_cs + 50) return;
    last_progress_cs = cs;
    std::fprintf(stderr, "\rrecording: %llu.%01llu s of %llu.%01llu s, %llu frames ",
                 static_cast<unsigned long long>(cs / 100),
                 static_cast<unsigned long long>(cs / 10 % 10),
                 static_cast<unsigned long long>(Centiseconds(end) / 100),
                 static_cast<unsigned long long>(Centiseconds(end) / 10 % 10),
                 static_cast<unsigned long long>(gif.Frames() + (have_pending ? 1 : 0)));
    if (final) std::fprintf(stderr, "\n");
  }

  // The capture ends at `t` (the time limit or the program's end).
  void Finish(sim::Time t) {
    if (finished) return;
    finished = true;
    if (t > end) t = end;
    RenderTo(t);
    {
      // The rest of the run is not heard.
      std::lock_guard<std::mutex> lock(sim::Pc().opl_mutex);
      sim::Pc().opl_device.Listen(false);
    }
    Flush(t);
    ShowProgress(t, true);
  }
};

void OnRetrace(uint64_t retrace, void* context) {
  Capture& c = *static_cast<Capture*>(context);
  if (c.finished) return;
  // A file that cannot be written ends the run at once, as a power-off
  // would: there is nothing left to capture into.
  if (c.gif.Failed() || c.wav.Failed()) throw sim::ProgramEnded{1, false};
  sim::Time t = sim::RetraceStartTime(retrace);
  if (t >= c.end) {
    c.Finish(c.end);
    return;
  }
  c.RenderTo(t);
  c.ShowProgress(t, false);
  if ((retrace - 1) % c.every != 0) return;
  c.Flush(t);
  std::memcpy(c.pending, sim::Pc().video.framebuffer, sizeof c.pending);
  std::memcpy(c.pending_dac, sim::Pc().dac.Entries(), 768);
  c.pending_retrace = retrace;
  c.pending_time = t;
  c.have_pending = true;
}

int Fail(const std::string& message) {
  support::Report("advert", message);
  return static_cast<int>(Exit::kNotWritten);
}

// The three files refused before anything is made: a WAV longer than its
// sizes hold, two names of one file, an output that is an input. -1, or
// the exit code.
int CheckOutputs(const RecordOptions& options, const std::string& gif_path,
                 const std::string& wav_path, const std::string& png_path) {
  // A WAV file's sizes are 32-bit: a capture past 4 GiB is refused before
  // anything is made.
  if (pc::OplSampleAt(options.seconds) > support::WavWriter::kMaxSamples) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f",
                  static_cast<double>(options.seconds) / pc::kUnitsPerSecond);
    return Fail("cannot write " + wav_path + ": " + seconds +
                " s of music are longer than a WAV file holds (" +
                std::to_string(support::WavWriter::kMaxSamples / pc::kOplRateHzRounded) + " s)");
  }

  // Links in the folder could make two of the files one.
  const std::string same = support::SameOutputs(
      {{"advert.gif", gif_path}, {"advert.wav", wav_path}, {"endscreen.png", png_path}});
  if (!same.empty()) {
    std::fprintf(stderr, "advert: %s (see advert --help)\n", same.c_str());
    return static_cast<int>(Exit::kUsage);
  }

  for (const std::string* path : {&gif_path, &wav_path, &png_path}) {
    for (const std::string& input : options.inputs) {
      if (support::SameFile(*path, input))
        return Fail("cannot write " + *path + ": it is an input file");
    }
  }
  return -1;
}

}  // namespace

int RunRecord(const RecordOptions& options) {
  const std::string gif_path = options.dir + "/advert.gif", wav_path = options.dir + "/advert.wav",
                    png_path = options.dir + "/endscreen.png";
  if (const int exit_code = CheckOutputs(options, gif_path, wav_path, png_path); exit_code >= 0) {
    return exit_code;
  }

  // Removed again on a failure, after the outputs below are dropped.
  support::RunFolder folder;
  auto capture = std::make_unique<Capture>();
  capture->end = options.seconds;
  capture->every = options.every;
  capture->stretch = !options.raw_size;
  capture->progress = isatty(STDERR_FILENO);

  sim::Reset();
  IntroResetState();
  // The WAV is the machine's chip as heard from power-on; each register
  // write lands in it at its bus time.
  sim::Pc().opl_device.Listen(true);

  // Every output is started before the run, so that a folder that cannot
  // be written stops it at once.
  support::OutputFile end_screen;
  std::string error;
  uint8_t palette[768];
  Palette8(sim::Pc().dac.Entries(), palette);
  if (!folder.Make(options.dir, &error) ||
      !capture->gif.Open(gif_path, options.raw_size ? kWidth : aspect::kWidth,
                         options.raw_size ? kHeight : aspect::kHeight, palette, &error) ||
      !capture->wav.Open(wav_path, pc::kOplRateHzRounded, &error) ||
      !end_screen.Open(png_path, &error)) {
    return Fail(error);
  }

  sim::SetRetraceHook(OnRetrace, capture.get());
  sim::ScheduleKeyAt(options.have_key_at ? options.key_at : options.seconds, pc::kSpaceKey);
  sim::Run(IntroDriver);
  capture->Finish(sim::Pc().now);
  sim::SetRetraceHook(nullptr, nullptr);

  // Every file complete before any is put in place.
  if (!capture->gif.Finish(&error)) return Fail(error);
  if (capture->wav.Failed()) return Fail(capture->wav.Problem());
  if (!WriteEndScreen(&end_screen, sim::Pc().video, sim::Pc().dac.Entries(), !options.raw_size,
                      &error)) {
    return Fail(error);
  }
  if (!support::WrittenOut(capture->gif.Output(), &error) ||
      !support::WrittenOut(&end_screen, &error)) {
    return Fail(error);
  }
  // The WAV's header is written last, at its commit: it goes first.
  if (!capture->wav.Commit(&error) || !capture->gif.Commit(&error) || !end_screen.Commit(&error)) {
    return Fail(error);
  }
  folder.Keep();
  char figures[96];
  std::snprintf(figures, sizeof figures, "%llu frames in ",
                static_cast<unsigned long long>(capture->gif.Frames()));
  std::string done = figures + gif_path;
  std::snprintf(figures, sizeof figures, ", %.3f s of music in ",
                static_cast<double>(capture->samples) / pc::kOplRateHz);
  support::Report("advert", done + figures + wav_path + ", end screen in " + png_path);
  return static_cast<int>(Exit::kDone);
}
