#include "engine/sound/sound_stream.h"

#include <climits>
#include <cstring>

#include "engine/platform/clock.h"
#include "engine/sound/wave_file.h"

namespace {
// Lines the reports show.
constexpr int32_t kLineCreate = 1452;
constexpr int32_t kLineNotifyQuery = 1460;
constexpr int32_t kLineNotifyPositions = 1478;
constexpr int32_t kLineResume = 1513;
constexpr int32_t kLineFillLock = 1583;
constexpr int32_t kLineRefillLock = 1694;
constexpr int32_t kLineEmptyLoop = 1437;

constexpr int kRestoreTries = 100;

int scaled(int volume, int part, int whole) {
  if (whole <= 0) return volume;
  return static_cast<int>(static_cast<int64_t>(volume) * part / whole);
}
}  // namespace

int32_t CSoundStream::VolumeToDb(int volume) {
  if (volume > 255) return 0;
  if (volume <= 0) return AUD_VOLUME_MIN;
  return 8 * volume - 2040;
}

CSoundStream::CSoundStream() {}

CSoundStream::~CSoundStream() {
  Stop();
  // A worker left waiting after its file ended by itself is ended before the
  // events it waits on go away.
  StopThread();
  ReleaseBuffer();
  delete m_reader;
  m_reader = nullptr;
}

void CSoundStream::DeliverErrors() { snd_deliver_error(m_workerError); }

void CSoundStream::ReleaseBuffer() {
  if (m_notify) {
    m_notify->Release();
    m_notify = nullptr;
  }
  if (m_buffer) {
    m_buffer->Release();
    m_buffer = nullptr;
  }
}

bool CSoundStream::Open(AudioDevice* ds, const char* name, uint32_t startOffset, bool loop) {
  DeliverErrors();
  m_loop = loop;
  m_ds = ds;
  Stop();
  StopThread();  // also a worker that waits after its file ended
  m_segmentEvent.Reset();
  m_stopEvent.Reset();

  delete m_reader;
  m_reader = new CWaveFile;
  bool ok = m_reader->Open(name, startOffset) == 0;
  if (ok && loop && m_reader->DataSize() == 0) {
    // Rewinding an empty file yields nothing: it cannot be looped.
    snd_record_error(1, ERR_BAD_DATA, kLineEmptyLoop);
    ok = false;
  }
  // Without a file the old buffer goes too, so that a Start that follows
  // plays nothing rather than the previous file.
  ReleaseBuffer();
  if (!ok || !m_ds || !CreateBuffer()) {
    ReleaseBuffer();
    return false;
  }
  m_fileName = name;
  m_startOffset = startOffset;
  return true;
}

bool CSoundStream::CreateBuffer() {
  const AudioFormat* f = m_reader->Format();
  if (!f) return false;
  uint64_t seg = static_cast<uint64_t>(f->samplesPerSec) * f->blockAlign / 4;
  if (f->blockAlign) seg -= seg % f->blockAlign;
  if (seg * kStreamSegments > 0x0FFFFFFFu) seg = 0;  // the buffer refuses it below
  m_segmentSize = static_cast<uint32_t>(seg);
  m_bufferSize = m_segmentSize * kStreamSegments;
  m_endOfData = false;
  m_bytesPlayed = 0;
  m_lastPlayPos = 0;
  m_dataWritten = 0;

  AudioBufferDesc desc{};
  desc.size = AUD_BUFFERDESC_SIZE_SHORT;
  desc.flags = AUD_BUF_CTRLVOLUME | AUD_BUF_CTRLPOSITIONNOTIFY | AUD_BUF_GETCURRENTPOSITION2;
  desc.bufferBytes = m_bufferSize;
  desc.format = f;
  int32_t hr = m_ds->CreateSoundBuffer(&desc, &m_buffer);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineCreate);
    return false;
  }
  hr = m_buffer->QueryNotify(&m_notify);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineNotifyQuery);
    return false;
  }
  for (int i = 0; i < kStreamSegments; ++i) {
    m_positions[i] = {m_segmentSize * static_cast<uint32_t>(i + 1) - 1, &m_segmentEvent};
  }
  m_positions[kStreamSegments] = {AUD_NOTIFY_STOP, &m_stopEvent};
  hr = m_notify->SetNotificationPositions(kStreamSegments + 1, m_positions);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineNotifyPositions);
    return false;
  }
  return true;
}

void CSoundStream::Start() {
  DeliverErrors();
  m_paused = false;
  StartPlayback(m_loop);
}

