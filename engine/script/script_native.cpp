/*
 * Holds the numbered table of native commands and the numbered table of wait hooks, and lets a
 * command put the running thread on hold. Looking up a command always gives something callable,
 * while looking up a hook may give null. The tick and function waits at the end are ordinary
 * hooks, which scr_init registers.
 */
#include "engine/script/script_native.h"

#include <cstring>
#include <set>

#include "engine/core/error.h"
#include "engine/script/script_sched.h"

namespace {

// Does nothing; a caller expecting a result gets 0 or the empty string.
ScriptResult empty_native(CScriptThread*, const ScriptArg*, int32_t) { return ScriptResult{0, ""}; }

ScriptNative g_natives[SCRIPT_NATIVE_COUNT];
ScriptWaitHook g_waitHooks[SCRIPT_WAIT_HOOK_COUNT];
// Numbers already reported as holding no command; a script names only the
// numbers its code holds, so the set stays small.
std::set<int32_t> g_reportedEmpty;

}  // namespace

// A null fn empties the number again; a number out of range is ignored.
void scr_register_native(int32_t index, ScriptNative fn) {
  if (index < 0 || index >= SCRIPT_NATIVE_COUNT) return;
  g_natives[index] = fn;
}

ScriptNative scr_get_native(int32_t index) {
  if (index < 0 || index >= SCRIPT_NATIVE_COUNT || !g_natives[index]) return empty_native;
  return g_natives[index];
}

ScriptNative scr_native_for_call(int32_t index) {
  const ScriptNative fn = scr_get_native(index);
  // insert reports true only for a number not yet in the set, so repeated calls print one line.
  // Numbers out of range are caught here too.
  if (fn == empty_native && g_reportedEmpty.insert(index).second)
    dbg_printf("script: no command is registered under number %d: it answers 0\n", index);
  return fn;
}

void scr_set_wait_hook(int32_t index, ScriptWaitHook hook) {
  if (index < 0 || index >= SCRIPT_WAIT_HOOK_COUNT) return;
  g_waitHooks[index] = hook;
}

ScriptWaitHook scr_get_wait_hook(int32_t index) {
  if (index < 0 || index >= SCRIPT_WAIT_HOOK_COUNT) return nullptr;
  return g_waitHooks[index];
}

void scr_wait(int32_t hook, int32_t argCount, std::initializer_list<ScriptWaitValue> args) {
  // Hook -1 means no wait and is accepted silently, even with no running thread.
  if (hook == -1) return;
  CScriptThread* t = g_scriptCurrentThread;
  if (!t) {
    dbg_printf("script: scr_wait(%d) with no running thread\n", hook);
    return;
  }
  if (argCount < 0) argCount = 0;
  if (argCount > SCRIPT_MAX_WAIT_ARGS) {
    dbg_printf("script: a wait takes at most %d arguments, not %d\n", SCRIPT_MAX_WAIT_ARGS, argCount);
    argCount = SCRIPT_MAX_WAIT_ARGS;
  }
  CScriptThread::WaitArg cells[SCRIPT_MAX_WAIT_ARGS];
  int32_t given = 0;
  // Values beyond argCount are dropped. With argCount 3 and one value, SetWait is told of 3
  // arguments, 1 of them given.
  for (const ScriptWaitValue& v : args) {
    if (given == argCount) break;
    cells[given++] = CScriptThread::WaitArg{v.type, v.word, v.text};
  }
  t->SetWait(hook, argCount, cells, given);
}

void scr_wait_function_end(const char* name) {
  scr_wait(SCRIPT_WAIT_FUNCTION, 1, {ScriptWaitValue::Text(name)});
}

// The countdown lives in the thread's own cell: starting at 3, three calls answer 1 and leave 2, 1
// and 0, and the fourth answers 0.
int32_t scr_wait_ticks_hook(ScriptWaitCell* cells, int32_t count) {
  if (count < 1) return 0;
  int32_t n = static_cast<int32_t>(cells[0].word);
  if (n < 1) return 0;
  cells[0].word = static_cast<uint32_t>(n - 1);
  return 1;
}

int32_t scr_function_running(ScriptWaitCell* cells, int32_t count) {
  if (count < 1) return 0;
  return scr_function_running_name(cells[0].text ? cells[0].text : "");
}

// Looks only at the run list, so a thread made but never queued does not count, while a paused one
// does.
int32_t scr_function_running_name(const char* name) {
  if (!name) return 0;
  for (CScriptThread* t : g_scriptRunList)
    if (t->function && t->function->name && strcmp(t->function->name, name) == 0) return 1;
  return 0;
}
