// Errors of the sound streams and their readers. The error record belongs to
// the main thread; a stream's worker thread parks its error in the stream's
// slot instead, and the main thread moves it into the record at its next call
// into the stream.
#pragma once
#include <cstdint>
#include <mutex>

struct SoundErrorSlot {
  std::mutex lock;
  bool pending = false;
  int32_t flag = 0;
  int32_t code = 0;
  int32_t line = 0;
};

// Records an error of module 4 (the sound streams): into the record on the
// main thread, into the bound slot on a worker thread.
void snd_record_error(int32_t flag, int32_t code, int32_t line);

// Binds the calling thread's errors to a slot (null: into the record).
void snd_bind_error_slot(SoundErrorSlot* slot);

// Main thread: moves a parked error into the record; true when there was one.
bool snd_deliver_error(SoundErrorSlot& slot);
