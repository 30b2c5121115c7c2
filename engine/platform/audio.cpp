#include "engine/platform/audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "engine/platform/audio_event.h"

namespace {
// Read when a device is created; changing it later neither starts nor stops the driver of an
// existing device.
std::atomic<bool> g_manualMix{false};

// Four bytes is one frame of 16-bit stereo, the largest frame valid_pcm accepts, so a created
// voice holds at least one whole frame and the mixer's modulo by frames never divides by zero.
constexpr uint32_t kMinBufferBytes = 4;
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;
constexpr uint32_t kDriverFrames = 1024;  // about 46 ms a pull
}  // namespace

// One playing source: a secondary buffer's bytes and its mixing state. Every
// field is guarded by the core's lock.
struct AudioVoice {
  AudioFormat format{};
  uint32_t flags = 0;
  std::vector<uint8_t> data;     // what the mixer plays
  std::vector<uint8_t> staging;  // what Lock hands out; Unlock copies it back
  uint32_t frames = 0;           // whole sample frames in data
  bool playing = false;
  bool looping = false;
  bool lost = false;
  uint32_t pos = 0;   // frame index of the play cursor
  uint32_t frac = 0;  // fraction of a frame, in 2^-32
  uint64_t step = 0;  // frames per output frame, 32.32
  int32_t volume = 0;
  // 16.16 fixed point: 65536 is full level and matches volume 0. SetVolume changes both fields
  // together.
  int32_t gain = 65536;
  std::vector<AudioNotifyPosition> notify;
};

// The state behind a device and its buffers. It outlives the device while buffers remain, because
// their methods still need the lock.
struct AudioCore {
  std::mutex lock;
  std::vector<AudioVoice*> voices;
  // Scratch sums for Mix, two per frame. It grows to the largest request and is then reused, so
  // steady playback allocates nothing.
  std::vector<int32_t> acc;
  int refs = 1;  // the device plus one per live buffer; guarded by lock
  uint32_t level = 0;
  // Reported by GetStatus only; Mix runs the secondary voices whether or not the primary buffer
  // plays.
  bool primaryPlaying = false;
  AudioFormat primaryFormat{};

  // The driver.
  SDL_AudioDeviceID sdlDevice = 0;
  bool sdlAudioInit = false;
  std::thread silentThread;
  // Guards silentStop alone. It is separate from the core's lock so that Release can ask the
  // thread to stop while a mix is running.
  std::mutex silentLock;
  std::condition_variable silentWake;
  bool silentStop = false;

  void Mix(int16_t* out, uint32_t frames);
};

