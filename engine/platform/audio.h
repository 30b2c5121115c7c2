// The sound device: one device object, secondary buffers in their own PCM
// formats, a primary buffer that only holds the output format, and a mixer
// core that mixes every playing buffer into 16-bit stereo at 22050 Hz.
//
// In the program an SDL audio device pulls the mixer; when no device opens a
// silent driver thread pulls it at the same pace, so streams still advance.
// Tests switch the layer to manual mixing and step the mixer by hand.
//
// Results are 32-bit codes: 0 success, negative values failures, with the
// values the sound code records in the error record (flag 0).
#pragma once
#include <cstddef>
#include <cstdint>

class AudioEvent;

// Results.
constexpr int32_t AUD_OK = 0;
constexpr int32_t AUD_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t AUD_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t AUD_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t AUD_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t AUD_ERR_CONTROLUNAVAIL = static_cast<int32_t>(0x8878001Eu);
constexpr int32_t AUD_ERR_INVALIDCALL = static_cast<int32_t>(0x88780032u);
constexpr int32_t AUD_ERR_PRIOLEVELNEEDED = static_cast<int32_t>(0x88780046u);
constexpr int32_t AUD_ERR_BADFORMAT = static_cast<int32_t>(0x88780064u);
constexpr int32_t AUD_ERR_NODRIVER = static_cast<int32_t>(0x88780078u);
constexpr int32_t AUD_ERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);

// Cooperative levels.
constexpr uint32_t AUD_LEVEL_NORMAL = 1;
constexpr uint32_t AUD_LEVEL_PRIORITY = 2;

// Buffer description flags.
constexpr uint32_t AUD_BUF_PRIMARY = 0x1;
constexpr uint32_t AUD_BUF_STATIC = 0x2;
constexpr uint32_t AUD_BUF_CTRLVOLUME = 0x80;
constexpr uint32_t AUD_BUF_CTRLPOSITIONNOTIFY = 0x100;
constexpr uint32_t AUD_BUF_GETCURRENTPOSITION2 = 0x10000;

// Sizes a description may declare: the short form and the form with the
// 3D-algorithm field; the fields past the short form must be zero.
constexpr uint32_t AUD_BUFFERDESC_SIZE_SHORT = 20;
constexpr uint32_t AUD_BUFFERDESC_SIZE_LONG = 36;

// Status bits.
constexpr uint32_t AUD_STATUS_PLAYING = 0x1;
constexpr uint32_t AUD_STATUS_BUFFERLOST = 0x2;
constexpr uint32_t AUD_STATUS_LOOPING = 0x4;

// Play flags.
constexpr uint32_t AUD_PLAY_LOOPING = 0x1;

// Lock flags.
constexpr uint32_t AUD_LOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t AUD_LOCK_ENTIREBUFFER = 0x2;

// Volume in hundredths of a decibel.
constexpr int32_t AUD_VOLUME_MIN = -10000;
constexpr int32_t AUD_VOLUME_MAX = 0;

// The notification offset that fires when the buffer stops.
constexpr uint32_t AUD_NOTIFY_STOP = 0xFFFFFFFFu;

constexpr uint16_t AUD_FORMAT_PCM = 1;

// The output of the mixer.
constexpr uint32_t AUD_OUTPUT_RATE = 22050;
constexpr uint32_t AUD_OUTPUT_CHANNELS = 2;

// A wave format record (the fields of the 18-byte record, without the extra
// bytes, which the mixer never needs).
struct AudioFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t extraSize;
};

struct AudioBufferDesc {
  uint32_t size;  // AUD_BUFFERDESC_SIZE_SHORT or _LONG
  uint32_t flags;
  uint32_t bufferBytes;
  uint32_t reserved;
  const AudioFormat* format;
  uint32_t algorithm[4];  // only in the long form; must be zero
};

struct AudioNotifyPosition {
  uint32_t offset;  // a byte offset in the buffer, or AUD_NOTIFY_STOP
  AudioEvent* event;
};

class AudioBuffer;

// A buffer's position-notification interface. Release it before the buffer.
class AudioNotify {
 public:
  // Only while the buffer is stopped; replaces the earlier positions. Offsets
  // must lie inside the buffer (or be AUD_NOTIFY_STOP).
  int32_t SetNotificationPositions(uint32_t count, const AudioNotifyPosition* positions);
  void Release();

 private:
  friend class AudioBuffer;
  explicit AudioNotify(AudioBuffer* buffer) : buffer_(buffer) {}
  AudioBuffer* buffer_;
};

struct AudioCore;
struct AudioVoice;

class AudioBuffer {
 public:
  int32_t GetStatus(uint32_t* status);
  int32_t GetCaps(uint32_t* flags, uint32_t* bytes);
  int32_t GetFormat(AudioFormat* format);
  // Up to two regions: the second is set when the range wraps past the end.
  int32_t Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1, void** part2,
               uint32_t* bytes2, uint32_t flags);
  int32_t Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2);
  int32_t Play(uint32_t flags);
  int32_t Stop();
  int32_t SetCurrentPosition(uint32_t playPos);
  int32_t GetCurrentPosition(uint32_t* playPos, uint32_t* writePos);
  int32_t SetVolume(int32_t volume);
  int32_t GetVolume(int32_t* volume);
  int32_t SetFormat(const AudioFormat* format);  // the primary buffer only
  int32_t Restore();
  int32_t QueryNotify(AudioNotify** notify);
  void Release();

  // Test seam: the buffer behaves as lost until it is restored.
  void InjectLost();

 private:
  friend class AudioDevice;
  friend class AudioNotify;
  AudioBuffer() = default;
  ~AudioBuffer() = default;
  AudioCore* core_ = nullptr;
  AudioVoice* voice_ = nullptr;  // null for the primary buffer
};

class AudioDevice {
 public:
  int32_t SetCooperativeLevel(void* window, uint32_t level);
  int32_t CreateSoundBuffer(const AudioBufferDesc* desc, AudioBuffer** buffer);
  // Ends the output. Buffers still alive stay valid objects but are mixed no
  // more; each is released by its owner.
  void Release();

  // The mixer core: mixes every playing buffer into frames of interleaved
  // 16-bit stereo at AUD_OUTPUT_RATE, advancing their play positions and
  // signalling their notifications. Called by the driver, or by tests.
  void Mix(int16_t* out, uint32_t frames);

  // True when a real output device (not the silent driver) plays the mix.
  bool HasOutput() const;

 private:
  friend int32_t audio_create_device(AudioDevice** device);
  AudioDevice() = default;
  ~AudioDevice() = default;
  AudioCore* core_ = nullptr;
};

// Creates the device object on the default output device.
int32_t audio_create_device(AudioDevice** device);

// Test seam: devices created while manual mixing is on have no driver; only
// AudioDevice::Mix advances them.
void audio_set_manual_mix(bool manual);
bool audio_manual_mix();

// The gain factor (1.0 = 65536) for a volume in hundredths of a decibel.
int32_t audio_volume_gain(int32_t volume);
