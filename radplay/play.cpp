#include "radplay/play.h"

#include <mutex>

#include "advert/player/player.h"
#include "platform/sim/sim.h"
#include "radplay/now_playing.h"

namespace radplay {
namespace {

// Where the simulated PC's register writes go: every sink, with the tick
// they belong to and the time each reaches the chip (the machine's OPL2
// bus clock).
struct Delivery {
  const std::vector<Sink*>* sinks;
  uint64_t tick = 0;
};

void OnWrite(const sim::OplRegisterWrite& w, void* context) {
  const Delivery& d = *static_cast<const Delivery*>(context);
  for (Sink* sink : *d.sinks) sink->WriteAt(w.at, d.tick, w.reg, w.value);
}

// The chip's samples up to `t` are ready for the sinks that listen.
void RenderTo(pc::Time t) {
  pc::Machine& pc = sim::Pc();
  std::lock_guard<std::mutex> lock(pc.opl_mutex);
  pc.opl_device.RenderTo(t);
}

}  // namespace

PlayResult Play(const uint8_t* module, const PlayOptions& options,
                const std::vector<Sink*>& sinks) {
  PlayResult result;
  sim::Reset();
  sim::Pc().opl_device.SetRawSum(options.raw_sum);
  PlayerResetState();
  Delivery delivery{&sinks};
  sim::SetOplWriteHook(OnWrite, &delivery);
  for (Sink* sink : sinks) sink->Started(sim::Pc());

  // The player runs in the foreground at each tick's time: the writes of
  // tick n start at n x kTickPeriod. Writes that a sink makes between ticks
  // (moving the song) belong to the tick that comes next.
  result.accepted = PlayerInit(module);
  if (result.accepted) {
    // The pass is over once the order moves on from its last position.
    const std::vector<uint16_t> pass =
        PassOrders(PlayerState.ModuleBase + PlayerState.OrderListOffset, PlayerState.OrderCount);
    const uint16_t last = pass.empty() ? 0 : pass.back();
    bool pass_over = false;
    for (uint64_t tick = 1;; ++tick) {
      sim::AdvanceTo(tick * pc::kTickPeriod);
      delivery.tick = tick;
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
      sim::AdvanceTo((tick + 1) * pc::kTickPeriod);
      RenderTo((tick + 1) * pc::kTickPeriod);
      delivery.tick = tick + 1;
      for (Sink* sink : sinks) sink->TickEnd(tick);
      result.ticks = tick;
      // The order moves after line 63, or on a pattern break, which leaves
      // the counter at Speed rather than Speed - 1.
      bool advanced = line_tick && (line == 63 || PlayerState.SpeedCounter == PlayerState.Speed);
      if (advanced && position == last) pass_over = true;
    }
  }
  sim::AdvanceTo((result.ticks + 1) * pc::kTickPeriod);
  delivery.tick = 0;
  OplSilence();
  RenderTo(sim::Pc().opl_bus.Free());
  sim::SetOplWriteHook(nullptr, nullptr);
  return result;
}

std::string RunTooLong(const std::string& path, uint64_t ticks, const char* format) {
  return "cannot write " + path + ": " + std::to_string(ticks) + " ticks are longer than a " +
         format + " file holds";
}

}  // namespace radplay
