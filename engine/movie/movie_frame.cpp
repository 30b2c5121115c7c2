/*
 * Tracks whether a surface's picture still sits in the movie source, converting it only on demand.
 * Publish sets pending_ once a frame is held. BeforeRead then converts that frame into the
 * surface, while Draw tries to bypass the surface and fills it only as a fallback. quiet_ marks
 * the object's own locks, so that they neither trigger that conversion nor count as a write.
 */
#include "engine/movie/movie_frame.h"

#include "engine/movie/movie_player.h"
#include "engine/platform/movie.h"

void CMovieFrame::Attach(OsSurface* surface, OsMovie* movie, std::mutex* guard) {
  Detach();
  surface_ = surface;
  movie_ = movie;
  guard_ = guard;
  pending_ = false;
  if (surface_) os_surface_set_mirror(surface_, this);
}

void CMovieFrame::Detach() {
  if (surface_) os_surface_set_mirror(surface_, nullptr);
  surface_ = nullptr;
  movie_ = nullptr;
  pending_ = false;
}

void CMovieFrame::Publish(int pixelFormat) {
  pixelFormat_ = pixelFormat;
  // Without a surface or a held frame, nothing is pending and reads see what the surface already
  // contains.
  pending_ = surface_ && os_movie_holds_frame(movie_);
}

int32_t CMovieFrame::QuietLock(uint8_t** pixels, int32_t* pitch) {
  quiet_ = true;
  const int32_t r = movie_lock_surface(surface_, pixels, pitch);
  quiet_ = false;
  return r;
}

void CMovieFrame::QuietUnlock() {
  quiet_ = true;
  os_surface_unlock(surface_);
  quiet_ = false;
}

int32_t CMovieFrame::Probe() {
  uint8_t* px = nullptr;
  int32_t pitch = 0;
  const int32_t r = QuietLock(&px, &pitch);
  if (r == DD_OK) QuietUnlock();
  return r;
}

// Clears pending_ even when the conversion fails, so later reads don't try the same frame again.
void CMovieFrame::Fill(uint8_t* pixels, int32_t pitch) {
  // A frame that no longer converts leaves the surface as it was.
  os_movie_convert_held(movie_, pixels, pitch, pixelFormat_);
  pending_ = false;
}

int32_t CMovieFrame::Draw(uint8_t* target, int32_t targetW, int32_t targetH, int32_t targetPitch,
                          const DisplayRect& rect, bool interlaced) {
  if (!surface_) return DDERR_INVALIDOBJECT;
  uint8_t* px = nullptr;
  int32_t pitch = 0;
  const int32_t r = QuietLock(&px, &pitch);
  if (r != DD_OK) return r;
  {
    std::unique_lock<std::mutex> hold;
    if (guard_) hold = std::unique_lock<std::mutex>(*guard_);
    // After a direct draw pending_ stays set, because the surface itself still lacks the picture.
    // If nothing is pending, the surface is already current and is drawn as it is.
    if (!pending_ || !movie_draw_held(movie_, pixelFormat_, target, targetW, targetH, targetPitch, rect, interlaced)) {
      if (pending_) Fill(px, pitch);
      auto draw = interlaced ? movie_draw_interlaced : movie_draw_stretched;
      draw(px, os_surface_width(surface_), os_surface_height(surface_), pitch, target, targetW, targetH,
           targetPitch, rect);
    }
  }
  QuietUnlock();
  return DD_OK;
}

void CMovieFrame::BeforeRead(OsSurface* surface) {
  if (quiet_ || !pending_ || surface != surface_) return;
  void* px = nullptr;
  int32_t pitch = 0;
  os_surface_memory(surface, &px, &pitch);
  std::unique_lock<std::mutex> hold;
  if (guard_) hold = std::unique_lock<std::mutex>(*guard_);
  Fill(static_cast<uint8_t*>(px), pitch);
}

void CMovieFrame::AfterWrite(OsSurface* surface) {
  // Whatever was written over the surface is its picture now.
  if (!quiet_ && surface == surface_) pending_ = false;
}

void CMovieFrame::SurfaceGone(OsSurface* surface) {
  // Clearing surface_ keeps a later Detach from touching a surface that has gone.
  if (surface != surface_) return;
  surface_ = nullptr;
  movie_ = nullptr;
  pending_ = false;
}
