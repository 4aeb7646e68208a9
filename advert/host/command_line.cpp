#include "advert/host/command_line.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/runtime.h"
#include "support/cli.h"

namespace {

constexpr const char* kDescription =
    "The TRB advert for Smoke Signal BBS: a 320x200 VGA intro with its OPL2\n"
    "music. By default it runs in a window with sound; --headless runs it on a\n"
    "simulated PC without a display, --record DIR captures it to files.";

constexpr const char* kFooter =
    "Output files appear, complete, only at the end of a run; on a failure no\n"
    "file is changed and nothing is left behind.\n"
    "\n"
    "Exit codes: 69 a key ended the intro (as in DOS), 0 the frame limit ended\n"
    "a headless run or a capture was written, 1 an output could not be written\n"
    "(or no window could be opened), 2 usage error, 3 a snapshot frame was never\n"
    "reached.";

// A whole number of 1 or more.
CLI::Validator Count() {
  return CLI::Validator(
      [](const std::string& text) {
        long n = 0;
        const char* end = text.data() + text.size();
        const std::from_chars_result r = std::from_chars(text.data(), end, n);
        return r.ec == std::errc() && r.ptr == end && n >= 1
                   ? std::string()
                   : "a whole number of 1 or more, not '" + text + "'";
      },
      "N");
}

constexpr double kMaxSeconds = 24 * 3600;

// A number of seconds above 0 and at most a day, with a millisecond step.
CLI::Validator Seconds() {
  return CLI::Validator(
      [](const std::string& text) {
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        return !text.empty() && *end == '\0' && std::isfinite(v) && v > 0 && v <= kMaxSeconds
                   ? std::string()
                   : "a number of seconds above 0 and up to 86400, not '" + text + "'";
      },
      "S");
}

pc::Time ToTime(double seconds) {
  return static_cast<pc::Time>(seconds * 1000) * (pc::kUnitsPerSecond / 1000);
}

// Options as "--scale N", without CLI11's lists of the options each needs
// or excludes: the groups say that.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
};

int Usage(const std::string& name, const std::string& message) {
  support::UsageError(name, message);
  return static_cast<int>(Exit::kUsage);
}

// The window's options (the default runtime).
std::vector<CLI::Option*> AddWindowOptions(CLI::App& app, WindowOptions& window) {
  return {
      app.add_flag("--fullscreen", window.fullscreen, "start in full screen"),
      app.add_option("--scale", window.scale,
                     "open the window at N x 320x240, N 1 to " +
                         std::to_string(sdl::kMaxWindowScale) +
                         ", pixel-sharp\n(default: as large as fits the screen)")
          ->option_text("N")
          ->check(CLI::Range(1, sdl::kMaxWindowScale)),
      app.add_option("--volume", window.volume_percent,
                     "the music's volume in percent, 0 to 100 (100)")
          ->option_text("P")
          ->check(CLI::Range(0, 100)),
      app.add_flag("--mute", window.muted, "no sound: open no sound device"),
  };
}

// The options of a run on the simulated PC; the first is --headless.
std::vector<CLI::Option*> AddHeadlessOptions(CLI::App& app, HeadlessOptions& headless,
                                             bool* run_headless, std::vector<long>* snaps) {
  CLI::Option* headless_flag =
      app.add_flag("--headless", *run_headless,
                   "run on the simulated PC in virtual time, without a\n"
                   "display, as fast as it goes; needs --frames or --key-frame");
  const std::vector<CLI::Option*> headless_options = {
      headless_flag,
      app.add_option("--frames", headless.frames,
                     "end the loop after N loop frames, through the fade and\n"
                     "the end screen (exit 0)")
          ->option_text("N")
          ->check(Count()),
      app.add_option("--key-frame", headless.key_frame,
                     "press a key when loop frame K begins (exit 69)")
          ->option_text("K")
          ->check(Count()),
      app.add_option("--snap", *snaps,
                     "save these loop frames (like 1,14,125) as\n"
                     "DIR/frame-NNNNN.png, 320x200, 8-bit indexed")
          ->option_text("LIST")
          ->delimiter(',')
          ->check(Count()),
      app.add_option("--out", headless.out_dir, "the folder for --snap (made if missing)")
          ->option_text("DIR"),
      app.add_flag("--snap-4x3", headless.snap_4x3,
                   "save the snapshots stretched to 4:3, 640x480,\npixel-sharp"),
      app.add_option("--end-screen", headless.end_screen,
                     "save the final 80x28 text screen: 4,480 bytes of\n"
                     "character and attribute")
          ->option_text("FILE"),
  };
  CLI::Option* snap_option = app.get_option("--snap");
  CLI::Option* out_option = app.get_option("--out");
  snap_option->needs(out_option);
  out_option->needs(snap_option);
  app.get_option("--snap-4x3")->needs(snap_option);
  return headless_options;
}