namespace {
// Drops one reference and deletes the core with the last one. The count is read under the lock,
// but the delete waits until the guard is gone, since the guard would otherwise unlock a destroyed
// mutex.
void release_core(AudioCore* core) {
  bool last;
  {
    std::lock_guard<std::mutex> g(core->lock);
    last = --core->refs == 0;
  }
  if (last) delete core;
}

// Accepts only what the mix_voice variants can read. The blockAlign test (16-bit stereo: 2 * 16 /
// 8 = 4) also makes it nonzero, so other code may divide by it, and the lower rate limit of 100
// keeps samplesPerSec / 100 at one frame or more.
bool valid_pcm(const AudioFormat& f) {
  if (f.formatTag != AUD_FORMAT_PCM) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  return f.samplesPerSec >= 100 && f.samplesPerSec <= 200000;
}

// With the core locked. Signals every stop notification of a voice.
void signal_stop(AudioVoice& v) {
  for (const AudioNotifyPosition& n : v.notify) {
    if (n.offset == AUD_NOTIFY_STOP && n.event) n.event->Set();
  }
}

// With the core locked. Signals the notifications whose byte the cursor
// passed: it started at frame `start` and moved `travelled` frames.
void signal_passed(AudioVoice& v, uint32_t start, uint64_t travelled) {
  // With no frames the modulo below would divide by zero.
  if (travelled == 0 || v.frames == 0) return;
  for (const AudioNotifyPosition& n : v.notify) {
    if (n.offset == AUD_NOTIFY_STOP || !n.event) continue;
    uint32_t at = n.offset / v.format.blockAlign;
    // Distance from the start forward to the notification, around the loop. With 100 frames, a
    // start at 90 and 20 frames travelled, frame 5 is (5 + 100 - 90) % 100 = 15 ahead and fires;
    // frame 10 is 20 ahead and waits for the next mix, which starts on it. Adding v.frames first
    // keeps the unsigned subtraction from wrapping.
    uint64_t ahead = (static_cast<uint64_t>(at) + v.frames - start) % v.frames;
    if (ahead < travelled) n.event->Set();
  }
}

// Reads frame i as left and right in the 16-bit range. Mono gives the same value to both sides.
template <int Bits, int Channels>
inline void load_frame(const uint8_t* d, uint32_t i, int32_t& l, int32_t& r) {
  if constexpr (Bits == 8) {
    const uint8_t* p = d + static_cast<size_t>(i) * Channels;
    // 8-bit samples are unsigned with their middle at 128: 128 becomes 0, 0 becomes -32768 and 255
    // becomes 32512.
    l = (static_cast<int32_t>(p[0]) - 128) * 256;
    r = Channels == 2 ? (static_cast<int32_t>(p[1]) - 128) * 256 : l;
  } else {
    const uint8_t* p = d + static_cast<size_t>(i) * Channels * 2;
    // Built from single bytes, low byte first, so neither alignment nor the host's byte order
    // matters. The cast to int16_t restores the sign.
    l = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    r = Channels == 2 ? static_cast<int16_t>(static_cast<uint16_t>(p[2] | (p[3] << 8))) : l;
  }
}

// Adds one voice into the accumulator. Gives the frames the cursor moved and
// whether a buffer played once reached its end.
template <int Bits, int Channels>
uint64_t mix_voice(AudioVoice& v, int32_t* acc, uint32_t frames, bool& ended) {
  const uint8_t* d = v.data.data();
  const uint32_t n = v.frames;
  // The step splits into whole frames and a 32-bit fraction. A 44100 Hz voice has whole 2 and part
  // 0; an 11025 Hz voice has whole 0 and part 0x80000000, so each source frame serves two output
  // frames.
  const uint32_t whole = static_cast<uint32_t>(v.step >> 32);
  const uint32_t part = static_cast<uint32_t>(v.step);
  const int32_t gain = v.gain;
  uint64_t travelled = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    int32_t l, r;
    load_frame<Bits, Channels>(d, v.pos, l, r);
    // Between two source frames the sample is interpolated linearly; exactly on a frame the second
    // read is skipped.
    if (v.frac != 0) {
      // The neighbour of the last frame is frame 0 in a loop, which joins the ends smoothly. In a
      // buffer played once it is the last frame itself, so nothing is read past the data.
      uint32_t next = v.pos + 1 < n ? v.pos + 1 : (v.looping ? 0 : v.pos);
      int32_t l1, r1;
      load_frame<Bits, Channels>(d, next, l1, r1);
      // The top 16 bits of the fraction are the weight. Halfway, t is 32768, and samples 1000 and
      // 2000 give 1000 + (1000 * 32768 >> 16) = 1500.
      int64_t t = v.frac >> 16;
      l += static_cast<int32_t>((static_cast<int64_t>(l1 - l) * t) >> 16);
      r += static_cast<int32_t>((static_cast<int64_t>(r1 - r) * t) >> 16);
    }
    // Gain never exceeds 65536, so the product of a 16-bit sample still fits in 32 bits.
    acc[2 * i] += (l * gain) >> 16;
    acc[2 * i + 1] += (r * gain) >> 16;

    // The sum is taken in 64 bits so that the carry out of the fraction survives as bit 32 and
    // adds one frame to the move.
    uint64_t f = static_cast<uint64_t>(v.frac) + part;
    v.frac = static_cast<uint32_t>(f);
    uint64_t move = static_cast<uint64_t>(whole) + (f >> 32);
    uint64_t p = v.pos + move;
    if (p >= n) {
      if (!v.looping) {
        // Counts only the frames left up to the end, so notifications on the last frames still
        // fire but none from the start of the buffer do.
        travelled += n - v.pos;
        // The cursor goes back to the start, so the next Play begins the sound again. Stop, in
        // contrast, leaves the cursor where it is.
        v.pos = 0;
        v.frac = 0;
        ended = true;
        return travelled;
      }
      // A modulo rather than one subtraction, because a high-rate voice may step over a very short
      // loop several times in one move.
      p %= n;
    }
    travelled += move;
    v.pos = static_cast<uint32_t>(p);
  }
  return travelled;
}

