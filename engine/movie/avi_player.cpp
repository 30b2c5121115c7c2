#include "engine/movie/avi_player.h"

#include <algorithm>

#include "engine/platform/clock.h"
#include "engine/platform/registry.h"
#include "engine/platform/window.h"
#include "engine/sound/dsound.h"

namespace {

// The standard AVI file handler's class identifier.
const char kStandardHandler[] = "{00020000-0000-0000-C000-000000000046}";
const char kHandlerKey[] = "avifile\\RIFFHandlers\\AVI";

// Frame surfaces live in system memory and may serve as textures.
constexpr uint32_t kFrameSurfaceCaps = 0x1800;

void fail(int32_t code, int32_t line) { err_set(0, code, line, ERR_MODULE_MOVIE); }
void fail_engine(int32_t code, int32_t line) { err_set(1, code, line, ERR_MODULE_MOVIE); }

}  // namespace

CAviPlayer::CAviPlayer()
    : m_openFlags(0), m_dd(nullptr), m_handlerClass(kStandardHandler),
      m_frameSurface(nullptr), m_pixelFormat(MOV_PIXEL_565), m_movie(nullptr),
      m_hasVideo(false), m_videoInfo{}, m_videoLength(0),
      m_fps(0), m_skew(0), m_hasAudio(false), m_ds(nullptr), m_videoStart(0), m_paused(false),
      m_pauseTime(0), m_soundPaused(false), m_lastFrame(-1), m_currentFrame(-1), m_sourceRect{}, m_destRect{},
      m_playFlags(0), m_active(true), m_playing(false), m_target(nullptr), m_opened(false),
      m_end(false) {}

CAviPlayer::~CAviPlayer() { Close(); }

void CAviPlayer::ReleaseMovie() {
  m_sound.Release();
  {
    std::lock_guard<std::mutex> hold(m_frameLock);
    m_frame.Detach();
  }
  if (m_frameSurface) os_surface_release(m_frameSurface);
  m_frameSurface = nullptr;
  os_movie_close(m_movie);
  m_movie = nullptr;
  m_hasVideo = false;
  m_hasAudio = false;
  m_videoInfo = {};
  m_videoLength = 0;
  m_fps = 0;
  m_skew = 0;
}

bool CAviPlayer::Open(OsDDraw* dd, AudioDevice* ds, const char* name, uint32_t flags) {
  m_openFlags = flags;
  m_dd = dd;
  m_ds = ds;
  // The registered handler is read and kept; FFmpeg reads every movie, so
  // the value only names the handler (its absence is no error).
  if (OsRegKey* key = os_reg_open_key(kHandlerKey)) {
    char text[257] = {};
    uint32_t type = 0, size = 256;
    if (os_reg_query_value(key, "", &type, text, &size) == REG_OK && type == REG_SZ && text[0])
      m_handlerClass = text;
    os_reg_close_key(key);
  }

  // Whatever happens below, the previous movie is gone: a failed open must
  // leave the player closed, never playing the old one's leftovers.
  Close();
  std::string path = movie_disk_path(name);
  int32_t r = os_movie_open(path.c_str(), &m_movie);
  if (r != MOV_OK) {
    fail(r, 241);
    return false;
  }

  if (flags == 0 && ds) {
    OsMovieAudioInfo ai{};
    r = os_movie_audio_info(m_movie, &ai);
    if (r == MOV_OK) {
      if (m_sound.Prepare(m_movie, ai)) {
        m_hasAudio = true;
        m_skew = ai.scale ? ai.initialFrames / static_cast<int32_t>(ai.scale) : 0;
      }
    } else if (r != MOV_E_NOSTREAM) {
      fail(r, 252);
      ReleaseMovie();
      return false;
    }
  }

  r = os_movie_video_info(m_movie, &m_videoInfo);
  if (r == MOV_OK) {
    const int32_t w = m_videoInfo.width, h = m_videoInfo.height;
    int32_t sr = DD_OK;
    m_frameSurface = os_surface_create(dd, kFrameSurfaceCaps, w, h, &sr);
    if (!m_frameSurface) {
      fail(sr != DD_OK ? sr : DDERR_GENERIC, 349);
      ReleaseMovie();
      return false;
    }
    m_pixelFormat = os_surface_red_mask(m_frameSurface) == 0xF800 ? MOV_PIXEL_565 : MOV_PIXEL_555;
    // The decoded frame is the source's own (held until the next one), so
    // there is no frame buffer of ours to allocate.
    m_frame.Attach(m_frameSurface, m_movie, &m_frameLock);
    m_hasVideo = true;
    m_videoLength = m_videoInfo.length;
    // A scale of 0 would divide by zero; such a stream runs at no rate.
    m_fps = m_videoInfo.scale ? static_cast<int32_t>(m_videoInfo.rate / m_videoInfo.scale) : 0;
    m_sourceRect = {0, 0, w, h};
  } else if (r == MOV_E_NOCODEC) {
    fail_engine(ERR_DECOMPRESSOR, 398);
    ReleaseMovie();
    return false;
  } else if (r != MOV_E_NOSTREAM) {
    fail(r, 306);
    ReleaseMovie();
    return false;
  }

  if (m_hasAudio) {
    r = m_sound.CreateBuffer(ds);
    if (r != AUD_OK) {
      fail(r, 215);
      ReleaseMovie();
      return false;
    }
    m_sound.Prime();
  }
  m_opened = true;
  return true;
}

