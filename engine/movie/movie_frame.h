// A player's frame surface, filled only when something reads it. The player
// decodes each frame into its movie source, which holds it as the decoder
// gave it, and publishes it here. The first read of the surface (a lock, a
// blit) converts the held frame into it; the players' own draws read the held
// frame straight into their target instead, converting and scaling each row
// in one pass, so a frame that is only drawn is never copied into the
// surface at all. Forms only the whole-frame conversion reads fill the
// surface first and are drawn from it.
#pragma once
#include <cstdint>
#include <mutex>

#include "engine/display/display.h"

struct OsMovie;

class CMovieFrame final : public OsSurfaceMirror {
 public:
  CMovieFrame() = default;
  CMovieFrame(const CMovieFrame&) = delete;
  CMovieFrame& operator=(const CMovieFrame&) = delete;
  ~CMovieFrame() { Detach(); }

  // `guard` (may be null) is held while the held frame is converted.
  void Attach(OsSurface* surface, OsMovie* movie, std::mutex* guard);
  void Detach();
  OsSurface* Surface() const { return surface_; }

  // The frame the movie holds now is the surface's picture; `pixelFormat` is
  // the surface's.
  void Publish(int pixelFormat);
  // The movie holds no frame for the surface any more: it keeps what it has.
  void Forget() { pending_ = false; }
  // Whether the surface's picture is still only held by the movie.
  bool Pending() const { return pending_; }

  // Locks and unlocks the surface with the players' retries, without filling
  // it: the lock's result.
  int32_t Probe();
  // Draws the frame (interlaced: on the rect's even rows only) into 16-bit
  // target memory, under the surface's lock: the lock's result; nothing is
  // drawn when it fails.
  int32_t Draw(uint8_t* target, int32_t targetW, int32_t targetH, int32_t targetPitch, const DisplayRect& rect,
               bool interlaced);

  void BeforeRead(OsSurface* surface) override;
  void AfterWrite(OsSurface* surface) override;
  void SurfaceGone(OsSurface* surface) override;

 private:
  int32_t QuietLock(uint8_t** pixels, int32_t* pitch);
  void QuietUnlock();
  void Fill(uint8_t* pixels, int32_t pitch);

  OsSurface* surface_ = nullptr;
  OsMovie* movie_ = nullptr;
  std::mutex* guard_ = nullptr;
  int pixelFormat_ = 16;
  bool pending_ = false;
  bool quiet_ = false;  // our own lock: neither filled nor taken as written
};
