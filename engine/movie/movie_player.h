// The movie player interface: one object plays one movie at a time, modally,
// with its own message pump, until the movie ends or the caller's frame
// callback asks it to stop. Two players implement it: CAviPlayer (its own
// clock and sound buffer) and CDirectShowPlayer (paced by its stream).
#pragma once
#include <cstdint>
#include <string>

#include "engine/core/error.h"
#include "engine/display/display.h"

struct OsMovie;

class AudioDevice;

// Low 16 bits of the play flags.
constexpr uint32_t MOVIE_DRAW_SCALED = 1;  // the player's own interlaced scaler
// High 16 bits: how the destination sits in the rectangle given.
constexpr uint32_t MOVIE_FIT_NATURAL = 0x00000;  // own size, centred
constexpr uint32_t MOVIE_FIT_STRETCH = 0x10000;
constexpr uint32_t MOVIE_FIT_ASPECT = 0x20000;   // largest of the video's aspect, centred
constexpr uint32_t MOVIE_FIT_STRETCH2 = 0x40000;

// Callback results.
constexpr int MOVIE_CB_STOP = -1;
constexpr int MOVIE_CB_SHOWN = 1;

// Called with (frame surface, source rectangle, destination size, user) for
// every new frame, and with (null, null, null, user) at the start of every
// pass of the playing loop.
using MovieFrameCallback = int (*)(OsSurface* frame, const DisplayRect* source,
                                   const DisplayRect* destSize, void* user);

class CMoviePlayer : public CEngineObject {
 public:
  ~CMoviePlayer() override {}
  // The order of these operations is the interface's contract.
  virtual bool Open(OsDDraw* dd, AudioDevice* ds, const char* name, uint32_t flags) = 0;
  virtual void Close() = 0;
  virtual bool Play(OsSurface* target, const DisplayRect* rect, uint32_t flags,
                    MovieFrameCallback callback, void* user) = 0;
  virtual bool Step(OsSurface** frame) = 0;
  virtual void SetTargetRect(const DisplayRect* rect) = 0;
  virtual void OnActivate(bool active) = 0;
  virtual void GetVideoSize(int32_t* width, int32_t* height) = 0;
  virtual int32_t GetFrameRate() = 0;
  virtual bool Pause() = 0;
  virtual bool Resume() = 0;
  virtual void SetTarget(OsSurface* surface) = 0;
  virtual bool IsPlaying() = 0;
  virtual bool DrawToSurface(OsSurface* surface, const DisplayRect* rect) = 0;
  virtual bool DrawToMemory(void* pixels, int32_t width, int32_t height, int32_t pitch,
                            const DisplayRect* rect) = 0;
  virtual void SetVolume(int volume) = 0;
};

// Helpers both players share.

// The destination rectangle for a video of vw x vh inside `rect` by the fit
// mode of `flags`; `current` is kept for an unknown mode.
DisplayRect movie_fit_rect(const DisplayRect& rect, uint32_t flags, int32_t vw, int32_t vh,
                           const DisplayRect& current);

// Nearest-neighbour copy of a 16-bit frame into `rect` of a 16-bit target,
// on the rect's even rows only (rows 0, 2, 4 ... of the rectangle). Pixels
// outside 0..targetW-1 x 0..targetH-1 are not written. The tables hold at
// most 1024 columns and 1024 row pairs; larger rectangles are cut there.
void movie_draw_interlaced(const uint8_t* frame, int32_t fw, int32_t fh, int32_t framePitch,
                           uint8_t* target, int32_t targetW, int32_t targetH,
                           int32_t targetPitch, const DisplayRect& rect);

// The same scaling on every row (the stand-in for a stretching blit).
void movie_draw_stretched(const uint8_t* frame, int32_t fw, int32_t fh, int32_t framePitch,
                          uint8_t* target, int32_t targetW, int32_t targetH,
                          int32_t targetPitch, const DisplayRect& rect);

// The same draws (interlaced or on every row) straight from the frame the
// movie holds as it was decoded (os_movie_hold_frame), each row converted to
// pixelFormat on the way: the pixels are those of converting the frame and
// drawing it from memory. False, with nothing drawn, when no frame is held
// or its form only converts whole.
bool movie_draw_held(OsMovie* movie, int pixelFormat, uint8_t* target, int32_t targetW, int32_t targetH,
                     int32_t targetPitch, const DisplayRect& rect, bool interlaced);

// Test seam: the draws use vector paths up to this many bits wide where the
// CPU has them (512, the default, allows all; 0 leaves the plain loops).
void movie_draw_set_vector_width(int bits);

// Locks a surface, restoring it when lost and trying again while it is
// busy. Gives the result of the last lock.
int32_t movie_lock_surface(OsSurface* surface, uint8_t** pixels, int32_t* pitch);

class CMovieFrame;
// Draws the frame onto surface (interlaced, fitted to rect) under the
// target's lock and the frame's. DD_OK, or the failing lock's result;
// *targetFailed says whether it was the target's lock (true) or the frame's
// (false).
int32_t movie_draw_frame_to_surface(CMovieFrame& frame, OsSurface* surface, const DisplayRect& rect,
                                    bool* targetFailed);
// Stretches the frame onto target's rect under both locks; a lock that fails
// leaves the target as it was.
void movie_stretch_frame_to_surface(CMovieFrame& frame, OsSurface* target, const DisplayRect& rect);

// The disk path of a movie's data name ("movie\title.avi").
std::string movie_disk_path(const char* name);