using MixFn = uint64_t (*)(AudioVoice&, int32_t*, uint32_t, bool&);
// Picks the variant once per voice and mix, which keeps format tests out of the sample loop. It
// relies on valid_pcm having admitted only 8 or 16 bits and one or two channels.
MixFn mix_fn(const AudioFormat& f) {
  if (f.bitsPerSample == 8) return f.channels == 2 ? mix_voice<8, 2> : mix_voice<8, 1>;
  return f.channels == 2 ? mix_voice<16, 2> : mix_voice<16, 1>;
}

// SDL gives the length in bytes; an output frame is two 16-bit samples, hence the division by 4.
void sdl_callback(void* user, Uint8* stream, int len) {
  auto* core = static_cast<AudioCore*>(user);
  core->Mix(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / 4);
}

// Pulls the mixer at the output rate when no device plays it, so that buffers
// end and streams refill as they would with sound.
void silent_driver(AudioCore* core) {
  using clock = std::chrono::steady_clock;
  // The frames due are worked out from this fixed start, not from the sleeps, so late wake-ups and
  // rounding do not add up: 10 ms makes 220 frames due and 20 ms makes 441.
  const auto start = clock::now();
  uint64_t mixed = 0;
  std::vector<int16_t> scratch(kDriverFrames * 2);
  std::unique_lock<std::mutex> g(core->silentLock);
  while (!core->silentStop) {
    // The stop lock is not held while mixing, so Release can set the flag without waiting for the
    // mix to finish.
    g.unlock();
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(clock::now() - start).count();
    uint64_t due = static_cast<uint64_t>(us) * AUD_OUTPUT_RATE / 1000000;
    while (mixed < due) {
      // After a long delay the backlog is mixed in pieces no larger than the scratch buffer.
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - mixed, kDriverFrames));
      core->Mix(scratch.data(), n);
      mixed += n;
    }
    g.lock();
    // Sleeps up to 10 ms but wakes at once when Release sets the flag and notifies.
    core->silentWake.wait_for(g, std::chrono::milliseconds(10), [core] { return core->silentStop; });
  }
}
}  // namespace

void AudioCore::Mix(int16_t* out, uint32_t frames) {
  // Held for the whole mix, including the notification signals. A thread woken by an event that
  // then calls a buffer method waits here until the mix is done.
  std::lock_guard<std::mutex> g(lock);
  if (acc.size() < static_cast<size_t>(frames) * 2) acc.resize(static_cast<size_t>(frames) * 2);
  std::fill(acc.begin(), acc.begin() + static_cast<size_t>(frames) * 2, 0);
  for (AudioVoice* v : voices) {
    if (!v->playing || v->frames == 0) continue;
    // Taken before mixing, because mix_voice moves the cursor and resets it to 0 at the end of a
    // sound, while signal_passed needs to know where it began.
    uint32_t start = v->pos;
    bool ended = false;
    uint64_t travelled = mix_fn(v->format)(*v, acc.data(), frames, ended);
    signal_passed(*v, start, travelled);
    if (ended) {
      v->playing = false;
      v->looping = false;
      signal_stop(*v);
    }
  }
  for (size_t i = 0; i < static_cast<size_t>(frames) * 2; ++i) {
    // Clamped only after all voices are summed, so loud passages saturate instead of wrapping:
    // 30000 + 10000 gives 32767. Voices of opposite sign can still cancel before the limit
    // applies.
    out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
  }
}

// ---------------------------------------------------------------- device

