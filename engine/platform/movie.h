// The movie source of the platform layer: one open movie file with its video
// and audio streams, decoded on demand. Video frames come out as 16-bit rows
// (5:6:5 or 5:5:5), top row first; audio comes out as 16-bit PCM at the
// stream's own rate and channel count (at most two). Both movie players read
// their files through it.
//
// The video and the audio are read through separate readers of the file, so
// the main thread may read frames while a timer thread reads sound; each
// reader is used by one thread at a time.
#pragma once
#include <cstdint>

struct OsMovie;

// Results.
constexpr int32_t MOV_OK = 0;
constexpr int32_t MOV_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t MOV_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t MOV_E_FILEOPEN = static_cast<int32_t>(0x80040200u);   // cannot open or parse
constexpr int32_t MOV_E_NOSTREAM = static_cast<int32_t>(0x80040201u);   // no such stream
constexpr int32_t MOV_E_NOCODEC = static_cast<int32_t>(0x80040202u);    // no decoder for it
constexpr int32_t MOV_E_END = static_cast<int32_t>(0x80040203u);        // past the last frame
constexpr int32_t MOV_E_BADFRAME = static_cast<int32_t>(0x80040204u);   // a frame that fails to decode

// Pixel formats of the converted rows.
enum : int { MOV_PIXEL_565 = 16, MOV_PIXEL_555 = 15 };

struct OsMovieVideoInfo {
  int32_t width;
  int32_t height;
  uint32_t rate;   // frames per second = rate / scale
  uint32_t scale;
  int32_t start;   // first frame number
  int32_t length;  // frames
  uint32_t suggestedBufferSize;  // bytes of the largest packet (0 when unknown)
  uint32_t bitsPerPixel;         // of the stored frames (0 when unknown)
  uint32_t handler;              // the codec's four characters
};

struct OsMovieAudioInfo {
  uint16_t channels;         // 1 or 2
  uint32_t samplesPerSec;
  uint16_t bitsPerSample;    // always 16
  uint16_t blockAlign;       // bytes of one sample (all channels)
  uint32_t avgBytesPerSec;
  uint32_t rate;             // samples per second = rate / scale
  uint32_t scale;
  int32_t start;             // first sample number
  int32_t length;            // samples
  int32_t initialFrames;     // frames of audio before the first video frame
  uint32_t sampleSize;       // bytes of one sample
};

// `path` is a disk path (already resolved). Fails with MOV_E_FILEOPEN for a
// file that is missing or not a movie FFmpeg can read.
int32_t os_movie_open(const char* path, OsMovie** movie);
void os_movie_close(OsMovie* movie);

// MOV_E_NOSTREAM when the file has no such stream; MOV_E_NOCODEC when it has
// one that cannot be decoded.
int32_t os_movie_video_info(OsMovie* movie, OsMovieVideoInfo* info);
int32_t os_movie_audio_info(OsMovie* movie, OsMovieAudioInfo* info);

// The video frame shown at `ms` milliseconds after the start.
int32_t os_movie_time_to_frame(OsMovie* movie, uint32_t ms);

// Decodes frame n (counted from the video info's start) and converts it into
// `height` rows of `width` 16-bit pixels, `pitch` bytes apart. Frames before
// n that the reader passes are dropped without being converted (and, for
// codecs whose every frame stands alone, without being decoded). Going back
// seeks. MOV_E_END past the last frame or where the file ends;
// MOV_E_BADFRAME for a frame that does not decode (the reader is then past
// it, so reading on always reaches the end). With `pixels` null the frame is
// decoded but not converted.
int32_t os_movie_read_frame(OsMovie* movie, int32_t n, void* pixels, int32_t pitch,
                            int pixelFormat);

