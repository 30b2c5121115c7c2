/*
 * Sends stream errors to the main error record, or to a mutex-guarded slot when the calling thread
 * has one bound.
 */
#include "engine/sound/sound_error.h"

#include "engine/core/error.h"

namespace {
thread_local SoundErrorSlot* t_slot = nullptr;
}

void snd_record_error(int32_t flag, int32_t code, int32_t line) {
  if (SoundErrorSlot* s = t_slot) {
    std::lock_guard<std::mutex> g(s->lock);
    // The slot holds one error; a newer one replaces an undelivered one.
    s->pending = true;
    s->flag = flag;
    s->code = code;
    s->line = line;
    return;
  }
  err_set(flag, code, line, ERR_MODULE_STREAM);
}

void snd_bind_error_slot(SoundErrorSlot* slot) { t_slot = slot; }

bool snd_deliver_error(SoundErrorSlot& slot) {
  int32_t flag, code, line;
  {
    std::lock_guard<std::mutex> g(slot.lock);
    if (!slot.pending) return false;
    slot.pending = false;
    flag = slot.flag;
    code = slot.code;
    line = slot.line;
  }
  // Runs after the lock is released, so a worker need not wait for it.
  err_set(flag, code, line, ERR_MODULE_STREAM);
  return true;
}