namespace {
// Opening the sound device on a machine without one makes the sound
// libraries below SDL write their complaints to the standard error; the
// game says it once in its own words instead.
class QuietStderr {
 public:
  // Points the standard error at /dev/null until the destructor puts it back. Pending output is
  // flushed first so that it still reaches the old target. If the old descriptor cannot be
  // duplicated nothing is redirected, since it could not be restored.
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

std::atomic<bool> g_saidSilent{false};
}  // namespace

int32_t audio_create_device(AudioDevice** device) {
  if (!device) return AUD_E_INVALIDARG;
  *device = nullptr;
  auto* core = new (std::nothrow) AudioCore;
  auto* dev = new (std::nothrow) AudioDevice;
  if (!core || !dev) {
    delete core;
    delete dev;
    return AUD_E_OUTOFMEMORY;
  }
  dev->core_ = core;
  if (!g_manualMix) {
    // Lives only to the end of this block, so the game's own message further down goes to the real
    // standard error.
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      core->sdlAudioInit = true;
      SDL_AudioSpec want{}, have{};
      want.freq = AUD_OUTPUT_RATE;
      want.format = AUDIO_S16SYS;
      want.channels = AUD_OUTPUT_CHANNELS;
      want.samples = kDriverFrames;
      want.callback = sdl_callback;
      want.userdata = core;
      // Allowing no changes (the last argument) makes SDL convert for the hardware, so the
      // callback can count on 16-bit stereo at the output rate.
      core->sdlDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
      if (core->sdlDevice == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        core->sdlAudioInit = false;
      } else {
        // SDL opens a device paused; the callback starts pulling only after this call.
        SDL_PauseAudioDevice(core->sdlDevice, 0);
      }
    }
    // Covers both failures, no audio subsystem and no device. Either way the voices advance at the
    // normal pace.
    if (core->sdlDevice == 0) core->silentThread = std::thread(silent_driver, core);
  }
  // The exchange lets only the first silent device print the message, even if several are created.
  if (!g_manualMix && core->sdlDevice == 0 && !g_saidSilent.exchange(true))
    std::fputs("SV: no sound device could be opened; the game runs without sound.\n", stderr);
  *device = dev;
  return AUD_OK;
}

void audio_set_manual_mix(bool manual) { g_manualMix = manual; }
bool audio_manual_mix() { return g_manualMix; }

// Converts hundredths of a decibel to an amplitude factor, 10^(volume / 2000): -2000, or -20 dB,
// gives 0.1 * 65536, rounded to 6554. The minimum is cut to true silence, where the formula would
// still round to 1.
int32_t audio_volume_gain(int32_t volume) {
  if (volume <= AUD_VOLUME_MIN) return 0;
  if (volume >= 0) return 65536;
  return static_cast<int32_t>(std::lround(std::pow(10.0, volume / 2000.0) * 65536.0));
}

int32_t AudioDevice::SetCooperativeLevel(void* /*window*/, uint32_t level) {
  if (level < AUD_LEVEL_NORMAL || level > 4) return AUD_E_INVALIDARG;
  std::lock_guard<std::mutex> g(core_->lock);
  core_->level = level;
  return AUD_OK;
}

int32_t AudioDevice::CreateSoundBuffer(const AudioBufferDesc* desc, AudioBuffer** buffer) {
  if (!buffer) return AUD_E_INVALIDARG;
  *buffer = nullptr;
  if (!desc) return AUD_E_INVALIDARG;
  if (desc->size != AUD_BUFFERDESC_SIZE_SHORT && desc->size != AUD_BUFFERDESC_SIZE_LONG) {
    return AUD_E_INVALIDARG;
  }
  {
    std::lock_guard<std::mutex> g(core_->lock);
    // Level 0 means SetCooperativeLevel has not succeeded yet.
    if (core_->level == 0) return AUD_ERR_PRIOLEVELNEEDED;
  }
  AudioVoice* voice = nullptr;
  // A primary buffer gets no voice. The null voice_ is how the AudioBuffer methods recognise it
  // later.
  if (desc->flags & AUD_BUF_PRIMARY) {
    if (desc->bufferBytes != 0 || desc->format) return AUD_E_INVALIDARG;
  } else {
    if (!desc->format) return AUD_E_INVALIDARG;
    if (!valid_pcm(*desc->format)) return AUD_ERR_BADFORMAT;
    if (desc->bufferBytes < kMinBufferBytes || desc->bufferBytes > kMaxBufferBytes) {
      return AUD_E_INVALIDARG;
    }
    voice = new (std::nothrow) AudioVoice;
    if (!voice) return AUD_E_OUTOFMEMORY;
    try {
      voice->data.assign(desc->bufferBytes, 0);
      voice->staging.assign(desc->bufferBytes, 0);
    } catch (const std::bad_alloc&) {
      delete voice;
      return AUD_E_OUTOFMEMORY;
    }
    voice->format = *desc->format;
    voice->flags = desc->flags;
    voice->frames = desc->bufferBytes / voice->format.blockAlign;
    // Source frames per output frame in 32.32 fixed point; 44100 Hz gives exactly 2 << 32. The
    // shift is done in 64 bits because the rate would not survive it in 32.
    voice->step = (static_cast<uint64_t>(voice->format.samplesPerSec) << 32) / AUD_OUTPUT_RATE;
  }
  auto* b = new (std::nothrow) AudioBuffer;
  if (!b) {
    delete voice;
    return AUD_E_OUTOFMEMORY;
  }
  b->core_ = core_;
  b->voice_ = voice;
  std::lock_guard<std::mutex> g(core_->lock);
  // The buffer's own reference, given back in AudioBuffer::Release. Once the voice is in the list
  // the driver can see it, so it is added last, fully set up.
  ++core_->refs;
  if (voice) core_->voices.push_back(voice);
  *buffer = b;
  return AUD_OK;
}

