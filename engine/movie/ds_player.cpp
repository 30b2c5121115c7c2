/*
 * Plays a movie against a clock that only advances while the stream runs. CDirectShowPlayer owns a
 * CMediaStream, which holds the movie, its optional sound and the clock, and a frame surface to
 * which m_frame is attached. Play loops and Step makes single calls, but both get their pictures
 * from CMediaStream::Update, which waits, skips or publishes a frame and answers with a status
 * code. Open must succeed before either will work, and Close gives up the frame, the surface and
 * the stream.
 */
#include "engine/movie/ds_player.h"

#include <algorithm>

#include "engine/movie/movie_sound.h"
#include "engine/platform/clock.h"
#include "engine/platform/movie.h"
#include "engine/platform/window.h"
#include "engine/sound/dsound.h"

namespace {

// Callers pass distinct numbers, so the recorded value tells which step failed.
void fail(int32_t code, int32_t line) { err_set(0, code, line, ERR_MODULE_MOVIE); }

}  // namespace

// ---- the stream ----

CMediaStream::CMediaStream() = default;

CMediaStream::~CMediaStream() {
  // The sound was prepared on m_movie, so it has to go before the movie is closed.
  m_sound.reset();
  os_movie_close(m_movie);
}

int32_t CMediaStream::OpenFile(const char* path, bool withSound, AudioDevice* renderer) {
  int32_t r = os_movie_open(path, &m_movie);
  if (r != MOV_OK) return r;
  OsMovieVideoInfo vi{};
  r = os_movie_video_info(m_movie, &vi);
  // A movie without readable video is no error here; PrepareVideo asks again and refuses it.
  if (r == MOV_OK) {
    m_length = vi.length;
    m_rate = vi.rate;
    // With a scale of 0 every frame would be due at 0 ms.
    m_scale = vi.scale ? vi.scale : 1;
  }
  OsMovieAudioInfo ai{};
  if (withSound && renderer && os_movie_audio_info(m_movie, &ai) == MOV_OK) {
    // Without a renderer for it, the movie plays silently.
    m_sound = std::make_unique<CMovieSound>();
    if (!m_sound->Prepare(m_movie, ai) || m_sound->CreateBuffer(renderer) != AUD_OK)
      m_sound.reset();
  }
  return MOV_OK;
}

bool CMediaStream::HasSound() const { return m_sound != nullptr; }

// Milliseconds played: the sum banked by earlier runs plus the current run, so pauses do not
// count.
uint32_t CMediaStream::Time() const {
  return m_running ? m_timeBefore + (os_tick_count() - m_runStart) : m_timeBefore;
}

void CMediaStream::Run() {
  // A second Run must not move m_runStart, or the time played since the first would be lost.
  if (m_running) return;
  m_runStart = os_tick_count();
  m_running = true;
  if (m_sound) m_sound->Start();
}

void CMediaStream::Stop() {
  if (!m_running) return;
  // Bank the time before clearing m_running; afterwards Time() leaves out the current run.
  m_timeBefore = Time();
  m_running = false;
  if (m_sound) m_sound->Pause();
}

// Rewinds clock, frame counter and sound together so they stay in step. A running stream keeps
// running, so callers that want it still must call Stop as well.
void CMediaStream::Seek0() {
  m_timeBefore = 0;
  m_runStart = os_tick_count();
  m_nextFrame = 0;
  if (m_sound) {
    m_sound->Rewind();
    if (m_running) m_sound->Start();
  }
}

int32_t CMediaStream::Update(CMovieFrame& frame) {
  if (!m_running) return MS_S_NOTRUNNING;
  // The rate is a divisor below, so a stream without one counts as ended.
  if (m_rate == 0 || m_nextFrame >= m_length) return MS_S_ENDOFSTREAM;
  // Due time in milliseconds, rounded up so that a frame is not taken early. At rate 30 and scale
  // 1, frame 1 gives (1000 + 29) / 30 = 34. The 64-bit cast keeps the product from overflowing in
  // long movies.
  uint64_t due = (static_cast<uint64_t>(m_nextFrame) * m_scale * 1000 + m_rate - 1) / m_rate;
  uint32_t now = Time();
  if (due > now) {
    // Sleeps one slice at most, so that Play gets back to its messages and callback while a frame
    // is still far off.
    os_sleep(static_cast<uint32_t>(std::min<uint64_t>(due - now, kStreamWaitSliceMs)));
    if (due > Time()) return MS_S_PENDING;
  }
  // Late frames are dropped: if frame 5 is next but the clock has reached 8, frame 8 is shown and
  // 9 becomes next. The maximum keeps a frame from being shown twice.
  int32_t f = std::max<int32_t>(m_nextFrame, os_movie_time_to_frame(m_movie, Time()));
  if (f >= m_length) return MS_S_ENDOFSTREAM;
  if (frame.Probe() != DD_OK) {
    // Step past the frame even on failure, or the next call would try the same one again.
    m_nextFrame = f + 1;
    return MS_E_FRAME;
  }
  m_pixelFormat = os_surface_red_mask(frame.Surface()) == 0xF800 ? MOV_PIXEL_565 : MOV_PIXEL_555;
  int32_t r = os_movie_hold_frame(m_movie, f, m_pixelFormat);
  m_nextFrame = f + 1;
  if (r == MOV_OK) {
    frame.Publish(m_pixelFormat);
    return MS_OK;
  }
  frame.Forget();
  return r == MOV_E_END ? MS_S_ENDOFSTREAM : MS_E_FRAME;
}

