// A periodic timer on its own thread, the stand-in for the multimedia timer:
// the callback runs every period until it gives false or the timer is
// stopped. Stopping from inside the callback is not allowed (give false
// instead); stopping from any other thread waits for a running callback.
//
// Tests switch timers to manual mode: no thread starts, and Fire runs the
// callback once by hand.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class CMovieTimer {
 public:
  CMovieTimer() = default;
  ~CMovieTimer() { Stop(); }
  CMovieTimer(const CMovieTimer&) = delete;
  CMovieTimer& operator=(const CMovieTimer&) = delete;

  void Start(uint32_t periodMs, std::function<bool()> callback);
  void Stop();
  // True from Start until Stop or until the callback gave false.
  bool IsRunning() const { return running_.load(); }
  // Manual mode: runs the callback once when running; gives IsRunning after.
  bool Fire();

  static void SetManual(bool manual);
  static bool IsManual();

 private:
  void Run(uint32_t periodMs);

  std::function<bool()> callback_;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::atomic<bool> running_{false};
};
