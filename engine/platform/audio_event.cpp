#include "engine/platform/audio_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// One lock and one wake-up for every event: events are few and rare (a few a
// second per stream), so a shared wake-up costs nothing and lets a waiter
// watch any set of events.
struct AudioEventHub {
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::condition_variable& cv() {
    static std::condition_variable c;
    return c;
  }
  // With the hub locked: consumes the first signalled event.
  static int take_first(AudioEvent* const* events, int count) {
    for (int i = 0; i < count; ++i) {
      if (events[i] && events[i]->signalled_) {
        events[i]->signalled_ = false;
        return i;
      }
    }
    return -1;
  }
  static void set(AudioEvent* e, bool on) {
    {
      std::lock_guard<std::mutex> lock(mutex());
      e->signalled_ = on;
    }
    if (on) cv().notify_all();
  }
  static bool get(const AudioEvent* e) {
    std::lock_guard<std::mutex> lock(mutex());
    return e->signalled_;
  }
};

AudioEvent::~AudioEvent() {}

void AudioEvent::Set() { AudioEventHub::set(this, true); }
void AudioEvent::Reset() { AudioEventHub::set(this, false); }
bool AudioEvent::IsSet() const { return AudioEventHub::get(this); }

int audio_wait_any(AudioEvent* const* events, int count) {
  std::unique_lock<std::mutex> lock(AudioEventHub::mutex());
  for (;;) {
    int i = AudioEventHub::take_first(events, count);
    if (i >= 0) return i;
    AudioEventHub::cv().wait(lock);
  }
}

int audio_wait_any_for(AudioEvent* const* events, int count, uint32_t ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::unique_lock<std::mutex> lock(AudioEventHub::mutex());
  for (;;) {
    int i = AudioEventHub::take_first(events, count);
    if (i >= 0) return i;
    if (AudioEventHub::cv().wait_until(lock, until) == std::cv_status::timeout) {
      return AudioEventHub::take_first(events, count);
    }
  }
}
