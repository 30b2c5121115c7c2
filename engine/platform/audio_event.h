// Auto-reset events for the sound code: the audio side signals them without
// waiting on anything but a short internal lock, and a worker waits on any of
// several without a time limit.
#pragma once
#include <cstdint>

class AudioEvent {
 public:
  AudioEvent() = default;
  AudioEvent(const AudioEvent&) = delete;
  AudioEvent& operator=(const AudioEvent&) = delete;
  ~AudioEvent();

  void Set();
  void Reset();
  // True when the event is signalled (without consuming it).
  bool IsSet() const;

 private:
  friend struct AudioEventHub;
  bool signalled_ = false;
};

// Waits until one of the events is signalled, consumes that one signal and
// gives its index (the lowest when several are set).
int audio_wait_any(AudioEvent* const* events, int count);
// The same with a limit in real milliseconds; -1 when it runs out.
int audio_wait_any_for(AudioEvent* const* events, int count, uint32_t ms);