void AudioDevice::Release() {
  AudioCore* core = core_;
  // The driver stops first, without the core locked: closing the device
  // waits for a running callback, which takes the lock.
  if (core->sdlDevice) {
    SDL_CloseAudioDevice(core->sdlDevice);
    core->sdlDevice = 0;
  }
  if (core->sdlAudioInit) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    core->sdlAudioInit = false;
  }
  if (core->silentThread.joinable()) {
    {
      // Setting the flag under the lock closes the gap between the thread's test of it and its
      // sleep, in which the wake-up would be lost.
      std::lock_guard<std::mutex> g(core->silentLock);
      core->silentStop = true;
    }
    core->silentWake.notify_all();
    core->silentThread.join();
  }
  // The core was copied to a local first, since core_ is gone after this. The core itself stays
  // while buffers still hold references.
  delete this;
  release_core(core);
}

void AudioDevice::Mix(int16_t* out, uint32_t frames) {
  if (out && frames) core_->Mix(out, frames);
}

bool AudioDevice::HasOutput() const { return core_->sdlDevice != 0; }

// ---------------------------------------------------------------- buffers

int32_t AudioBuffer::GetStatus(uint32_t* status) {
  if (!status) return AUD_E_INVALIDARG;
  std::lock_guard<std::mutex> g(core_->lock);
  if (!voice_) {
    *status = core_->primaryPlaying ? (AUD_STATUS_PLAYING | AUD_STATUS_LOOPING) : 0;
    return AUD_OK;
  }
  uint32_t s = 0;
  if (voice_->playing) s |= AUD_STATUS_PLAYING;
  if (voice_->playing && voice_->looping) s |= AUD_STATUS_LOOPING;
  if (voice_->lost) s |= AUD_STATUS_BUFFERLOST;
  *status = s;
  return AUD_OK;
}

int32_t AudioBuffer::GetCaps(uint32_t* flags, uint32_t* bytes) {
  std::lock_guard<std::mutex> g(core_->lock);
  if (flags) *flags = voice_ ? voice_->flags : AUD_BUF_PRIMARY;
  if (bytes) *bytes = voice_ ? static_cast<uint32_t>(voice_->data.size()) : 0;
  return AUD_OK;
}

int32_t AudioBuffer::GetFormat(AudioFormat* format) {
  if (!format) return AUD_E_INVALIDARG;
  std::lock_guard<std::mutex> g(core_->lock);
  *format = voice_ ? voice_->format : core_->primaryFormat;
  return AUD_OK;
}

// Hands out part of the staging copy, so the mixer goes on playing the old bytes until Unlock. The
// core's lock is held only during this call, not until Unlock.
int32_t AudioBuffer::Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                          void** part2, uint32_t* bytes2, uint32_t flags) {
  if (!part1 || !bytes1) return AUD_E_INVALIDARG;
  *part1 = nullptr;
  *bytes1 = 0;
  if (part2) *part2 = nullptr;
  if (bytes2) *bytes2 = 0;
  // voice_ is set at creation and stays the same until Release, so it can be tested before taking
  // the lock.
  if (!voice_) return AUD_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  AudioVoice& v = *voice_;
  const uint32_t size = static_cast<uint32_t>(v.data.size());
  if (v.lost) return AUD_ERR_BUFFERLOST;
  if (flags & AUD_LOCK_FROMWRITECURSOR) {
    // The write cursor lies 10 ms past the play cursor and replaces the caller's offset. For
    // 16-bit mono at 22050 Hz that is 2 * 220 = 440 bytes.
    uint32_t ahead = v.format.blockAlign * (v.format.samplesPerSec / 100);
    offset = static_cast<uint32_t>((static_cast<uint64_t>(v.pos) * v.format.blockAlign + ahead) % size);
  }
  if (flags & AUD_LOCK_ENTIREBUFFER) bytes = size;
  if (offset >= size || bytes == 0 || bytes > size) return AUD_E_INVALIDARG;
  // The range may wrap: in a 1000-byte buffer, 300 bytes from offset 900 become 100 bytes at the
  // end and 200 at the start.
  uint32_t first = std::min(bytes, size - offset);
  uint32_t second = bytes - first;
  if (second && (!part2 || !bytes2)) return AUD_E_INVALIDARG;
  // The staging region is refreshed from the live data first, so bytes the caller leaves alone go
  // back unchanged.
  std::memcpy(v.staging.data() + offset, v.data.data() + offset, first);
  *part1 = v.staging.data() + offset;
  *bytes1 = first;
  if (second) {
    std::memcpy(v.staging.data(), v.data.data(), second);
    *part2 = v.staging.data();
    *bytes2 = second;
  }
  return AUD_OK;
}

