/*
 * Plays a movie's sound through a looping buffer that a timer keeps topped up. Prepare works out
 * the sizes CreateBuffer needs, Start fills the buffer and sets the timer going, and each tick
 * refills the part already played. writePos_ is the byte offset of the next write in the buffer,
 * and next_ the next sample to read from the movie. Both move together in Fill, while FillSilence
 * moves writePos_ alone.
 */
#include "engine/movie/movie_sound.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "engine/platform/clock.h"

namespace {

// Holds an exchanged-in flag and always gives it back, on every way out.
class FlagHold {
 public:
  explicit FlagHold(std::atomic<int>& flag) : flag_(flag), was_(flag.exchange(1)) {}
  ~FlagHold() {
    // Only the holder that found the flag clear resets it, so a second holder can't drop the first
    // one's claim.
    if (!was_) flag_.exchange(0);
  }
  bool WasSet() const { return was_ != 0; }

 private:
  std::atomic<int>& flag_;
  int was_;
};

}  // namespace

bool CMovieSound::Prepare(OsMovie* movie, const OsMovieAudioInfo& info) {
  movie_ = movie;
  info_ = info;
  sampleSize_ = info.sampleSize ? info.sampleSize : 1;
  if (info.avgBytesPerSec == 0) return false;
  uint64_t bytes = static_cast<uint64_t>(kBufferMs) * info.avgBytesPerSec / 1000;
  // A negative length counts as empty. The buffer is the smaller of kBufferMs of sound and the
  // whole sound, cut to whole samples. The duration uses the uncut size: 88200 bytes at 44100
  // bytes per second give 2000 ms.
  uint64_t whole = static_cast<uint64_t>(info.length > 0 ? info.length : 0) * sampleSize_;
  bytes = std::min(bytes, whole);
  bytes -= bytes % sampleSize_;
  bufferBytes_ = static_cast<uint32_t>(bytes);
  durationMs_ = static_cast<uint32_t>(whole * 1000 / info.avgBytesPerSec);
  format_ = {AUD_FORMAT_PCM, info.channels, info.samplesPerSec, info.avgBytesPerSec,
             info.blockAlign, info.bitsPerSample, 0};
  return bufferBytes_ > 0;
}

int32_t CMovieSound::CreateBuffer(AudioDevice* device) {
  if (!device || bufferBytes_ == 0) return AUD_E_INVALIDARG;
  AudioBufferDesc desc{};
  desc.size = AUD_BUFFERDESC_SIZE_LONG;
  desc.flags = AUD_BUF_CTRLVOLUME;
  desc.bufferBytes = bufferBytes_;
  desc.format = &format_;
  return device->CreateSoundBuffer(&desc, &buffer_);
}

void CMovieSound::Prime() {
  if (!buffer_) return;
  writePos_ = 0;
  first_ = info_.start;
  end_ = info_.start + info_.length;
  next_ = first_;
  buffer_->SetCurrentPosition(0);
  // Filling the whole buffer wraps writePos_ back to 0, level with the play position just set.
  Fill(bufferBytes_);
  primed_ = true;
}

bool CMovieSound::Fill(uint32_t bytes) {
  void* p[2] = {nullptr, nullptr};
  uint32_t n[2] = {0, 0};
  if (buffer_->Lock(writePos_, bytes, &p[0], &n[0], &p[1], &n[1], 0) != AUD_OK) return false;
  bool ok = true;
  for (int k = 0; k < 2; ++k) {
    if (!p[k] || n[k] == 0) continue;
    // Past end_ nothing is wanted, so a piece of pure silence still counts as success. Only a read
    // that gives less than was asked makes the result false.
    int32_t left = std::max(end_ - next_, 0);
    int32_t want = std::min<int32_t>(left, static_cast<int32_t>(n[k] / sampleSize_));
    int32_t got = want > 0 ? os_movie_read_audio(movie_, next_, want, p[k], n[k]) : 0;
    if (got < 0) got = 0;
    if (got < want) ok = false;
    next_ += got;
    // What the stream could not give is silence, never stale sound.
    uint32_t used = static_cast<uint32_t>(got) * sampleSize_;
    if (used < n[k]) std::memset(static_cast<uint8_t*>(p[k]) + used, 0, n[k] - used);
  }
  // The locked range may come as two pieces when it runs over the buffer's end. In a 1000-byte
  // buffer, 300 bytes from 900 are 100 and 200, and writePos_ becomes 200.
  writePos_ = (writePos_ + n[0] + n[1]) % bufferBytes_;
  buffer_->Unlock(p[0], n[0], p[1], n[1]);
  return ok;
}

