#include "tools/radplay/play.h"

#include "advert/player/player.h"
#include "platform/opl2/bus_clock.h"
#include "platform/sim/sim.h"
#include "tools/radplay/now_playing.h"

namespace radplay {
namespace {

// Hands the writes that the simulated PC recorded since the last call to
// every sink, each with the time it reaches the chip: the writes started
// at `start`, and every index write, status read and data write before a
// write's data write took its bus time.
void Deliver(uint64_t tick, pc::Time start, opl2::BusClock& bus, const std::vector<Sink*>& sinks) {
  std::vector<sim::OplRegisterWrite>& writes = sim::Pc().opl_writes;
  bus.StartAt(start);
  for (const sim::OplRegisterWrite& w : writes) {
    const pc::Time at = bus.Write(w.status_reads_before);
    bus.Accesses(w.status_reads_after);
    for (Sink* sink : sinks) sink->WriteAt(at, tick, w.reg, w.value);
  }
  writes.clear();
}

}  // namespace

PlayResult Play(const uint8_t* module, const PlayOptions& options,
                const std::vector<Sink*>& sinks) {
  PlayResult result;
  sim::Reset();
  sim::Pc().record_opl = true;
  PlayerResetState();
  opl2::BusClock bus;

  result.accepted = PlayerInit(module);
  Deliver(0, 0, bus, sinks);
  if (result.accepted) {
    // The pass is over once the order moves on from its last position.
    const std::vector<uint16_t> pass =
        PassOrders(PlayerState.ModuleBase + PlayerState.OrderListOffset, PlayerState.OrderCount);
    const uint16_t last = pass.empty() ? 0 : pass.back();
    bool pass_over = false;
    for (uint64_t tick = 1;; ++tick) {
      if (!options.limit_ticks && pass_over && PlayerState.SpeedCounter == 0) {
        bool play_on = false;
        for (Sink* sink : sinks) play_on = sink->PlayOn() || play_on;
        if (!play_on) break;
        pass_over = false;
      }
      if (options.limit_ticks && tick > options.ticks) break;
      bool line_tick = PlayerState.SpeedCounter == 0;
      uint8_t line = PlayerState.CurrentLine;
      uint16_t position = PlayerState.OrderPosition;
      PlayerTick();
      Deliver(tick, tick * pc::kTickPeriod, bus, sinks);
      for (Sink* sink : sinks) sink->TickEnd(tick);
      result.ticks = tick;
      // The order moves after line 63, or on a pattern break, which leaves
      // the counter at Speed rather than Speed - 1.
      bool advanced = line_tick && (line == 63 || PlayerState.SpeedCounter == PlayerState.Speed);
      if (advanced && position == last) pass_over = true;
    }
  }
  OplSilence();
  Deliver(0, (result.ticks + 1) * pc::kTickPeriod, bus, sinks);
  return result;
}

std::string RunTooLong(const std::string& path, uint64_t ticks, const char* format) {
  return "cannot write " + path + ": " + std::to_string(ticks) + " ticks are longer than a " +
         format + " file holds";
}

}  // namespace radplay