// The options of a recording; the first is --record.
std::vector<CLI::Option*> AddRecordOptions(CLI::App& app, RecordOptions& record, double* seconds,
                                           double* key_at) {
  CLI::Option* record_option =
      app.add_option("--record", record.dir,
                     "capture the display to DIR/advert.gif, the music to\n"
                     "DIR/advert.wav (16-bit mono, 49,716 Hz) and the end\n"
                     "screen to DIR/endscreen.png (the folder is made if\n"
                     "missing), in virtual time")
          ->option_text("DIR");
  return {
      record_option,
      app.add_option("--seconds", *seconds,
                     "capture the first S seconds (20; at least one frame,\n"
                     "1/70.086 s; at most 43195, the longest WAV file)")
          ->option_text("S")
          ->check(Seconds()),
      app.add_option("--key-at", *key_at,
                     "press a key at S2 seconds (default: S); the run goes on\n"
                     "to the end screen")
          ->option_text("S2")
          ->check(Seconds()),
      app.add_option("--every", record.every, "keep every Nth frame in the GIF, N 1 to 100 (1)")
          ->option_text("N")
          ->check(CLI::Range(1, 100)),
      app.add_flag("--raw-size", record.raw_size,
                   "write the GIF at 320x200 and the end screen at\n"
                   "640x392, not stretched to 4:3, 640x480"),
  };
}

}  // namespace

int ParseCommandLine(int argc, char** argv, CommandLine* line, const char* window_keys,
                     const char* name) {
  CLI::App app(kDescription, name);
  support::AddVersion(app, name);
  app.footer(std::string(window_keys) + (*window_keys ? "\n\n" : "") + kFooter);
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(22);
  app.formatter(formatter);

  const char* window_group = "The window (the default)";
  const std::vector<CLI::Option*> window_options = AddWindowOptions(app, line->window);
  HeadlessOptions& headless = line->headless;
  bool run_headless = false;
  std::vector<long> snaps;
  const std::vector<CLI::Option*> headless_options =
      AddHeadlessOptions(app, headless, &run_headless, &snaps);
  CLI::Option* headless_flag = headless_options.front();
  RecordOptions& record = line->record;
  double seconds = 20, key_at = 0;
  const std::vector<CLI::Option*> record_options = AddRecordOptions(app, record, &seconds, &key_at);
  CLI::Option* record_option = record_options.front();

  CLI::Option* ansi_option =
      app.add_option("--ansi", line->ansi,
                     "write the end screen as an 80x25 CP437 ANSI file with a\n"
                     "SAUCE record, for a bulletin board, and exit (0)")
          ->option_text("FILE")
          ->group("The end screen for a board");
  for (CLI::Option* option : window_options) {
    option->group(window_group)->excludes(headless_flag)->excludes(record_option);
    option->excludes(ansi_option);
  }
  headless_flag->excludes(ansi_option);
  record_option->excludes(ansi_option);
  for (CLI::Option* option : headless_options) {
    option->group("advert --headless");
    if (option != headless_flag) option->needs(headless_flag);
  }
  headless_flag->excludes(record_option);
  for (CLI::Option* option : record_options) {
    option->group("advert --record DIR");
    if (option != record_option) option->needs(record_option);
  }

  if (const int exit_code = support::ParseCommandLine(app, argc, argv, name); exit_code >= 0) {
    return exit_code;
  }

  if (app.count("--ansi")) {
    line->runtime = Runtime::kAnsi;
  } else if (run_headless) {
    if (headless.frames < 0 && headless.key_frame < 0) {
      return Usage(name, "--headless needs --frames N or --key-frame K, or it would never end");
    }
    headless.snaps.insert(snaps.begin(), snaps.end());
    line->runtime = Runtime::kHeadless;
  } else if (app.count("--record")) {
    if (record.dir.empty()) return Usage(name, "--record needs a folder");
    record.seconds = ToTime(seconds);
    // The first frame is shown at the end of the first retrace period.
    if (record.seconds < pc::kFramePeriod) {
      return Usage(name, "--seconds: " + app.get_option("--seconds")->results().front() +
                             " s is shorter than one frame (1/70.086 s)");
    }
    record.have_key_at = app.count("--key-at") > 0;
    record.key_at = ToTime(key_at);
    line->runtime = Runtime::kRecord;
  }
  return -1;
}
