#include "engine/script/script_sched.h"

#include <algorithm>

#include "engine/script/script_native.h"

std::vector<CScriptThread*> g_scriptThreads;
int32_t g_scriptThreadCapacity = 0;
std::vector<CScriptThread*> g_scriptRunList;
CScriptThread* g_scriptCurrentThread = nullptr;

namespace {

// Ids beyond this only come from a corrupt state image.
constexpr int32_t kMaxThreadId = 1 << 20;

// Modules unloaded while a script ran; freed when the outermost run is over,
// since a running thread may still be executing their code.
std::vector<CScriptModule*> g_retiredModules;

// No id below this one is free, so a search for the lowest free id starts
// here: a script spawning threads in a loop must not rescan the whole table
// for each one.
int32_t g_firstFreeId = 1;

void grow_threads(int32_t capacity) {
  g_scriptThreads.resize(static_cast<size_t>(capacity), nullptr);
  g_scriptThreadCapacity = capacity;
}

// Frees the id and deletes the thread; one that is running somewhere up the
// call chain is only marked, and whoever runs it deletes it when its run returns.
void destroy(CScriptThread* t) {
  if (t->id > 0 && t->id < g_scriptThreadCapacity && g_scriptThreads[t->id] == t) {
    g_scriptThreads[t->id] = nullptr;
    g_firstFreeId = std::min(g_firstFreeId, t->id);
  }
  if (t->runDepth > 0) t->killed = true;
  else delete t;
}

bool unqueue(CScriptThread* t) {
  auto it = std::find(g_scriptRunList.begin(), g_scriptRunList.end(), t);
  if (it == g_scriptRunList.end()) return false;
  g_scriptRunList.erase(it);
  return true;
}

void flush_retired() {
  if (g_scriptCurrentThread) return;
  std::vector<CScriptModule*> retired;
  retired.swap(g_retiredModules);
  for (CScriptModule* m : retired) delete m;
}

// Runs one thread with the current-thread bookkeeping. *gone is set when the
// thread was killed during its run and has been deleted here.
int run_one(CScriptThread* t, bool* gone) {
  *gone = false;
  if (t->runDepth > 0) return 0;  // already running further up: never re-entered
  t->previous = g_scriptCurrentThread;
  g_scriptCurrentThread = t;
  g_scriptGlobals[0] = static_cast<uint32_t>(t->owner);
  ++t->runDepth;
  int r = t->Run();
  --t->runDepth;
  g_scriptCurrentThread = t->previous;
  if (g_scriptCurrentThread) g_scriptGlobals[0] = static_cast<uint32_t>(g_scriptCurrentThread->owner);
  if (t->killed) {
    delete t;
    *gone = true;
    r = -1;
  }
  flush_retired();
  return r;
}

void delete_all_threads() {
  std::vector<CScriptThread*> queued;
  queued.swap(g_scriptRunList);
  for (CScriptThread* t : queued) destroy(t);
  for (CScriptThread*& t : g_scriptThreads) {
    if (!t) continue;
    CScriptThread* x = t;
    t = nullptr;
    if (x->runDepth > 0) x->killed = true;
    else delete x;
  }
}

}  // namespace

void scr_init() {
  if (g_scriptCurrentThread) {
    dbg_printf("script: scr_init from inside a script is refused\n");
    return;
  }
  // Whatever an earlier run left is released first, never leaked.
  for (int32_t s = 0; s < SCRIPT_MODULE_SLOTS; ++s) scr_unload_module(s);
  delete_all_threads();
  for (uint32_t& g : g_scriptGlobals) g = 0;
  g_scriptThreads.clear();
  g_firstFreeId = 1;
  grow_threads(SCRIPT_THREAD_STEP);
  scr_set_wait_hook(SCRIPT_WAIT_TICKS, scr_wait_ticks_hook);
  scr_set_wait_hook(SCRIPT_WAIT_FUNCTION, scr_function_running);
}