void CSoundStream::StartPlayback(bool loop) {
  if (!m_buffer) return;
  m_buffer->SetVolume(VolumeToDb(m_volume));
  uint32_t status = 0;
  if (m_buffer->GetStatus(&status) == AUD_OK && (status & AUD_STATUS_BUFFERLOST)) RestoreIfLost();
  StopThread();  // the fill below owns the reader and the counters
  Fill(loop);
  if (m_buffer->Play(AUD_PLAY_LOOPING) != AUD_OK) return;
  StartThread();
}

void CSoundStream::RestoreIfLost() {
  for (int i = 0; i < kRestoreTries; ++i) {
    if (m_buffer->Restore() != AUD_ERR_BUFFERLOST) return;
    os_sleep(10);
  }
}

void CSoundStream::Fill(bool loop) {
  m_endOfData = false;
  m_writeCursor = 0;
  m_bytesPlayed = 0;
  m_lastPlayPos = 0;
  m_dataWritten = 0;
  m_reader->StartDataRead();
  m_buffer->SetCurrentPosition(0);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t hr = m_buffer->Lock(0, m_bufferSize, &p1, &n1, &p2, &n2, 0);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineFillLock);
    return;
  }
  FillFromReader(static_cast<uint8_t*>(p1), n1, loop);
  m_buffer->Unlock(p1, n1, p2, n2);
  m_writeCursor = n1 % m_bufferSize;
}

// Reads up to `count` bytes of the file, looping when asked; silence fills
// the rest once the data has ended. A read that fails ends the data too, so
// the buffer never replays stale bytes and the stream stops in time.
bool CSoundStream::FillFromReader(uint8_t* dest, uint32_t count, bool loop) {
  const AudioFormat* f = m_reader->Format();
  const int silence = (f && f->bitsPerSample == 8) ? 0x80 : 0;
  uint32_t done = 0;
  bool ok = true;
  bool rewound = false;
  while (!m_endOfData && done < count) {
    uint32_t got = 0;
    if (m_reader->Read(count - done, dest + done, &got) != 0) {
      m_endOfData = true;
      ok = false;
      break;
    }
    done += got;
    m_dataWritten += got;
    if (done == count) break;
    // Fewer came: the data has ended.
    if (!loop || (rewound && got == 0) || m_reader->StartDataRead() != 0) {
      m_endOfData = true;
      break;
    }
    rewound = true;
  }
  if (done < count) std::memset(dest + done, silence, count - done);
  return ok;
}

void CSoundStream::UpdatePlayed() {
  uint32_t play = 0;
  if (m_buffer->GetCurrentPosition(&play, nullptr) != AUD_OK) return;
  uint32_t moved = play >= m_lastPlayPos ? play - m_lastPlayPos : play + m_bufferSize - m_lastPlayPos;
  m_bytesPlayed += moved;
  m_lastPlayPos = play;
}

// True when the play cursor has left the segment at the write cursor, which
// may then be refilled; false while it still plays or the buffer stopped.
bool CSoundStream::SegmentPlayed() {
  uint32_t status = 0, play = 0;
  if (m_buffer->GetStatus(&status) != AUD_OK || !(status & AUD_STATUS_PLAYING)) return false;
  if (m_buffer->GetCurrentPosition(&play, nullptr) != AUD_OK) return false;
  return play < m_writeCursor || play >= m_writeCursor + m_segmentSize;
}

void CSoundStream::Refill(bool loop) {
  UpdatePlayed();
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  int32_t hr = m_buffer->Lock(m_writeCursor, m_segmentSize, &p1, &n1, &p2, &n2, 0);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineRefillLock);
    return;
  }
  FillFromReader(static_cast<uint8_t*>(p1), n1, loop);
  m_buffer->Unlock(p1, n1, p2, n2);
  // The data plays to its last byte: the stream stops once the cursor has
  // passed everything the file put into the buffer.
  if (m_endOfData && m_bytesPlayed >= m_dataWritten) m_buffer->Stop();
  m_writeCursor = (m_writeCursor + n1) % m_bufferSize;
  m_refills.fetch_add(1);
}

void CSoundStream::WorkerLoop() {
  snd_bind_error_slot(&m_workerError);
  AudioEvent* events[2] = {&m_segmentEvent, &m_stopEvent};
  while (m_run.load() != 0) {
    int which = audio_wait_any(events, 2);
    if (m_run.load() == 0) break;
    if (which != 0) continue;
    // Wake-ups that came while the worker was busy collapse into one: refill
    // every segment the cursor has left since.
    for (int i = 0; i < kStreamSegments && SegmentPlayed(); ++i) Refill(m_loop);
  }
  snd_bind_error_slot(nullptr);
}