void CAviPlayer::Close() {
  m_opened = false;
  m_playing = false;
  StopSound();
  ReleaseMovie();
  m_paused = false;
  m_soundPaused = false;
}

bool CAviPlayer::StartSound() {
  if (!m_hasAudio || !m_sound.HasBuffer()) return false;
  m_sound.Start();
  return true;
}

void CAviPlayer::StopSound() { m_sound.Stop(); }

int32_t CAviPlayer::NextFrameNumber() {
  if (m_openFlags == 0)
    return os_movie_time_to_frame(m_movie, os_tick_count() - m_videoStart);
  return m_currentFrame + 1;
}

void CAviPlayer::YieldUntilNextFrame() {
  // Gives the core away until the next frame is due (at most 10 ms, so that
  // messages and the callback are still seen often).
  uint32_t wait = 1;
  if (m_openFlags == 0 && m_videoInfo.rate > 0) {
    uint64_t due = (static_cast<uint64_t>(m_lastFrame + 1 - m_videoInfo.start) *
                        m_videoInfo.scale * 1000 +
                    m_videoInfo.rate - 1) /
                   m_videoInfo.rate;
    uint32_t now = os_tick_count() - m_videoStart;
    if (due > now) wait = static_cast<uint32_t>(std::min<uint64_t>(due - now, 10));
  }
  os_sleep(wait);
}

bool CAviPlayer::DecodeFrame(int32_t frame) {
  int32_t n = frame - m_skew;
  // Before the picture starts (or past it) the surface keeps its picture.
  if (n < 0 || n >= m_videoLength) return true;
  std::lock_guard<std::mutex> hold(m_frameLock);
  int32_t r = os_movie_hold_frame(m_movie, n + m_videoInfo.start, m_pixelFormat);
  if (r == MOV_OK) {
    m_frame.Publish(m_pixelFormat);
    return true;
  }
  // A frame that cannot be read ends the movie; one that does not decode is
  // not shown (the screen keeps the last picture) and playing goes on past
  // it. The frame before it is gone from the source by then, so the surface
  // keeps only what was put into it.
  m_frame.Forget();
  if (r != MOV_E_BADFRAME) m_end = true;
  return false;
}

bool CAviPlayer::CopyFrame() {
  // The frame reaches the surface when something reads it; what is left of
  // the copy is the surface's lock and its failure.
  int32_t r = m_frame.Probe();
  if (r != DD_OK) {
    fail(r, 910);
    return false;
  }
  return true;
}

