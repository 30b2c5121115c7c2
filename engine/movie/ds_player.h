// The default movie player: the movie runs as a stream with its own clock;
// each sample update waits until the next frame is due and brings the frame
// the stream's time has reached into the sample surface (late frames are
// passed over; the surface is filled when read, and the draws convert the
// decoded frame straight into their target). The stream's sound plays through the process's sound device
// at its own fixed volume.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/movie/movie_frame.h"
#include "engine/movie/movie_player.h"

class CMediaStream;

class CDirectShowPlayer : public CMoviePlayer {
 public:
  CDirectShowPlayer();
  // Does not close a movie: callers close first.
  ~CDirectShowPlayer() override;

  bool Open(OsDDraw* dd, AudioDevice* ds, const char* name, uint32_t flags) override;
  void Close() override;
  bool Play(OsSurface* target, const DisplayRect* rect, uint32_t flags,
            MovieFrameCallback callback, void* user) override;
  bool Step(OsSurface** frame) override;
  void SetTargetRect(const DisplayRect* rect) override;
  void OnActivate(bool active) override;
  void GetVideoSize(int32_t* width, int32_t* height) override;
  int32_t GetFrameRate() override;
  bool Pause() override;
  bool Resume() override;
  void SetTarget(OsSurface* surface) override { m_target = surface; }
  bool IsPlaying() override { return m_playing; }
  bool DrawToSurface(OsSurface* surface, const DisplayRect* rect) override;
  bool DrawToMemory(void* pixels, int32_t width, int32_t height, int32_t pitch,
                    const DisplayRect* rect) override;
  void SetVolume(int volume) override;

  // Seen by tests.
  CMediaStream* Stream() { return m_stream.get(); }
  const DisplayRect& DestRect() const { return m_destRect; }
  OsSurface* FrameSurface() const { return m_frameSurface; }
  int64_t TimePerFrame() const { return m_timePerFrame; }
  void SetTimePerFrame(int64_t t) { m_timePerFrame = t; }

 private:
  bool CreateStream();
  bool PrepareVideo();

  OsDDraw* m_dd;
  OsSurface* m_target;
  std::unique_ptr<CMediaStream> m_stream;
  int64_t m_duration;
  int64_t m_timePerFrame;
  std::string m_fileName;
  uint8_t m_withSound;
  uint8_t m_render;
  OsSurface* m_frameSurface;
  CMovieFrame m_frame;  // the frame surface's picture, as the stream's source holds it
  DisplayRect m_sourceRect;
  DisplayRect m_destRect;
  uint32_t m_playFlags;
  bool m_active;
  bool m_playing;
  bool m_opened;
};

// The stream: a movie file with a running clock.
constexpr int32_t MS_OK = 0;
constexpr int32_t MS_S_ENDOFSTREAM = 0x00040001;
constexpr int32_t MS_S_NOTRUNNING = 0x00040002;
constexpr int32_t MS_E_FRAME = static_cast<int32_t>(0x80040003u);
// The next frame is not due yet: the update waited its slice and gave back
// control, so the playing loop can poll its callback and its messages.
constexpr int32_t MS_S_PENDING = 0x00040004;

// The longest one update waits before it hands control back to the loop.
constexpr uint32_t kStreamWaitSliceMs = 50;
// A frame interval beyond this is a damaged header, not a movie.
constexpr int64_t kStreamMaxTimePerFrame = 10LL * 10000000;  // 10 s in 100 ns units

class CMovieSound;
struct OsMovie;

class CMediaStream {
 public:
  CMediaStream();
  ~CMediaStream();
  int32_t OpenFile(const char* path, bool withSound, AudioDevice* renderer);
  OsMovie* Movie() const { return m_movie; }
  bool HasSound() const;
  void Run();
  void Stop();
  bool IsRunning() const { return m_running; }
  void Seek0();
  // The stream's time in milliseconds.
  uint32_t Time() const;
  // Waits until the next frame is due, at most kStreamWaitSliceMs (then
  // MS_S_PENDING), and brings the frame the stream's time has reached into
  // the frame's surface (held by the source until read or drawn). A frame
  // that does not decode, or a surface that cannot be locked, gives
  // MS_E_FRAME.
  int32_t Update(CMovieFrame& frame);
  int32_t NextFrame() const { return m_nextFrame; }

 private:
  OsMovie* m_movie = nullptr;
  std::unique_ptr<CMovieSound> m_sound;
  bool m_running = false;
  uint32_t m_runStart = 0;
  uint32_t m_timeBefore = 0;
  int32_t m_nextFrame = 0;
  int32_t m_length = 0;
  uint32_t m_rate = 0, m_scale = 1;
  int m_pixelFormat = 16;
};
