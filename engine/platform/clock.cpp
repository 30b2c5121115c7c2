/*
 * Gives milliseconds from a steady real clock or from a counter moved by hand, chosen by one flag
 * that os_sleep follows too, so on the manual clock it returns at once.
 */
#include "engine/platform/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualNow{0};

uint32_t real_ms() {
  using namespace std::chrono;
  static const auto start = steady_clock::now();
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now() - start).count());
}
}  // namespace

uint32_t os_tick_count() { return g_manual ? g_manualNow.load() : real_ms(); }

void os_sleep(uint32_t ms) {
  if (g_manual) {
    g_manualNow += ms;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void os_clock_set_manual(bool manual) {
  // Starts from the real time, so ticks do not jump; a repeated call keeps the manual time.
  if (manual && !g_manual) g_manualNow = real_ms();
  g_manual = manual;
}
bool os_clock_is_manual() { return g_manual; }
void os_clock_set(uint32_t ms) { g_manualNow = ms; }
void os_clock_advance(uint32_t ms) { g_manualNow += ms; }