// The frame kept as it was decoded, for drawing it without a frame buffer
// between: decodes frame n as os_movie_read_frame does (its results, and a
// frame of a size or form that cannot be converted to `pixelFormat` is
// MOV_E_BADFRAME) and holds it until the next read or hold, or until it is
// released. A decoder that draws each frame over the last one copies the
// frame first while it is held, so hold a frame no longer than it is needed.
int32_t os_movie_hold_frame(OsMovie* movie, int32_t n, int pixelFormat);
void os_movie_release_frame(OsMovie* movie);
bool os_movie_holds_frame(OsMovie* movie);
// The held frame converted as os_movie_read_frame converts it.
int32_t os_movie_convert_held(OsMovie* movie, void* pixels, int32_t pitch, int pixelFormat);
// Whether the held frame's form converts row by row (the packed RGB forms
// the old codecs decode to); other forms only convert whole.
bool os_movie_held_by_rows(OsMovie* movie);
// Pixels x0 .. x0 + count - 1 of row y of the held frame, converted into
// `dst` as os_movie_read_frame converts them; false (nothing written) when no
// frame is held, it does not convert by rows or the span is outside it.
bool os_movie_held_row(OsMovie* movie, int32_t y, int32_t x0, int32_t count, uint16_t* dst,
                       int pixelFormat);
// The same pixels each written twice (2 x count pixels into `dst`), for a
// frame drawn at twice its width.
bool os_movie_held_row_doubled(OsMovie* movie, int32_t y, int32_t x0, int32_t count, uint16_t* dst,
                               int pixelFormat);
// Rows rows[0] .. rows[n - 1] of the held frame, pixels x0 .. x0 + count - 1
// of each, converted as os_movie_held_row gives them (doubled: as
// os_movie_held_row_doubled gives them) into dst, dst + pitch bytes, and so
// on: a frame's whole draw in one call, its form found and its span checked
// once. False (nothing written) where a row is outside the frame, the pitch
// is odd or os_movie_held_row would be false.
bool os_movie_held_rows(OsMovie* movie, const int32_t* rows, int32_t n, int32_t x0, int32_t count, uint16_t* dst,
                        int32_t pitch, bool doubled, int pixelFormat);

// Reads up to `count` audio samples from sample n in the audio info's format
// into `out` (room for `bytes`). Gives the samples read (fewer at the end of
// the stream or where the file ends), or a negative result.
int32_t os_movie_read_audio(OsMovie* movie, int32_t n, int32_t count, void* out,
                            uint32_t bytes);

// Stream times in units of 100 nanoseconds.
int64_t os_movie_duration(OsMovie* movie);
int64_t os_movie_time_per_frame(OsMovie* movie);

// Test seam: the conversions use vector paths up to this many bits wide
// where the CPU has them (512, the default, allows all; 0 leaves the plain
// loops alone).
void os_movie_set_vector_width(int bits);

// Test seams: frames the video reader handed to the decoder, and frames it
// converted whole into rows (a held frame drawn row by row is not counted).
int32_t os_movie_frames_decoded(OsMovie* movie);
int32_t os_movie_frames_converted(OsMovie* movie);
// Test seam: frames held straight from the file (an uncompressed AVI's
// frames, read from a map of the file where its index places them, once the
// first frame held showed them decoding as they lie there); such frames are
// neither demuxed nor handed to the decoder.
int32_t os_movie_frames_mapped(OsMovie* movie);

// Benchmark and test seam: writes an AVI movie of `frames` frames of
// width x height at `fps`, compressed by FFmpeg's own encoder `codec`
// ("cinepak", "msvideo1", "mjpeg", "rawvideo", ...). paint(i, rgb, pitch,
// user) fills frame i as R, G, B bytes. False when the encoder is missing or
// the file cannot be written.
bool os_movie_write_encoded(const char* path, const char* codec, int32_t width, int32_t height, int32_t fps,
                            int32_t frames, void (*paint)(int32_t frame, uint8_t* rgb, int32_t pitch, void* user),
                            void* user);
// Whether FFmpeg here has that encoder: what os_movie_write_encoded needs
// besides a file it can write.
bool os_movie_has_encoder(const char* codec);