// ---- the player ----

CDirectShowPlayer::CDirectShowPlayer()
    : m_dd(nullptr), m_target(nullptr), m_duration(0), m_timePerFrame(1), m_withSound(1),
      m_render(1), m_frameSurface(nullptr), m_sourceRect{}, m_destRect{}, m_playFlags(0),
      m_active(true), m_playing(false), m_opened(false) {}

CDirectShowPlayer::~CDirectShowPlayer() {
  // The surface and the stream are owned; a movie left open is released
  // without stopping anything further.
  m_frame.Detach();
  if (m_frameSurface) os_surface_release(m_frameSurface);
}

bool CDirectShowPlayer::CreateStream() {
  m_stream = std::make_unique<CMediaStream>();
  std::string path = movie_disk_path(m_fileName.c_str());
  // The stream's sound goes to the process's own sound device.
  int32_t r = m_stream->OpenFile(path.c_str(), m_withSound != 0, g_directSound);
  if (r != MOV_OK) {
    fail(r, 1488);
    return false;
  }
  return true;
}

bool CDirectShowPlayer::PrepareVideo() {
  OsMovieVideoInfo vi{};
  int32_t r = os_movie_video_info(m_stream->Movie(), &vi);
  if (r != MOV_OK) {
    fail(r, 1529);
    return false;
  }
  m_duration = os_movie_duration(m_stream->Movie());
  m_timePerFrame = os_movie_time_per_frame(m_stream->Movie());
  if (m_timePerFrame <= 0 || m_timePerFrame > kStreamMaxTimePerFrame) {
    fail(MOV_E_FAIL, 1535);
    return false;
  }
  int32_t sr = DD_OK;
  m_frameSurface = os_surface_create(m_dd, 0x1800, vi.width, vi.height, &sr);
  if (!m_frameSurface) {
    // A null surface with sr still DD_OK must not be recorded as success.
    fail(sr != DD_OK ? sr : DDERR_GENERIC, 1537);
    return false;
  }
  m_sourceRect = {0, 0, vi.width, vi.height};
  m_frame.Attach(m_frameSurface, m_stream->Movie(), nullptr);
  return true;
}

bool CDirectShowPlayer::Open(OsDDraw* dd, AudioDevice* /*ds*/, const char* name,
                             uint32_t flags) {
  m_dd = dd;
  m_fileName = name ? std::string(name).substr(0, 259) : std::string();
  m_withSound = m_render = flags == 0 ? 1 : 0;
  if (!CreateStream() || !PrepareVideo()) {
    // Releases whatever the two steps had already made, such as the stream when only PrepareVideo
    // failed.
    Close();
    return false;
  }
  m_opened = true;
  return true;
}

void CDirectShowPlayer::Close() {
  m_opened = false;
  if (m_playing) {
    if (m_stream) m_stream->Stop();
    m_playing = false;
  }
  // m_frame refers to both the surface and the movie, so it lets go before either is released.
  m_frame.Detach();
  if (m_frameSurface) os_surface_release(m_frameSurface);
  m_frameSurface = nullptr;
  m_stream.reset();
}