void CSoundStream::StartThread() {
  StopThread();
  m_run.exchange(1);
  m_worker = std::thread(&CSoundStream::WorkerLoop, this);
}

void CSoundStream::StopThread() {
  m_run.exchange(0);
  if (m_worker.joinable()) {
    m_stopEvent.Set();  // wakes it now rather than at the next segment
    m_worker.join();
  }
  DeliverErrors();
}

void CSoundStream::StopBuffer() {
  if (!IsPlaying()) return;
  StopThread();
  m_buffer->Stop();
}

void CSoundStream::Stop() {
  DeliverErrors();
  StopBuffer();
  m_fadeFlags = 0;
}

void CSoundStream::Pause() {
  DeliverErrors();
  m_paused = true;
  StopBuffer();
}

void CSoundStream::Resume() {
  DeliverErrors();
  if (!m_paused) return;
  Continue();
  m_paused = false;
}

void CSoundStream::Continue() {
  if (!m_buffer) return;
  uint32_t status = 0;
  if (m_buffer->GetStatus(&status) == AUD_OK && (status & AUD_STATUS_BUFFERLOST)) RestoreIfLost();
  int32_t hr = m_buffer->Play(AUD_PLAY_LOOPING);
  if (hr != AUD_OK) {
    snd_record_error(0, hr, kLineResume);
    return;
  }
  StartThread();
}

bool CSoundStream::Play(AudioDevice* ds, const char* name, uint32_t startOffset, bool loop,
                        int fadeSteps) {
  DeliverErrors();
  if (IsPlaying()) {
    m_nextDs = ds;
    m_nextName = name ? name : "";
    m_nextOffset = startOffset;
    m_nextLoop = loop;
    m_nextFadeInSteps = fadeSteps;
    m_fadeFlags |= kFadeNextQueued;
    if (!(m_fadeFlags & kFadeOut)) FadeOut(fadeSteps);
    return true;
  }
  if (Open(ds, name, startOffset, loop)) Start();
  return false;
}

void CSoundStream::FadeOut(int steps) {
  if (!IsPlaying()) return;
  m_fadeCounter = steps;
  m_fadeSteps = steps;
  m_fadeFlags = (m_fadeFlags & ~kFadeIn) | kFadeOut;
}

void CSoundStream::FadeIn(int steps) {
  m_fadeSteps = steps;
  m_fadeCounter = 0;
  m_fadeFlags = (m_fadeFlags & ~kFadeOut) | kFadeIn;
}

void CSoundStream::UpdateFade() {
  DeliverErrors();
  if (m_fadeFlags & kFadeOut) {
    int c = m_fadeCounter;
    if (c > INT_MIN) m_fadeCounter = c - 1;
    if (c <= 0) return;
    if (m_buffer) m_buffer->SetVolume(VolumeToDb(scaled(m_volume, c - 1, m_fadeSteps)));
    if (m_fadeCounter == 0) {
      m_fadeFlags &= ~kFadeOut;
      if (m_fadeFlags & kFadeNextQueued) {
        m_fadeFlags &= ~kFadeNextQueued;
        std::string name = m_nextName;
        if (Open(m_nextDs, name.c_str(), m_nextOffset, m_nextLoop)) {
          FadeIn(m_nextFadeInSteps);
          Start();
        }
      }
    }
  } else if (m_fadeFlags & kFadeIn) {
    int c = m_fadeCounter;
    if (c < INT_MAX) m_fadeCounter = c + 1;
    if (c >= m_fadeSteps) return;
    if (m_buffer) m_buffer->SetVolume(VolumeToDb(scaled(m_volume, c + 1, m_fadeSteps)));
    if (m_fadeCounter == m_fadeSteps) m_fadeFlags &= ~kFadeIn;
  }
}

void CSoundStream::SetVolume(int volume) {
  m_volume = volume;
  if (m_buffer) m_buffer->SetVolume(VolumeToDb(volume));
}

bool CSoundStream::IsPlaying() {
  if (!m_buffer) return false;
  uint32_t status = 0;
  if (m_buffer->GetStatus(&status) != AUD_OK) return false;
  return (status & (AUD_STATUS_PLAYING | AUD_STATUS_LOOPING)) != 0;
}
