// One long WAV file (a music track or a voice line) played without loading it
// whole: a buffer of 16 quarter-second segments, refilled one segment at a
// time by a worker thread that the buffer's position notifications wake. It
// loops, fades in and out in steps driven once a frame, switches to a next
// file behind a fade-out, and pauses and resumes with the window's focus.
//
// Every public operation is for the main thread. The worker touches only the
// buffer, the reader and the fill counters, and the main thread touches those
// only after it has ended the worker.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "engine/core/error.h"
#include "engine/platform/audio.h"
#include "engine/platform/audio_event.h"
#include "engine/sound/sound_error.h"

class CWaveFile;

constexpr int kStreamSegments = 16;

// Fade flags.
constexpr int kFadeIn = 0x1;
constexpr int kFadeOut = 0x2;
constexpr int kFadeNextQueued = 0x4;

class CSoundStream : public CEngineObject {
 public:
  CSoundStream();
  ~CSoundStream() override;
  CSoundStream(const CSoundStream&) = delete;
  CSoundStream& operator=(const CSoundStream&) = delete;

  bool Open(AudioDevice* ds, const char* name, uint32_t startOffset, bool loop);
  void Start();
  bool Play(AudioDevice* ds, const char* name, uint32_t startOffset, bool loop, int fadeSteps);
  void Stop();
  void Pause();
  void Resume();
  void FadeOut(int steps);
  void FadeIn(int steps);
  void UpdateFade();
  void SetVolume(int volume);
  bool IsPlaying();
  void Nop() {}

  static int32_t VolumeToDb(int volume);

  // Views for the music service and tests.
  AudioBuffer* Buffer() const { return m_buffer; }
  uint32_t SegmentSize() const { return m_segmentSize; }
  uint32_t BufferSize() const { return m_bufferSize; }
  int FadeFlags() const { return m_fadeFlags; }
  int Volume() const { return m_volume; }
  bool Paused() const { return m_paused; }
  // Segments refilled by workers so far.
  uint32_t RefillCount() const { return m_refills.load(); }

 private:
  bool CreateBuffer();
  void ReleaseBuffer();
  void StartPlayback(bool loop);
  void RestoreIfLost();
  void Fill(bool loop);
  bool FillFromReader(uint8_t* dest, uint32_t count, bool loop);
  void Refill(bool loop);
  void UpdatePlayed();
  bool SegmentPlayed();
  void Continue();
  void StopBuffer();
  void StartThread();
  void StopThread();
  void WorkerLoop();
  void DeliverErrors();

  AudioDevice* m_ds = nullptr;
  AudioBuffer* m_buffer = nullptr;
  AudioNotify* m_notify = nullptr;
  CWaveFile* m_reader = nullptr;
  AudioNotifyPosition m_positions[kStreamSegments + 1] = {};
  AudioEvent m_segmentEvent;
  AudioEvent m_stopEvent;
  uint32_t m_bufferSize = 0;
  uint32_t m_segmentSize = 0;
  uint32_t m_writeCursor = 0;
  uint64_t m_bytesPlayed = 0;
  uint32_t m_lastPlayPos = 0;
  // The file's bytes put into the buffer since it was last filled from the
  // start: once the play cursor has passed them all, the stream stops.
  uint64_t m_dataWritten = 0;
  bool m_endOfData = false;
  bool m_loop = false;
  std::string m_fileName;
  uint32_t m_startOffset = 0;
  int m_volume = 255;
  std::thread m_worker;
  bool m_paused = false;
  std::atomic<int32_t> m_run{0};
  int m_fadeSteps = 1;
  int m_fadeCounter = 0;
  int m_fadeFlags = 0;
  int m_nextFadeInSteps = 0;
  // The file queued behind a fade-out.
  AudioDevice* m_nextDs = nullptr;
  std::string m_nextName;
  uint32_t m_nextOffset = 0;
  bool m_nextLoop = false;

  SoundErrorSlot m_workerError;
  std::atomic<uint32_t> m_refills{0};
};