bool CDirectShowPlayer::Play(OsSurface* target, const DisplayRect* rect, uint32_t flags,
                             MovieFrameCallback callback, void* user) {
  if (!m_opened) return false;
  m_target = target;
  m_playFlags = flags;
  // Needs m_playFlags set above. Without a rectangle the previous destination stays.
  if (rect) SetTargetRect(rect);
  m_stream->Run();
  m_playing = true;
  for (;;) {
    // Asked on every round with null arguments, so the caller can stop the movie even when no
    // frame is due.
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
    int32_t r = m_stream->Update(m_frame);
    if (r == MS_S_ENDOFSTREAM) {
      // Only the end rewinds. After a stop by the callback, the next Play goes on from the same
      // position.
      m_stream->Seek0();
      break;
    }
    if (r == MS_S_PENDING) continue;
    // A frame that failed is passed over: the screen keeps the last picture.
    if (r == MS_E_FRAME) continue;
    if (r == MS_S_NOTRUNNING) {
      // Paused while active: nothing comes until it runs again.
      os_sleep(1);
      continue;
    }
    if (callback) {
      // The destination's size moved to the origin: {100, 50, 740, 530} becomes {0, 0, 640, 480}.
      DisplayRect size{0, 0, m_destRect.right - m_destRect.left,
                       m_destRect.bottom - m_destRect.top};
      int cr = callback(m_frameSurface, &m_sourceRect, &size, user);
      if (cr == MOVIE_CB_STOP) break;
      if (cr == MOVIE_CB_SHOWN) continue;
    }
    if (target) {
      // Only the low 16 bits choose the drawing mode.
      if ((flags & 0xFFFF) == MOVIE_DRAW_SCALED) {
        DrawToSurface(target, &m_destRect);
      } else {
        movie_stretch_frame_to_surface(m_frame, target, m_destRect);
      }
    }
  }
  m_stream->Stop();
  m_playing = false;
  return true;
}

// True with a null frame means either that no new frame is due or that the movie has ended.
bool CDirectShowPlayer::Step(OsSurface** frame) {
  if (!m_opened) return false;
  if (frame) *frame = nullptr;
  if (!m_playing) {
    m_stream->Run();
    m_playing = true;
  }
  int32_t r = m_stream->Update(m_frame);
  if (r == MS_OK) {
    if (frame) *frame = m_frameSurface;
    return true;
  }
  if (r == MS_S_PENDING) return true;  // no new frame yet
  // Seek0 leaves the stream running, so Stop follows; the next Step then starts from the first
  // frame.
  m_stream->Seek0();
  m_stream->Stop();
  m_playing = false;
  return r == MS_S_ENDOFSTREAM;
}

void CDirectShowPlayer::SetTargetRect(const DisplayRect* rect) {
  if (rect)
    m_destRect = movie_fit_rect(*rect, m_playFlags, m_sourceRect.right - m_sourceRect.left,
                                m_sourceRect.bottom - m_sourceRect.top, m_destRect);
}

void CDirectShowPlayer::OnActivate(bool active) {
  m_active = active;
  // Without this check, activating the window would start the clock of a movie nobody is playing.
  if (m_playing) {
    if (active)
      Resume();
    else
      Pause();
  }
}

// Close keeps m_sourceRect, so the last movie's size is still reported afterwards.
void CDirectShowPlayer::GetVideoSize(int32_t* width, int32_t* height) {
  if (width) *width = m_sourceRect.right - m_sourceRect.left;
  if (height) *height = m_sourceRect.bottom - m_sourceRect.top;
}

int32_t CDirectShowPlayer::GetFrameRate() {
  int32_t t = static_cast<int32_t>(static_cast<uint32_t>(m_timePerFrame));
  // A time per frame of 0 (or one whose low word is 0) has no rate.
  if (t == 0) return 0;
  // The time is in units of 100 ns and the result is cut to whole frames: 400000 gives 25, 417083
  // gives 23.
  return static_cast<int32_t>(10000000LL / t);
}

bool CDirectShowPlayer::Pause() {
  // Stopping the stream freezes its clock, so Resume continues at the same position without
  // skipping frames.
  if (m_stream) m_stream->Stop();
  return true;
}

bool CDirectShowPlayer::Resume() {
  if (m_stream) m_stream->Run();
  return true;
}

bool CDirectShowPlayer::DrawToSurface(OsSurface* surface, const DisplayRect* rect) {
  // Close clears m_frameSurface, so drawing from a closed player fails here without recording an
  // error.
  if (!surface || !rect || !m_frameSurface) return false;
  bool targetFailed = false;
  const int32_t r = movie_draw_frame_to_surface(m_frame, surface, *rect, &targetFailed);
  if (r != DD_OK) {
    fail(r, targetFailed ? 1838 : 1864);
    return false;
  }
  return true;
}

bool CDirectShowPlayer::DrawToMemory(void* pixels, int32_t width, int32_t height, int32_t pitch,
                                     const DisplayRect* rect) {
  if (!pixels || !rect || !m_frameSurface) return false;
  const int32_t r = m_frame.Draw(static_cast<uint8_t*>(pixels), width, height, pitch, *rect, true);
  if (r != DD_OK) {
    fail(r, 1963);
    return false;
  }
  return true;
}

// The stream's sound keeps its own volume.
void CDirectShowPlayer::SetVolume(int /*volume*/) {}
