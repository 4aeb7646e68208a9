#include "advert/host/record.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "advert/host/aspect.h"
#include "advert/host/command_line.h"
#include "advert/host/out_folder.h"
#include "advert/intro/intro.h"
#include "platform/opl2/bus_clock.h"
#include "platform/pc/clock.h"
#include "platform/pc/colour.h"
#include "platform/pc/text_render.h"
#include "platform/sim/sim.h"
#include "support/output_file.h"
#include "support/png.h"
#include "support/wav.h"
#include "support/printable.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Virtual time in centiseconds, rounded down; a frame's GIF delay is the
// difference of its end and start in these, so the delays add up to the
// true running time and the average rate is the VGA's 70.086 Hz.
uint64_t Centiseconds(sim::Time t) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(t) * 100 / sim::kUnitsPerSecond);
}

// An animated GIF of the mode 13h screen, written through an OutputFile as
// the run goes, at 320 x 200 or stretched to 640 x 480 (aspect.h). A frame
// whose palette is that of the frame before holds only the rectangle that
// changed; a palette change (the fade) rewrites the whole picture with its
// own colour table.
class GifWriter {
 public:
  ~GifWriter() { Close(); }

  bool Open(const std::string& path, bool stretch, const uint8_t* dac, std::string* error) {
    if (!out_.Open(path, error)) return false;
    stretch_ = stretch;
    width_ = stretch ? aspect::kWidth : kWidth;
    height_ = stretch ? aspect::kHeight : kHeight;
    frame_.resize(static_cast<size_t>(width_) * height_);
    shown_.resize(frame_.size());
    int gif_error = 0;
    gif_ = EGifOpen(&out_, WriteBytes, &gif_error);
    if (!gif_) {
      *error = "cannot write " + path + ": " + GifErrorString(gif_error);
      out_.Abandon();
      return false;
    }
    std::memcpy(global_dac_, dac, 768);
    ColorMapObject* map = MakeMap(dac);
    bool ok = EGifPutScreenDesc(gif_, width_, height_, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    // Loop for ever (the NETSCAPE2.0 application extension).
    ok = ok && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(gif_, 3, "\x01\x00\x00") == GIF_OK &&
         EGifPutExtensionTrailer(gif_) == GIF_OK;
    ok_ = ok;
    return true;  // a failed write is reported by Finish
  }

  // One frame of mode 13h pixels shown for `delay_cs` hundredths of a second.
  void Put(const uint8_t* screen, const uint8_t* dac, int delay_cs) {
    if (!ok_) return;
    const uint8_t* pixels = screen;
    if (stretch_) {
      aspect::Stretch(screen, kWidth, kHeight, 1, frame_.data(), width_, height_);
      pixels = frame_.data();
    }
    bool same_palette = frames_ > 0 && std::memcmp(dac, shown_dac_, 768) == 0;
    int left = 0, top = 0, right = width_ - 1, bottom = height_ - 1;
    if (same_palette) {
      left = width_;
      top = height_;
      right = bottom = -1;
      for (int y = 0; y < height_; ++y) {
        const uint8_t* a = pixels + y * width_;
        const uint8_t* b = shown_.data() + y * width_;
        if (std::memcmp(a, b, width_) == 0) continue;
        if (top > y) top = y;
        bottom = y;
        int x0 = 0, x1 = width_ - 1;
        while (a[x0] == b[x0]) ++x0;
        while (a[x1] == b[x1]) --x1;
        if (x0 < left) left = x0;
        if (x1 > right) right = x1;
      }
      if (right < 0) left = right = top = bottom = 0;  // unchanged: one pixel
    }
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_cs;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    ColorMapObject* map = std::memcmp(dac, global_dac_, 768) == 0 ? nullptr : MakeMap(dac);
    int w = right - left + 1, h = bottom - top + 1;
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
              EGifPutImageDesc(gif_, left, top, w, h, false, map) == GIF_OK;
    if (map) GifFreeMapObject(map);
    for (int y = top; ok && y <= bottom; ++y) {
      ok = EGifPutLine(gif_, const_cast<GifPixelType*>(pixels + y * width_ + left), w) == GIF_OK;
    }
    ok_ = ok;
    std::memcpy(shown_.data(), pixels, shown_.size());
    std::memcpy(shown_dac_, dac, 768);
    ++frames_;
  }

  // Ends the GIF; the file is complete but not yet in place. Returns false
  // with a message on any failure.
  bool Finish(std::string* error) {
    bool closed = Close();
    if (ok_ && closed) return true;
    *error = out_.Failed() ? out_.Problem() : "cannot write " + out_.path() + ": " + problem_;
    return false;
  }
  bool Commit(std::string* error) { return out_.Commit(error); }
  bool WrittenOut(std::string* error) { return ::WrittenOut(&out_, error); }
  bool Failed() const { return !ok_; }
  uint64_t Frames() const { return frames_; }

 private:
  // giflib hands every byte of the file to this.
  static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int size) {
    auto* out = static_cast<support::OutputFile*>(gif->UserData);
    return out->Write(bytes, static_cast<size_t>(size)) ? size : 0;
  }