void scr_shutdown() {
  if (g_scriptCurrentThread) {
    dbg_printf("script: scr_shutdown from inside a script is refused\n");
    return;
  }
  scr_unload_all();
  delete_all_threads();
  g_scriptThreads.clear();
  g_scriptThreads.shrink_to_fit();
  g_scriptThreadCapacity = 0;
  g_firstFreeId = 1;
}

int32_t scr_new_thread() {
  for (;;) {
    for (int32_t id = std::max(g_firstFreeId, 1); id < g_scriptThreadCapacity; ++id) {
      if (!g_scriptThreads[id]) {
        auto* t = new CScriptThread;
        t->id = id;
        g_scriptThreads[id] = t;
        g_firstFreeId = id + 1;
        return id;
      }
    }
    g_firstFreeId = g_scriptThreadCapacity;
    grow_threads(g_scriptThreadCapacity + SCRIPT_THREAD_STEP);
  }
}

CScriptThread* scr_new_thread_at(int32_t id) {
  if (id < 1 || id >= kMaxThreadId) return nullptr;
  if (id >= g_scriptThreadCapacity) {
    int32_t cap = g_scriptThreadCapacity;
    while (cap <= id) cap += SCRIPT_THREAD_STEP;
    grow_threads(cap);
  }
  if (g_scriptThreads[id]) return nullptr;
  auto* t = new CScriptThread;
  t->id = id;
  g_scriptThreads[id] = t;
  return t;
}

CScriptThread* scr_get_thread(int32_t id) {
  if (id < 1 || id >= g_scriptThreadCapacity) return nullptr;
  return g_scriptThreads[id];
}

bool scr_thread_exists(int32_t id) { return scr_get_thread(id) != nullptr; }

int32_t scr_delete_thread(int32_t id) {
  CScriptThread* t = scr_get_thread(id);
  if (!t) return 0;
  unqueue(t);  // a queued thread never leaves a dangling entry behind
  destroy(t);
  return 1;
}

namespace {
void start_frame(CScriptThread* t, const ScriptFunction* f, int32_t slot, int32_t owner) {
  t->PushInt(0);  // saved pc 0 marks the bottom of the thread
  t->PushInt(0);
  t->frame = t->count - 1;
  t->module = g_scriptModules[slot];
  t->moduleSlot = slot;
  t->function = f;
  t->owner = owner;
  t->pc = f->codeOffset;
  g_scriptRunList.push_back(t);
}

// A module may declare more arguments than a thread's stack can ever hold;
// such a function cannot start, so no thread is made for it.
bool frame_fits(const ScriptFunction* f) {
  if (int64_t(f->argCount) + 2 + SCRIPT_STACK_STEP <= int64_t(SCRIPT_STACK_LIMIT)) return true;
  dbg_printf("script: %s takes %d arguments, more than a thread's stack holds\n", f->name, f->argCount);
  return false;
}
}  // namespace

int32_t scr_call_by_name(int32_t owner, const char* name, const int32_t* args, int32_t count) {
  int32_t slot = 0;
  const ScriptFunction* f = scr_find_function(name, &slot);
  if (!f || !frame_fits(f)) return 0;
  int32_t id = scr_new_thread();
  CScriptThread* t = g_scriptThreads[id];
  if (count > SCRIPT_MAX_CALL_ARGS) count = SCRIPT_MAX_CALL_ARGS;
  for (int32_t i = 0; i < f->argCount; ++i) t->PushInt(i < count ? args[i] : 0);
  start_frame(t, f, slot, owner);
  return id;
}

int32_t scr_call_by_name(int32_t owner, const char* name, std::initializer_list<int32_t> args) {
  return scr_call_by_name(owner, name, args.begin(), static_cast<int32_t>(args.size()));
}

CScriptThread* scr_call_by_name_at(int32_t id, int32_t owner, const char* name) {
  int32_t slot = 0;
  const ScriptFunction* f = scr_find_function(name, &slot);
  if (!f || !frame_fits(f)) return nullptr;
  CScriptThread* t = scr_new_thread_at(id);
  if (!t) return nullptr;
  for (int32_t i = 0; i < f->argCount; ++i) t->PushInt(0);
  start_frame(t, f, slot, owner);
  return t;
}