bool CMovieSound::FillSilence(uint32_t bytes) {
  void* p[2] = {nullptr, nullptr};
  uint32_t n[2] = {0, 0};
  if (buffer_->Lock(writePos_, bytes, &p[0], &n[0], &p[1], &n[1], 0) != AUD_OK) return false;
  // 8-bit PCM is unsigned, so its silence is the midpoint 0x80 rather than 0.
  const int silence = info_.bitsPerSample == 16 ? 0 : 0x80;
  for (int k = 0; k < 2; ++k)
    if (p[k]) std::memset(p[k], silence, n[k]);
  writePos_ = (writePos_ + n[0] + n[1]) % bufferBytes_;
  buffer_->Unlock(p[0], n[0], p[1], n[1]);
  return true;
}

void CMovieSound::Start() {
  if (!buffer_) return;
  timer_.Stop();
  // Pause leaves primed_ set, so a resume keeps the buffer's contents and position. Otherwise the
  // sound begins again from its first sample.
  if (!primed_) {
    Prime();
    playedBeforePause_ = 0;
  }
  buffer_->Play(AUD_PLAY_LOOPING);
  // The time already played before a pause counts toward the duration.
  startTime_ = os_tick_count() - playedBeforePause_;
  timer_.Start(kTimerMs, [this] { return OnTimer(); });
  primed_ = false;
}

bool CMovieSound::OnTimer() {
  bool ok = Tick();
  bool ended = enabled_.load() && os_tick_count() - startTime_.load() >= durationMs_;
  if (!ok || ended) {
    // The sound is over for the rest of the movie; the timer ends itself.
    if (buffer_) buffer_->Stop();
    return false;
  }
  return true;
}

bool CMovieSound::Tick() {
  if (!enabled_.load()) return true;
  FlagHold bufferHold(bufferBusy_);
  FlagHold tickHold(tickBusy_);
  if (tickHold.WasSet()) return false;
  if (!buffer_) return false;
  // Unsigned subtraction keeps the elapsed time right when the tick count wraps.
  uint32_t elapsed = os_tick_count() - startTime_.load();
  if (elapsed >= durationMs_) {
    buffer_->Stop();
    return true;
  }
  uint32_t play = 0, write = 0;
  if (buffer_->GetCurrentPosition(&play, &write) != AUD_OK) return false;
  // The bytes from writePos_ round to the play position have been heard and may be overwritten.
  // With 1000 bytes, writePos_ 800 and play 300, that is 200 + 300 = 500.
  uint32_t free = play >= writePos_ ? play - writePos_ : bufferBytes_ - writePos_ + play;
  free -= free % sampleSize_;
  if (free == 0) return false;
  uint64_t left = static_cast<uint64_t>(std::max(end_ - next_, 0)) * sampleSize_;
  if (left == 0) return FillSilence(free);
  if (left >= free) return Fill(free);
  bool ok = Fill(static_cast<uint32_t>(left));
  // The silence is written before ok is tested, so the looping buffer doesn't repeat old sound
  // after the end even when the last read fell short.
  return FillSilence(free - static_cast<uint32_t>(left)) && ok;
}

void CMovieSound::Stop() {
  timer_.Stop();
  if (buffer_) buffer_->Stop();
}

void CMovieSound::Pause() {
  // A second Pause returns here, leaving the played time as first recorded.
  if (!timer_.IsRunning()) return;
  timer_.Stop();
  if (buffer_) buffer_->Stop();
  playedBeforePause_ = os_tick_count() - startTime_.load();
  primed_ = true;
}

void CMovieSound::Rewind() {
  Stop();
  // With primed_ clear, the next Start refills from the first sample.
  primed_ = false;
}

void CMovieSound::SetVolume(int32_t hundredthsDb) {
  if (buffer_) buffer_->SetVolume(hundredthsDb);
}

void CMovieSound::Release() {
  // Turns new ticks away before the buffer is stopped and released. The flags are put back below
  // so the object can be used again, but bufferBytes_ at 0 makes CreateBuffer refuse until Prepare
  // has run.
  enabled_ = 0;
  timer_.Stop();
  if (buffer_) {
    buffer_->Stop();
    // A tick that still holds the buffer finishes first.
    while (bufferBusy_.exchange(1) != 0) std::this_thread::yield();
    buffer_->Release();
    buffer_ = nullptr;
  }
  bufferBusy_ = 0;
  tickBusy_ = 0;
  enabled_ = 1;
  primed_ = false;
  movie_ = nullptr;
  bufferBytes_ = 0;
}
