// The headless run: the scripted intro (advert/script/script.h) on the
// simulated PC, in virtual time. A retrace hook takes the snapshots at the
// retraces that end the listed loop frames.
#include "advert/host/headless.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "advert/host/aspect.h"
#include "advert/host/command_line.h"
#include "advert/host/out_folder.h"
#include "advert/intro/intro.h"
#include "advert/script/script.h"
#include "platform/pc/colour.h"
#include "platform/sim/sim.h"
#include "platform/video.h"
#include "support/output_file.h"
#include "support/png.h"
#include "support/printable.h"

namespace {

constexpr int kWidth = kScreenWidth;
constexpr int kHeight = kMode13hHeight;
constexpr size_t kEndScreenBytes = 80 * 28 * 2;  // 80 x 28 cells of character and attribute

struct RunState {
  const HeadlessOptions* options = nullptr;
  // One output per listed frame: checked before the run, opened when its
  // frame is reached and closed (no descriptor held) once written;
  // committed at the end, all together, only for the frames reached.
  std::map<long, std::string> snapshot_paths;
  std::map<long, support::OutputFile> snapshots;
  std::map<long, bool> taken;
  std::string problem;  // the first failure; later outputs are not tried
  std::vector<uint8_t> stretched;
};

// 8-bit indexed PNG with the palette as the DAC shows it.
bool WriteSnapshot(RunState& run, support::OutputFile* out) {
  uint8_t palette[768];
  const uint8_t* dac = sim::Pc().dac.Entries();
  for (int i = 0; i < 768; ++i) palette[i] = pc::Dac6To8(dac[i]);
  support::PngView view;
  view.colour = support::PngColour::kIndexed;
  view.palette = palette;
  view.palette_entries = 256;
  const uint8_t* pixels = sim::Pc().video.framebuffer;
  if (run.options->snap_4x3) {
    run.stretched.resize(static_cast<size_t>(aspect::kWidth) * aspect::kHeight);
    aspect::Stretch(pixels, kWidth, kHeight, 1, run.stretched.data(), aspect::kWidth,
                    aspect::kHeight);
    view.width = aspect::kWidth;
    view.height = aspect::kHeight;
    view.pixels = run.stretched.data();
  } else {
    view.width = kWidth;
    view.height = kHeight;
    view.pixels = pixels;
  }
  view.stride = view.width;
  return support::WritePng(out, view, &run.problem);
}

void OnRetrace(uint64_t retrace, void* context) {
  RunState& run = *static_cast<RunState*>(context);
  const long frame = script::AtRetrace(retrace);
  if (frame == 0) return;
  auto snapshot = run.snapshot_paths.find(frame);
  if (snapshot != run.snapshot_paths.end() && run.problem.empty()) {
    support::OutputFile& out = run.snapshots[frame];
    run.taken[frame] = out.Open(snapshot->second, &run.problem) && WriteSnapshot(run, &out) &&
                       out.Close(&run.problem);
    // A file that cannot be written ends the run at once, as a power-off
    // would: the run has failed.
    if (!run.taken[frame]) throw sim::ProgramEnded{1, false};
  }
}

int Fail(const std::string& message) {
  support::Report("advert", message);
  return static_cast<int>(Exit::kNotWritten);
}

}  // namespace

int RunHeadless(const HeadlessOptions& options) {
  RunState run;
  run.options = &options;

  std::vector<std::pair<std::string, std::string>> named;
  for (long frame : options.snaps) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05ld.png", frame);
    run.snapshot_paths[frame] = options.out_dir + name;
    named.emplace_back("--snap " + std::to_string(frame), run.snapshot_paths[frame]);
  }
  if (!options.end_screen.empty()) named.emplace_back("--end-screen", options.end_screen);
  // Every output is checked before the run, so that a folder that is not
  // there or a name that cannot be written stops it at once; two outputs
  // into one file (a usage error) would lose one of them.
  OutFolder folder;
  std::string error;
  if (!options.snaps.empty() && !folder.Make(options.out_dir, &error)) return Fail(error);
  if (const std::string same = support::SameOutputs(named); !same.empty()) {
    std::fprintf(stderr, "advert: %s (see advert --help)\n", same.c_str());
    return static_cast<int>(Exit::kUsage);
  }
  for (const auto& [frame, path] : run.snapshot_paths) {
    if (!support::CheckOutput(path, &error, options.inputs)) return Fail(error);
  }
  support::OutputFile end_screen;
  if (!options.end_screen.empty() && !end_screen.Open(options.end_screen, &error, options.inputs)) {
    return Fail(error);
  }

  sim::Reset();
  IntroResetState();
  script::Start({options.key_frame, options.frames}, &sim::Pc());
  sim::SetRetraceHook(OnRetrace, &run);
  sim::Run(script::RunIntro);
  sim::SetRetraceHook(nullptr, nullptr);

  if (!run.problem.empty()) return Fail(run.problem);
  if (end_screen.IsOpen() && !end_screen.Write(sim::Pc().video.text, kEndScreenBytes)) {
    return Fail(end_screen.Problem());
  }
  if (end_screen.IsOpen() && !WrittenOut(&end_screen, &error)) return Fail(error);
  // Every output is complete: now the files are replaced.
  for (auto& [frame, out] : run.snapshots) {
    if (run.taken[frame] && !out.Commit(&error)) return Fail(error);
  }
  if (end_screen.IsOpen() && !end_screen.Commit(&error)) return Fail(error);
  folder.Keep();

  Exit result = script::LimitReached() ? Exit::kDone : Exit::kKey;
  if (script::LimitReached()) {
    std::fprintf(stderr, "advert: %ld loop frames, ended by the frame limit\n",
                 script::FramesDone());
  } else {
    std::fprintf(stderr, "advert: %ld loop frames, ended by a key (exit code %d)\n",
                 script::FramesDone(), static_cast<int>(Exit::kKey));
  }
  for (long frame : options.snaps) {
    if (!run.taken[frame]) {
      std::fprintf(stderr, "advert: loop frame %ld was never reached, no snapshot (exit code %d)\n",
                   frame, static_cast<int>(Exit::kSnapMissed));
      result = Exit::kSnapMissed;
    }
  }
  return static_cast<int>(result);
}