void scr_tick() {
  size_t p = 0;
  while (p < g_scriptRunList.size()) {
    CScriptThread* t = g_scriptRunList[p];
    bool gone = false;
    int r = run_one(t, &gone);
    if (gone) continue;  // killed during its run: already out of the list
    if (p >= g_scriptRunList.size() || g_scriptRunList[p] != t) {
      auto it = std::find(g_scriptRunList.begin(), g_scriptRunList.end(), t);
      if (it != g_scriptRunList.end()) p = static_cast<size_t>(it - g_scriptRunList.begin());
      else if (r == -1) continue;
    }
    if (r == -1) {
      g_scriptRunList.erase(g_scriptRunList.begin() + static_cast<ptrdiff_t>(p));
      destroy(t);
      continue;
    }
    ++p;
  }
}

int32_t scr_run_thread(int32_t id) {
  CScriptThread* t = scr_get_thread(id);
  if (!t) return 0;
  bool gone = false;
  int r = run_one(t, &gone);
  if (gone) return -1;
  if (r == -1) {
    unqueue(t);
    destroy(t);
  }
  return r == -1 ? -1 : 0;
}

int32_t scr_kill_thread(int32_t id) {
  CScriptThread* t = scr_get_thread(id);
  if (!t || !unqueue(t)) return 0;
  destroy(t);
  return 1;
}

void scr_kill_all_threads() {
  std::vector<CScriptThread*> queued;
  queued.swap(g_scriptRunList);
  for (CScriptThread* t : queued) destroy(t);
}

void scr_kill_owner_threads(int32_t owner) {
  std::vector<CScriptThread*> doomed;
  auto keep = std::stable_partition(g_scriptRunList.begin(), g_scriptRunList.end(),
                                    [owner](CScriptThread* t) { return t->owner != owner; });
  doomed.assign(keep, g_scriptRunList.end());
  g_scriptRunList.erase(keep, g_scriptRunList.end());
  for (CScriptThread* t : doomed) destroy(t);
}

void scr_kill_module_threads(int32_t slot, CScriptModule* module) {
  std::vector<CScriptThread*> doomed;
  auto keep = std::stable_partition(g_scriptRunList.begin(), g_scriptRunList.end(),
                                    [slot, module](CScriptThread* t) {
                                      return t->moduleSlot != slot && t->module != module;
                                    });
  doomed.assign(keep, g_scriptRunList.end());
  g_scriptRunList.erase(keep, g_scriptRunList.end());
  for (CScriptThread* t : doomed) destroy(t);
  // A thread made but never queued must not outlive its code either.
  for (CScriptThread* t : g_scriptThreads)
    if (t && t->module == module) destroy(t);
}

void scr_retire_module(CScriptModule* module) {
  if (!module) return;
  if (g_scriptCurrentThread) g_retiredModules.push_back(module);
  else delete module;
}

void scr_pause_all(int32_t on) {
  for (CScriptThread* t : g_scriptRunList) {
    if (on) t->flags |= SCRIPT_THREAD_PAUSED;
    else t->flags &= ~uint32_t(SCRIPT_THREAD_PAUSED);
  }
}

void scr_pause_thread(int32_t id, int32_t on) {
  CScriptThread* t = scr_get_thread(id);
  if (!t) return;
  if (on) t->flags |= SCRIPT_THREAD_PAUSED;
  else t->flags &= ~uint32_t(SCRIPT_THREAD_PAUSED);
}

int32_t scr_current_owner() { return g_scriptCurrentThread ? g_scriptCurrentThread->owner : 0; }

void scr_set_current_owner(int32_t owner) {
  if (!g_scriptCurrentThread) return;
  g_scriptCurrentThread->owner = owner;
  g_scriptGlobals[0] = static_cast<uint32_t>(owner);
}

int32_t scr_get_thread_owner(int32_t id) {
  CScriptThread* t = scr_get_thread(id);
  return t ? t->owner : 0;
}

void scr_set_thread_owner(int32_t id, int32_t owner) {
  if (CScriptThread* t = scr_get_thread(id)) t->owner = owner;
}
