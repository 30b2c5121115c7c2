// A movie's sound track played through one looping sound buffer of two
// seconds, refilled from the file four times a second by a timer. The timer
// callback and the main thread meet through two busy flags, changed only by
// atomic exchange: the tick-busy flag keeps two ticks apart, the buffer-busy
// flag lets Release wait for a running tick before the buffer goes.
#pragma once
#include <atomic>
#include <cstdint>

#include "engine/movie/movie_timer.h"
#include "engine/platform/audio.h"
#include "engine/platform/movie.h"

class CMovieSound {
 public:
  static constexpr uint32_t kBufferMs = 2000;
  static constexpr uint32_t kTimerMs = 250;

  CMovieSound() = default;
  ~CMovieSound() { Release(); }

  // Sizes the buffer from the stream (at most the whole sound). Gives false
  // for a stream with no bytes per second.
  bool Prepare(OsMovie* movie, const OsMovieAudioInfo& info);
  // Makes the buffer; gives the device's result.
  int32_t CreateBuffer(AudioDevice* device);
  bool HasBuffer() const { return buffer_ != nullptr; }

  void Prime();
  // Plays on from where the buffer is (priming first when it is not).
  void Start();
  // Stops the buffer and the timer.
  void Stop();
  // Stop, keeping the buffer's contents to play on from.
  void Pause();
  // Forgets the position: the next start plays from the beginning.
  void Rewind();
  bool IsRunning() const { return timer_.IsRunning(); }
  void SetVolume(int32_t hundredthsDb);

  // The timer's callback (see the class comment). Gives false when the
  // refill failed or overlapped; the caller then stops the sound.
  bool Tick();
  // Waits for a running tick, stops, and frees the buffer.
  void Release();

  CMovieTimer& Timer() { return timer_; }
  AudioBuffer* Buffer() const { return buffer_; }
  uint32_t BufferBytes() const { return bufferBytes_; }
  uint32_t DurationMs() const { return durationMs_; }
  bool TickBusy() const { return tickBusy_.load() != 0; }
  bool BufferBusy() const { return bufferBusy_.load() != 0; }

 private:
  bool Fill(uint32_t bytes);
  bool FillSilence(uint32_t bytes);
  bool OnTimer();

  OsMovie* movie_ = nullptr;
  OsMovieAudioInfo info_{};
  AudioFormat format_{};
  AudioBuffer* buffer_ = nullptr;
  bool primed_ = false;
  std::atomic<int> tickBusy_{0};
  std::atomic<int> bufferBusy_{0};
  std::atomic<int> enabled_{1};
  uint32_t writePos_ = 0;
  uint32_t bufferBytes_ = 0;
  uint32_t durationMs_ = 0;
  std::atomic<uint32_t> startTime_{0};
  uint32_t playedBeforePause_ = 0;
  int32_t first_ = 0, end_ = 0, next_ = 0;
  uint32_t sampleSize_ = 1;
  CMovieTimer timer_;
};