bool CAviPlayer::Play(OsSurface* target, const DisplayRect* rect, uint32_t flags,
                      MovieFrameCallback callback, void* user) {
  if (!m_opened) return false;
  m_target = target;
  m_playFlags = flags;
  m_end = false;
  if (rect) m_destRect = movie_fit_rect(*rect, flags, m_videoInfo.width, m_videoInfo.height, m_destRect);
  StartSound();
  m_playing = true;
  if (m_hasVideo) {
    m_currentFrame = m_lastFrame = -1;
    m_videoStart = os_tick_count();
    while (!m_end) {
      if (callback && callback(nullptr, nullptr, nullptr, user) == MOVIE_CB_STOP) break;
      OsMessage msg;
      if (os_peek_message(&msg, true)) {
        os_translate_message(&msg);
        os_dispatch_message(&msg);
        continue;
      }
      if (!m_active) {
        os_wait_message();
        continue;
      }
      if (m_paused) {
        os_sleep(1);
        continue;
      }
      int32_t f = NextFrameNumber();
      m_currentFrame = f;
      if (f >= m_videoLength + m_skew) break;
      if (f <= m_lastFrame) {
        YieldUntilNextFrame();
        continue;
      }
      m_lastFrame = f;
      const bool decoded = DecodeFrame(f);
      if (m_end) break;
      if (!decoded || !CopyFrame()) continue;
      if (callback) {
        DisplayRect size{0, 0, m_destRect.right - m_destRect.left,
                         m_destRect.bottom - m_destRect.top};
        int cr = callback(m_frameSurface, &m_sourceRect, &size, user);
        if (cr == MOVIE_CB_STOP) break;
        if (cr == MOVIE_CB_SHOWN) continue;
      }
      if (target) {
        if ((flags & 0xFFFF) == MOVIE_DRAW_SCALED) {
          DrawToSurface(target, &m_destRect);
        } else {
          movie_stretch_frame_to_surface(m_frame, target, m_destRect);
        }
      }
    }
  }
  StopSound();
  m_playing = false;
  return true;
}

bool CAviPlayer::Step(OsSurface** frame) {
  if (frame) *frame = nullptr;
  if (!m_opened) return false;
  if (!m_playing) {
    m_playing = true;
    m_end = false;
    m_currentFrame = m_lastFrame = -1;
    m_videoStart = os_tick_count();
    StartSound();
  }
  int32_t f = m_hasVideo ? NextFrameNumber() : 0;
  if (m_hasVideo) m_currentFrame = f;
  if (!m_hasVideo || m_end || f >= m_videoLength + m_skew) {
    m_playing = false;
    StopSound();
    return true;
  }
  if (f > m_lastFrame) {
    m_lastFrame = f;
    const bool decoded = DecodeFrame(f);
    if (m_end) {
      m_playing = false;
      StopSound();
      return true;
    }
    // A frame that did not decode leaves the surface as it was.
    if (decoded && !CopyFrame()) return false;
  }
  if (frame) *frame = m_frameSurface;
  return true;
}

void CAviPlayer::SetTargetRect(const DisplayRect* rect) {
  if (m_playing && rect)
    m_destRect = movie_fit_rect(*rect, m_playFlags, m_videoInfo.width, m_videoInfo.height, m_destRect);
}

void CAviPlayer::OnActivate(bool active) {
  m_active = active;
  if (m_playing) {
    if (active)
      Resume();
    else
      Pause();
  }
}

void CAviPlayer::GetVideoSize(int32_t* width, int32_t* height) {
  if (width) *width = m_videoInfo.width;
  if (height) *height = m_videoInfo.height;
}

int32_t CAviPlayer::GetFrameRate() { return m_fps; }

bool CAviPlayer::Pause() {
  if (!m_paused) {
    m_paused = true;
    m_soundPaused = m_sound.IsRunning();
    m_sound.Pause();
    m_pauseTime = os_tick_count();
  }
  return true;
}

bool CAviPlayer::Resume() {
  if (m_paused) {
    m_videoStart += os_tick_count() - m_pauseTime;
    // Only a sound that was playing when paused plays on; one that ended
    // stays silent.
    if (m_soundPaused) m_sound.Start();
    m_soundPaused = false;
    m_paused = false;
  }
  return true;
}

void CAviPlayer::SetTarget(OsSurface* surface) { m_target = surface; }

bool CAviPlayer::DrawToSurface(OsSurface* surface, const DisplayRect* rect) {
  if (!surface || !rect || !m_frameSurface) return false;
  bool targetFailed = false;
  const int32_t r = movie_draw_frame_to_surface(m_frame, surface, *rect, &targetFailed);
  if (r != DD_OK) {
    fail(r, targetFailed ? 1035 : 1061);
    return false;
  }
  return true;
}

bool CAviPlayer::DrawToMemory(void* pixels, int32_t width, int32_t height, int32_t pitch,
                              const DisplayRect* rect) {
  if (!pixels || !rect || !m_frameSurface) return false;
  // The memory's size bounds the drawing, so a rectangle larger than the
  // memory never writes past it.
  const int32_t r = m_frame.Draw(static_cast<uint8_t*>(pixels), width, height, pitch, *rect, true);
  if (r != DD_OK) {
    fail(r, 1160);
    return false;
  }
  return true;
}

void CAviPlayer::SetVolume(int volume) {
  if (m_sound.HasBuffer()) m_sound.SetVolume(ds_volume_to_db(volume));
}
