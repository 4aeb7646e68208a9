/*
 * Delivers timer ticks from the sound device or, failing that, from a thread sleeping until each
 * period's deadline; Stop closes the device, then wakes and joins the thread.
 */
#include "platform/sdl/ticks.h"

#include <chrono>

#include "platform/pc/clock.h"

namespace sdl {

bool TickSource::Start(pc::Machine* machine, void (*tick)(), bool sound, std::string* why_silent) {
  if (sound && sound_.Open(why_silent)) {
    sound_.Play(machine, tick);
    return true;
  }
  clock_thread_ = std::thread(&TickSource::ClockThread, this, tick);
  return !sound;
}

void TickSource::ClockThread(void (*tick)()) {
  auto origin = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(clock_mutex_);
  for (uint64_t n = 1;; ++n) {
    // Deadlines count from one origin, so a late tick does not push later ones back.
    auto due = origin + std::chrono::nanoseconds(pc::TimeToNs(n * pc::kTickPeriod));
    if (clock_cv_.wait_until(lock, due, [this] { return clock_stop_; })) return;
    // Unlocked during tick so Stop can set the flag meanwhile.
    lock.unlock();
    tick();
    lock.lock();
  }
}

void TickSource::Stop() {
  sound_.Close();
  if (clock_thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(clock_mutex_);
      clock_stop_ = true;
    }
    clock_cv_.notify_all();
    clock_thread_.join();
  }
}

}  // namespace sdl