  bool Close() {
    if (!gif_) return false;
    int error = 0;
    bool closed = EGifCloseFile(gif_, &error) == GIF_OK;
    if (!closed) problem_ = GifErrorString(error);
    gif_ = nullptr;
    return closed;
  }

  static ColorMapObject* MakeMap(const uint8_t* dac) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].Red = pc::Dac6To8(dac[i * 3]);
      colours[i].Green = pc::Dac6To8(dac[i * 3 + 1]);
      colours[i].Blue = pc::Dac6To8(dac[i * 3 + 2]);
    }
    return GifMakeMapObject(256, colours);
  }

  support::OutputFile out_;
  GifFileType* gif_ = nullptr;
  bool stretch_ = false;
  int width_ = kWidth;
  int height_ = kHeight;
  bool ok_ = false;
  std::string problem_ = "the GIF encoder failed";
  uint64_t frames_ = 0;
  uint8_t global_dac_[768];
  std::vector<uint8_t> frame_;  // the stretched frame
  std::vector<uint8_t> shown_;  // the frame before, as written
  uint8_t shown_dac_[768];
};

// The final text screen as the window shows it in its first frame: 80 x 28
// cells of 8 x 14, 640 x 392, or stretched to 640 x 480 as the monitor
// shows it. Written into `out`, which the caller commits.
bool WriteEndScreen(support::OutputFile* out, bool stretch, std::string* error) {
  const int rows = 28, w = pc::kTextPixelWidth, h = rows * pc::kGlyphHeight;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  pc::DrawTextScreen(sim::Pc().video, sim::Pc().dac.Entries(), rows, 0, pixels.data());
  std::vector<uint8_t> rgb(pixels.size() * 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(pixels[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(pixels[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(pixels[i]);
  }
  support::PngView view;
  view.colour = support::PngColour::kRgb;
  view.width = w;
  view.height = h;
  view.pixels = rgb.data();
  std::vector<uint8_t> stretched;
  if (stretch) {
    stretched.resize(static_cast<size_t>(aspect::kWidth) * aspect::kHeight * 3);
    aspect::Stretch(rgb.data(), w, h, 3, stretched.data(), aspect::kWidth, aspect::kHeight);
    view.width = aspect::kWidth;
    view.height = aspect::kHeight;
    view.pixels = stretched.data();
  }
  view.stride = static_cast<size_t>(view.width) * 3;
  return support::WritePng(out, view, error);
}

struct Capture {
  sim::Time end = 0;  // the capture covers [0, end)
  int every = 1;
  sdl::Chip* chip = nullptr;
  opl2::BusClock bus;
  support::WavWriter wav;
  uint64_t samples = 0;  // rendered and written
  GifWriter gif;
  // The frame waiting for its delay: shown from retrace `pending_time` on.
  bool have_pending = false;
  uint64_t pending_retrace = 0;
  sim::Time pending_time = 0;
  uint8_t pending[kWidth * kHeight];
  uint8_t pending_dac[768];
  bool progress = false;
  uint64_t last_progress_cs = 0;
  bool finished = false;

  // Renders the music up to `t` and writes it out, a block at a time.
  void RenderTo(sim::Time t) {
    const uint64_t target = pc::OplSampleAt(t < end ? t : end);
    int16_t block[4096];
    while (samples < target) {
      const uint64_t n = target - samples < std::size(block) ? target - samples : std::size(block);
      if (chip) {
        chip->Generate(block, static_cast<uint32_t>(n));
      } else {
        std::fill_n(block, n, int16_t{0});
      }
      wav.Write(block, static_cast<size_t>(n));
      samples += n;
    }
  }

  void Flush(sim::Time until) {
    if (!have_pending) return;
    int delay = static_cast<int>(Centiseconds(until) - Centiseconds(pending_time));
    gif.Put(pending, pending_dac, delay);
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
  c.ShowProgress(t, false);
  if ((retrace - 1) % c.every != 0) return;
  c.Flush(t);
  std::memcpy(c.pending, sim::Pc().video.framebuffer, sizeof c.pending);
  std::memcpy(c.pending_dac, sim::Pc().dac.Entries(), 768);
  c.pending_retrace = retrace;
  c.pending_time = t;
  c.have_pending = true;
}

void OnOplWrite(const sim::OplRegisterWrite& w, void* context) {
  Capture& c = *static_cast<Capture*>(context);
  if (c.finished) return;
  // The chip plays up to this moment; the write reaches it when its port
  // accesses have gone over the bus. The previous write's trailing status
  // reads are counted once this write's index write has come.
  sim::Machine& m = sim::Pc();
  if (m.opl_writes.size() >= 2)
    c.bus.Accesses(m.opl_writes[m.opl_writes.size() - 2].status_reads_after);
  // Only the newest write is kept: its trailing reads still count.
  m.opl_writes.erase(m.opl_writes.begin(), m.opl_writes.end() - 1);
  c.bus.StartAt(m.now);
  const pc::Time at = c.bus.Write(w.status_reads_before);
  c.RenderTo(m.now);
  if (c.chip) c.chip->WriteAt(pc::OplSampleAt(at), w.reg, w.value);
}

int Fail(const std::string& message) {
  support::Report("advert", message);
  return static_cast<int>(Exit::kNotWritten);
}

}  // namespace

int RunRecord(const RecordOptions& options, sdl::Chip* chip) {
  const std::string gif_path = options.dir + "/advert.gif", wav_path = options.dir + "/advert.wav",
                    png_path = options.dir + "/endscreen.png";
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

  // Removed again on a failure, after the outputs below are dropped.
  OutFolder folder;
  auto capture = std::make_unique<Capture>();
  capture->end = options.seconds;
  capture->every = options.every;
  capture->chip = chip;
  capture->progress = isatty(STDERR_FILENO);

  sim::Reset();
  sim::Pc().record_opl = true;
  IntroResetState();

  // Every output is started before the run, so that a folder that cannot
  // be written stops it at once.
  support::OutputFile end_screen;
  std::string error;
  if (!folder.Make(options.dir, &error) ||
      !capture->gif.Open(gif_path, !options.raw_size, sim::Pc().dac.Entries(), &error) ||
      !capture->wav.Open(wav_path, pc::kOplRateHzRounded, &error) ||
      !end_screen.Open(png_path, &error)) {
    return Fail(error);
  }

  sim::SetRetraceHook(OnRetrace, capture.get());
  sim::SetOplWriteHook(OnOplWrite, capture.get());
  sim::ScheduleKeyAt(options.have_key_at ? options.key_at : options.seconds, pc::Key{' ', 0x39});
  sim::Run(IntroDriver);
  capture->Finish(sim::Pc().now);
  sim::SetRetraceHook(nullptr, nullptr);
  sim::SetOplWriteHook(nullptr, nullptr);
  sim::Pc().record_opl = false;
  sim::Pc().opl_writes.clear();

  // Every file complete before any is put in place.
  if (!capture->gif.Finish(&error)) return Fail(error);
  if (capture->wav.Failed()) return Fail(capture->wav.Problem());
  if (!WriteEndScreen(&end_screen, !options.raw_size, &error)) return Fail(error);
  if (!capture->gif.WrittenOut(&error) || !WrittenOut(&end_screen, &error)) return Fail(error);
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