int32_t AudioBuffer::Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) {
  if (!voice_) return AUD_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  AudioVoice& v = *voice_;
  uint8_t* base = v.staging.data();
  const size_t size = v.staging.size();
  // Copies one region back to the live data if it lies wholly inside staging. A null or empty
  // region counts as done, so a lock without a second part can be unlocked with nulls. Comparing n
  // with size - off avoids an addition that could overflow.
  auto put_back = [&](void* p, uint32_t n) -> bool {
    if (!p || n == 0) return true;
    auto* b = static_cast<uint8_t*>(p);
    if (b < base || b > base + size) return false;
    size_t off = static_cast<size_t>(b - base);
    if (n > size - off) return false;
    std::memcpy(v.data.data() + off, b, n);
    return true;
  };
  if (!put_back(part1, bytes1) || !put_back(part2, bytes2)) return AUD_E_INVALIDARG;
  return AUD_OK;
}

int32_t AudioBuffer::Play(uint32_t flags) {
  std::lock_guard<std::mutex> g(core_->lock);
  if (!voice_) {
    if (!(flags & AUD_PLAY_LOOPING)) return AUD_E_INVALIDARG;
    core_->primaryPlaying = true;
    return AUD_OK;
  }
  if (voice_->lost) return AUD_ERR_BUFFERLOST;
  // The cursor is not touched, so a stopped buffer resumes where it was, and Play on a playing
  // buffer only changes whether it loops.
  voice_->playing = true;
  voice_->looping = (flags & AUD_PLAY_LOOPING) != 0;
  return AUD_OK;
}

int32_t AudioBuffer::Stop() {
  std::lock_guard<std::mutex> g(core_->lock);
  if (!voice_) {
    core_->primaryPlaying = false;
    return AUD_OK;
  }
  // Stop notifications fire only on a real change from playing to stopped; a second Stop signals
  // nothing.
  if (voice_->playing) {
    voice_->playing = false;
    voice_->looping = false;
    signal_stop(*voice_);
  }
  return AUD_OK;
}

int32_t AudioBuffer::SetCurrentPosition(uint32_t playPos) {
  if (!voice_) return AUD_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  if (voice_->lost) return AUD_ERR_BUFFERLOST;
  if (playPos >= voice_->data.size()) return AUD_E_INVALIDARG;
  // Rounds down to a whole frame: byte 7 with 4-byte frames becomes frame 1. Clearing the fraction
  // starts the sound exactly on that frame.
  voice_->pos = playPos / voice_->format.blockAlign;
  voice_->frac = 0;
  return AUD_OK;
}

int32_t AudioBuffer::GetCurrentPosition(uint32_t* playPos, uint32_t* writePos) {
  if (!voice_) return AUD_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  const AudioVoice& v = *voice_;
  uint32_t play = v.pos * v.format.blockAlign;
  if (playPos) *playPos = play;
  if (writePos) {
    // While the buffer plays, the write cursor is reported 10 ms ahead of the play cursor,
    // wrapping at the end; when stopped, the two are equal.
    uint32_t ahead = v.playing ? v.format.blockAlign * (v.format.samplesPerSec / 100) : 0;
    *writePos = static_cast<uint32_t>((static_cast<uint64_t>(play) + ahead) % v.data.size());
  }
  return AUD_OK;
}

