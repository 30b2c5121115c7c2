/*
 * Runs a callback periodically on its own thread, or by hand in manual mode, where Start only
 * stores the callback and Fire calls it. Start ends an earlier run first, so callback_ is not
 * replaced under a live thread.
 */
#include "engine/movie/movie_timer.h"

#include <chrono>

namespace {
std::atomic<bool> g_manual{false};
}

void CMovieTimer::SetManual(bool manual) { g_manual = manual; }
bool CMovieTimer::IsManual() { return g_manual; }

void CMovieTimer::Start(uint32_t periodMs, std::function<bool()> callback) {
  Stop();
  callback_ = std::move(callback);
  stop_ = false;
  running_ = true;
  if (g_manual) return;
  thread_ = std::thread([this, periodMs] { Run(periodMs); });
}

void CMovieTimer::Run(uint32_t periodMs) {
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    // Each deadline follows from the previous one, so the callback's own running time adds no
    // drift.
    next += std::chrono::milliseconds(periodMs);
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (wake_.wait_until(hold, next, [this] { return stop_; })) break;
    }
    if (!callback_()) break;
  }
  running_ = false;
}

void CMovieTimer::Stop() {
  if (thread_.joinable()) {
    {
      // Set under the lock, so Run cannot miss the wake between its check and its wait.
      std::lock_guard<std::mutex> hold(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  running_ = false;
}

bool CMovieTimer::Fire() {
  if (!running_ || thread_.joinable()) return running_;
  if (!callback_()) running_ = false;
  return running_;
}
