// Script threads: ids, the run list, the scheduler pass, killing, pausing,
// owners, and the script system's start and end.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/script/script_thread.h"

enum : int32_t { SCRIPT_THREAD_STEP = 128, SCRIPT_MAX_CALL_ARGS = 20 };

extern std::vector<CScriptThread*> g_scriptThreads;  // by id; entry 0 unused
extern int32_t g_scriptThreadCapacity;
extern std::vector<CScriptThread*> g_scriptRunList;
extern CScriptThread* g_scriptCurrentThread;

void scr_init();
void scr_shutdown();

int32_t scr_new_thread();
CScriptThread* scr_new_thread_at(int32_t id);
int32_t scr_delete_thread(int32_t id);
CScriptThread* scr_get_thread(int32_t id);
bool scr_thread_exists(int32_t id);

// Missing int arguments are 0; more than 20 are not taken.
int32_t scr_call_by_name(int32_t owner, const char* name, std::initializer_list<int32_t> args = {});
int32_t scr_call_by_name(int32_t owner, const char* name, const int32_t* args, int32_t count);
CScriptThread* scr_call_by_name_at(int32_t id, int32_t owner, const char* name);

void scr_tick();
int32_t scr_run_thread(int32_t id);

int32_t scr_kill_thread(int32_t id);
void scr_kill_all_threads();
void scr_kill_owner_threads(int32_t owner);
void scr_pause_all(int32_t on);
void scr_pause_thread(int32_t id, int32_t on);

int32_t scr_current_owner();
void scr_set_current_owner(int32_t owner);
int32_t scr_get_thread_owner(int32_t id);
void scr_set_thread_owner(int32_t id, int32_t owner);

// Used by the module slots: removes and deletes the queued threads of one
// module, and frees a module once no running thread can still be inside it.
void scr_kill_module_threads(int32_t slot, CScriptModule* module);
void scr_retire_module(CScriptModule* module);