int32_t AudioBuffer::SetVolume(int32_t volume) {
  if (!voice_) return AUD_ERR_INVALIDCALL;
  if (volume < AUD_VOLUME_MIN || volume > AUD_VOLUME_MAX) return AUD_E_INVALIDARG;
  int32_t gain = audio_volume_gain(volume);
  std::lock_guard<std::mutex> g(core_->lock);
  if (!(voice_->flags & AUD_BUF_CTRLVOLUME)) return AUD_ERR_CONTROLUNAVAIL;
  voice_->volume = volume;
  voice_->gain = gain;
  return AUD_OK;
}

int32_t AudioBuffer::GetVolume(int32_t* volume) {
  if (!volume) return AUD_E_INVALIDARG;
  if (!voice_) return AUD_ERR_INVALIDCALL;
  std::lock_guard<std::mutex> g(core_->lock);
  if (!(voice_->flags & AUD_BUF_CTRLVOLUME)) return AUD_ERR_CONTROLUNAVAIL;
  *volume = voice_->volume;
  return AUD_OK;
}

int32_t AudioBuffer::SetFormat(const AudioFormat* format) {
  if (voice_) return AUD_ERR_INVALIDCALL;
  if (!format) return AUD_E_INVALIDARG;
  if (!valid_pcm(*format)) return AUD_ERR_BADFORMAT;
  std::lock_guard<std::mutex> g(core_->lock);
  if (core_->level < AUD_LEVEL_PRIORITY) return AUD_ERR_PRIOLEVELNEEDED;
  // Only remembered for GetFormat. The mix stays 16-bit stereo at AUD_OUTPUT_RATE whatever is set
  // here.
  core_->primaryFormat = *format;
  return AUD_OK;
}

int32_t AudioBuffer::Restore() {
  std::lock_guard<std::mutex> g(core_->lock);
  // Only the flag is cleared: the sound data and cursor are kept, and playback does not restart by
  // itself.
  if (voice_) voice_->lost = false;
  return AUD_OK;
}

int32_t AudioBuffer::QueryNotify(AudioNotify** notify) {
  if (!notify) return AUD_E_INVALIDARG;
  *notify = nullptr;
  if (!voice_) return AUD_E_NOINTERFACE;
  {
    std::lock_guard<std::mutex> g(core_->lock);
    if (!(voice_->flags & AUD_BUF_CTRLPOSITIONNOTIFY)) return AUD_E_NOINTERFACE;
  }
  // The interface keeps a plain pointer to this buffer and takes no reference.
  auto* n = new (std::nothrow) AudioNotify(this);
  if (!n) return AUD_E_OUTOFMEMORY;
  *notify = n;
  return AUD_OK;
}

void AudioBuffer::InjectLost() {
  std::lock_guard<std::mutex> g(core_->lock);
  if (voice_) {
    voice_->lost = true;
    if (voice_->playing) {
      voice_->playing = false;
      voice_->looping = false;
      signal_stop(*voice_);
    }
  }
}

void AudioBuffer::Release() {
  AudioCore* core = core_;
  {
    std::lock_guard<std::mutex> g(core->lock);
    if (voice_) {
      auto& vs = core->voices;
      // Taken out of the list under the lock, so no mix can be using the voice or find it
      // afterwards; only then is it deleted.
      vs.erase(std::remove(vs.begin(), vs.end(), voice_), vs.end());
    }
  }
  delete voice_;
  delete this;
  release_core(core);
}

int32_t AudioNotify::SetNotificationPositions(uint32_t count, const AudioNotifyPosition* positions) {
  if (count && !positions) return AUD_E_INVALIDARG;
  // Never null here, because QueryNotify refuses the primary buffer.
  AudioVoice* v = buffer_->voice_;
  std::lock_guard<std::mutex> g(buffer_->core_->lock);
  // A playing voice keeps its list, so positions cannot change between two mixes of a running
  // sound.
  if (v->playing) return AUD_ERR_INVALIDCALL;
  for (uint32_t i = 0; i < count; ++i) {
    if (!positions[i].event) return AUD_E_INVALIDARG;
    if (positions[i].offset != AUD_NOTIFY_STOP && positions[i].offset >= v->data.size()) {
      return AUD_E_INVALIDARG;
    }
  }
  // Reached only after every entry has passed, so a refused call leaves the earlier positions in
  // place. A count of 0 clears them.
  v->notify.assign(positions, positions + count);
  return AUD_OK;
}

void AudioNotify::Release() { delete this; }
