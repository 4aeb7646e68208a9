// The SDL runtime's own logic: the timer's ticks on the audio clock, the
// window's frame times, and the text screen it leaves on the terminal.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/host/terminal_session.h"
#include "platform/pc/clock.h"
#include "platform/pc/machine.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/frame_times.h"
#include "platform/sdl/text_ansi.h"

namespace {

pc::Machine* g_machine;
std::vector<uint64_t> g_tick_samples;

// A tick as the timer delivers it: the sample the device has reached.
void RecordTick() {
  std::lock_guard<std::mutex> lock(g_machine->opl_mutex);
  g_tick_samples.push_back(g_machine->opl_device.Position());
}

TEST(AudioClock, TicksOfARenderedMinuteFallAtTheirExactSamples) {
  auto machine = std::make_unique<pc::Machine>();
  g_machine = machine.get();
  g_tick_samples.clear();
  machine->opl_device.Listen(true);
  constexpr int kDeviceRate = 48000;
  sdl::AudioEngine engine(kDeviceRate, AUDIO_S16SYS, 2);
  ASSERT_TRUE(engine.Ok());
  engine.Connect(machine.get(), RecordTick);
  // One minute of device output, in buffers of 20 ms.
  std::vector<uint8_t> buffer(960 * 4);
  for (int i = 0; i < 3000; ++i) engine.Fill(buffer.data(), static_cast<int>(buffer.size()));
  // 60 s at 1,193,182 / 65,536 Hz: 1,092.4 ticks. The resampler holds up to
  // 0.15 s of chip samples beyond what it has handed out (its latency), in
  // which two more ticks may have fallen.
  const double exact_samples = 60.0 * 3579545 / 72;
  const double pulled = static_cast<double>(machine->opl_device.Position());
  EXPECT_GE(pulled, exact_samples);
  EXPECT_LE(pulled, exact_samples + 0.15 * 3579545 / 72);
  EXPECT_GE(engine.Ticks(), 1092u);
  EXPECT_LE(engine.Ticks(), 1094u);
  ASSERT_EQ(g_tick_samples.size(), engine.Ticks());
  for (size_t n = 0; n < g_tick_samples.size(); ++n) {
    ASSERT_EQ(g_tick_samples[n], pc::OplSampleOfTick(n + 1)) << "tick " << n + 1;
  }
  // No rounding per tick: after 10,000 ticks the position is still exact.
  EXPECT_EQ(pc::OplSampleOfTick(10000), 27306659u);  // 10^4 * 2730.6659...
}

TEST(TextScreen, RowsBecomeAnsiColouredUtf8) {
  uint8_t text[80 * 2 * 2];
  for (int i = 0; i < 160; ++i) {
    text[i * 2] = ' ';
    text[i * 2 + 1] = 0x07;
  }
  // Row 0: bright white on blue, then yellow (14) on red with the blink bit.
  text[0] = 0xDB;
  text[1] = 0x1F;
  text[2] = 'x';
  text[3] = 0xCE;
  std::string out = sdl::TextRowsToAnsi(text, 2);
  std::string row0 =
      "\x1b[0;97;44m█\x1b[0;93;41mx\x1b[0;37;40m" + std::string(78, ' ') + "\x1b[0m\n";
  std::string row1 = "\x1b[0;37;40m" + std::string(80, ' ') + "\x1b[0m\n";
  EXPECT_EQ(out, row0 + row1);
  // Without colours: the characters alone.
  EXPECT_EQ(sdl::TextRowsToAnsi(text, 2, false),
            "█x" + std::string(78, ' ') + "\n" + std::string(80, ' ') + "\n");
}

TEST(TextScreen, ColoursOnlyOntoAColourTerminalWithoutNoColor) {
  struct Case {
    bool terminal;
    const char* no_color;
    const char* term;
    bool colour;
  };
  const Case cases[] = {
      {true, nullptr, "xterm", true}, {true, "", "xterm", true},
      {true, "1", "xterm", false},    {false, nullptr, "xterm", false},
      {false, "", "xterm", false},    {false, "1", "xterm", false},
      {true, nullptr, nullptr, true}, {true, nullptr, "dumb", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::ColourWanted(c.terminal, c.no_color, c.term), c.colour)
        << "terminal " << c.terminal << ", NO_COLOR " << (c.no_color ? c.no_color : "unset")
        << ", TERM " << (c.term ? c.term : "unset");
  }
}

TEST(FrameTimes, CountsLateFramesAndTheRateOverEachSecond) {
  sdl::FrameTimes times;
  // Three seconds of retraces; every 10th frame is presented 1.5 frame
  // periods after its retrace, every 7th is skipped (never presented).
  uint64_t presented = 0, late = 0;
  const uint64_t retraces = 3 * 70;
  for (uint64_t n = 1; n <= retraces; ++n) {
    if (n % 7 == 0) continue;
    const bool is_late = n % 10 == 0;
    const pc::Time retrace = pc::RetraceStart(n);
    times.Presented(retrace, retrace + (is_late ? pc::kFramePeriod * 3 / 2 : pc::kFramePeriod / 4));
    ++presented;
    late += is_late;
  }
  EXPECT_EQ(times.PresentedFrames(), presented);
  EXPECT_EQ(times.Late(), late);
  // Six of every seven frames: 60.07 a second.
  EXPECT_NEAR(times.FramesPerSecond(), pc::kFramesPerSecond * 6 / 7, 1.0);
  // A frame exactly one period late still made it in time.
  sdl::FrameTimes edge;
  edge.Presented(pc::RetraceStart(1), pc::RetraceStart(2));
  EXPECT_EQ(edge.Late(), 0u);
  EXPECT_EQ(edge.FramesPerSecond(), 0.0);  // no whole second yet
}

}  // namespace
