// The AVI movie player: reads the movie through the platform movie source,
// decodes the frame the clock has reached for a frame surface of the
// display's format (passed frames are skipped, never decoded late) and plays
// the sound through its own two-second buffer refilled by a 250 ms timer. The
// decoded frame stays in the movie source until the next one: the frame
// surface is filled from it when read, and the draws convert it straight
// into their target (CMovieFrame).
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/movie/movie_frame.h"
#include "engine/movie/movie_player.h"
#include "engine/movie/movie_sound.h"
#include "engine/platform/movie.h"

class CAviPlayer : public CMoviePlayer {
 public:
  CAviPlayer();
  ~CAviPlayer() override;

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
  void SetTarget(OsSurface* surface) override;
  bool IsPlaying() override { return m_playing; }
  bool DrawToSurface(OsSurface* surface, const DisplayRect* rect) override;
  bool DrawToMemory(void* pixels, int32_t width, int32_t height, int32_t pitch,
                    const DisplayRect* rect) override;
  void SetVolume(int volume) override;

  // Seen by tests.
  CMovieSound& Sound() { return m_sound; }
  OsMovie* Source() { return m_movie; }
  const DisplayRect& DestRect() const { return m_destRect; }
  OsSurface* FrameSurface() const { return m_frameSurface; }
  int32_t CurrentFrame() const { return m_currentFrame; }
  const std::string& HandlerClass() const { return m_handlerClass; }

 private:
  void ReleaseMovie();
  bool StartSound();
  void StopSound();
  // False when the frame did not decode: it is not shown.
  bool DecodeFrame(int32_t frame);
  bool CopyFrame();
  int32_t NextFrameNumber();
  void YieldUntilNextFrame();

  uint32_t m_openFlags;
  OsDDraw* m_dd;
  std::string m_handlerClass;
  OsSurface* m_frameSurface;
  CMovieFrame m_frame;  // the frame surface's picture, as the source holds it
  int m_pixelFormat;

  OsMovie* m_movie;
  bool m_hasVideo;
  OsMovieVideoInfo m_videoInfo;
  int32_t m_videoLength;
  int32_t m_fps;
  int32_t m_skew;
  std::mutex m_frameLock;

  bool m_hasAudio;
  AudioDevice* m_ds;
  CMovieSound m_sound;

  uint32_t m_videoStart;
  bool m_paused;
  uint32_t m_pauseTime;
  bool m_soundPaused;  // the sound was playing when the movie paused
  int32_t m_lastFrame;
  int32_t m_currentFrame;
  DisplayRect m_sourceRect;
  DisplayRect m_destRect;
  uint32_t m_playFlags;
  bool m_active;
  bool m_playing;
  OsSurface* m_target;
  bool m_opened;
  bool m_end;
};
