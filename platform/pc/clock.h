// The PC's clocks and every rate derived from them, defined once.
//
//   VGA dot clock      25,175,000 Hz; a frame is 800 dots x 449 lines
//                      (mode 13h and the 400-line text modes): 70.086 Hz.
//   Interval timer     1,193,182 Hz input; channel 0 counts 65,536 per IRQ 0
//                      (the BIOS rate, never reprogrammed): 18.2065 Hz.
//   OPL2 (YM3812)      3,579,545 Hz master clock; one output sample every
//                      72 clocks: 49,715.9 Hz.
//
// Machine time (`Time`) counts units of 1 / (25,175,000 x 1,193,182) s, so
// that a frame and a timer tick are both whole numbers of units and no
// conversion between the two clocks ever rounds.
#pragma once

#include <cstdint>

namespace pc {

using Time = uint64_t;

constexpr uint64_t kDotClockHz = 25175000;
constexpr uint64_t kDotsPerLine = 800;
constexpr uint64_t kLinesPerFrame = 449;
// The retrace signal (the input status register, platform/port.h) is up for the frame's first 2
// lines.
constexpr uint64_t kRetraceLines = 2;

constexpr uint64_t kTimerInputHz = 1193182;
constexpr uint64_t kTimerCountsPerTick = 65536;

constexpr uint64_t kOplClockHz = 3579545;
constexpr uint64_t kOplClocksPerSample = 72;
// The chip's rate as a whole number of Hz, for interfaces that take only
// that (an audio device, a WAV header); 2 ppm above the true rate.
constexpr uint32_t kOplRateHzRounded = 49716;

constexpr Time kUnitsPerSecond = kDotClockHz * kTimerInputHz;
constexpr Time kFramePeriod = kDotsPerLine * kLinesPerFrame * kTimerInputHz;
constexpr Time kTickPeriod = kTimerCountsPerTick * kDotClockHz;
constexpr Time kRetraceLength = kRetraceLines * kDotsPerLine * kTimerInputHz;

constexpr double kFramesPerSecond =
    static_cast<double>(kDotClockHz) / (kDotsPerLine * kLinesPerFrame);
constexpr double kTicksPerSecond = static_cast<double>(kTimerInputHz) / kTimerCountsPerTick;
constexpr double kOplRateHz = static_cast<double>(kOplClockHz) / kOplClocksPerSample;

// floor(a * b / c) without overflow for the magnitudes used here.
constexpr uint64_t MulDiv(uint64_t a, uint64_t b, uint64_t c) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

// Conversions between machine time and nanoseconds (rounded down).
constexpr uint64_t TimeToNs(Time t) {
  return MulDiv(t, 1000000000, kUnitsPerSecond);
}
constexpr Time NsToTime(uint64_t ns) {
  return MulDiv(ns, kUnitsPerSecond, 1000000000);
}
constexpr Time MsToTime(uint64_t ms) {
  return ms * (kUnitsPerSecond / 1000);
}

// OPL2 port accesses on the ISA bus. The AdLib card is an 8-bit card; the
// PC/AT inserts 4 wait states into every 8-bit I/O cycle, so each access
// (index write, status read, data write) takes 2 + 4 = 6 cycles of the 8 MHz
// bus clock: 750 ns (IBM PC/AT Technical Reference, I/O channel timing). The
// AdLib programming guide's waits agree: 3.3 us after the index write is 6
// status reads, 23 us after the data write is 35 reads, i.e. each read takes
// at least 0.55-0.66 us (J. S. Lee, "Programming the AdLib/Sound Blaster FM
// Music Chips", 1992). A register write of index, 6 reads, data and 22 reads
// thus takes 30 accesses, 22.5 us: more than one chip sample (20.1 us).
constexpr uint64_t kIsaBusClockHz = 8000000;
constexpr uint64_t kIsaIoCycleClocks = 6;
constexpr Time kOplPortAccess = kUnitsPerSecond * kIsaIoCycleClocks / kIsaBusClockHz;

// Tick n (n >= 1) of the timer falls at machine time n x kTickPeriod. On a
// sample clock of rate_num / rate_den Hz it falls at sample
//   floor(n x 65,536 x rate_num / (1,193,182 x rate_den)),
// computed from n each time, so no rounding accumulates.
constexpr uint64_t SampleOfTick(uint64_t n, uint64_t rate_num, uint64_t rate_den) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(n) * kTimerCountsPerTick * rate_num /
                               (static_cast<unsigned __int128>(kTimerInputHz) * rate_den));
}
// The same on the OPL2's own sample clock.
constexpr uint64_t OplSampleOfTick(uint64_t n) {
  return SampleOfTick(n, kOplClockHz, kOplClocksPerSample);
}
// The OPL2 sample that machine time t falls in.
constexpr uint64_t OplSampleAt(Time t) {
  return static_cast<uint64_t>(
      static_cast<unsigned __int128>(t) * kOplClockHz /
      (static_cast<unsigned __int128>(kUnitsPerSecond) * kOplClocksPerSample));
}

// The machine time at which OPL2 sample n begins: the first t with
// OplSampleAt(t) == n.
constexpr Time OplSampleStart(uint64_t n) {
  const unsigned __int128 units =
      static_cast<unsigned __int128>(n) * kUnitsPerSecond * kOplClocksPerSample;
  return static_cast<Time>((units + kOplClockHz - 1) / kOplClockHz);
}

// Retraces start at kFramePeriod, 2 x kFramePeriod, ... (time 0 lies just
// after a retrace ended).
constexpr Time RetraceStart(uint64_t retrace) {
  return retrace * kFramePeriod;
}
constexpr bool InRetrace(Time t) {
  return t >= kFramePeriod && (t - kFramePeriod) % kFramePeriod < kRetraceLength;
}
// The first retrace start strictly after t.
constexpr Time NextRetraceStart(Time t) {
  return (t / kFramePeriod + 1) * kFramePeriod;
}
// Retrace starts at or before t.
constexpr uint64_t RetracesBy(Time t) {
  return t / kFramePeriod;
}
// The first edge of the retrace signal (a retrace start or end) strictly
// after t.
constexpr Time NextRetraceEdge(Time t) {
  return InRetrace(t) ? t - t % kFramePeriod + kRetraceLength : NextRetraceStart(t);
}
// Edges of the retrace signal at or before t: two readings of the signal
// with the same count saw no change in between.
constexpr uint64_t RetraceEdgesBy(Time t) {
  return RetracesBy(t) + (t < kRetraceLength ? 0 : (t - kRetraceLength) / kFramePeriod);
}

}  // namespace pc
