/*
 * Keeps one object for each process number and moves between them in two steps. SetProcess only
 * notes the wish in m_requested; a later Switch compares it with m_current and, if they differ,
 * runs Leave, the clean-up and Enter. Init fills empty slots through the factory, and the manager
 * deletes what the slots hold.
 */
#include "game/process_manager.h"

#include <new>

#include "engine/core/mem_exception.h"
#include "engine/draw/dlist.h"
#include "engine/shape/shape.h"
#include "game/process.h"

CProcessManager* g_processManager = nullptr;

CProcessManager* GetProcessManager() { return g_processManager; }

CProcess* GetCurrentProcess() { return g_processManager ? g_processManager->GetCurrent() : nullptr; }

CProcessManager::CProcessManager(ProcessFactory make)
    : m_make(make), m_list{}, m_current(nullptr), m_requested(nullptr) {}

CProcessManager::~CProcessManager() {
  for (CProcess*& p : m_list) {
    delete p;
    p = nullptr;
  }
  m_current = m_requested = nullptr;
}

bool CProcessManager::Init() {
  try {
    for (int32_t n = 0; n < PROCESS_COUNT && m_make; ++n)
      if (!m_list[n]) m_list[n] = m_make(n);
  } catch (CMemException*) {
    err_set_file(1, ERR_OUT_OF_MEMORY, 98, "GameProcess");
    g_engineError.module = ERR_MODULE_GAME;
    return false;
  } catch (const std::bad_alloc&) {
    err_set_file(1, ERR_OUT_OF_MEMORY, 98, "GameProcess");
    g_engineError.module = ERR_MODULE_GAME;
    return false;
  }
  return true;
}

bool CProcessManager::SetProcess(int32_t n) {
  if (n < 0 || n >= PROCESS_COUNT) return true;
  m_requested = m_list[n];
  return true;
}

void CProcessManager::Switch() {
  if (m_requested == m_current) return;
  if (m_current) {
    m_current->Leave();
    // The display list goes first, because its queued commands may point into the local shapes.
    dlist_reset();
    shape_release_local();
  }
  // Read after Leave, so a request made inside Leave counts at once; set before Enter, so
  // GetCurrent already gives the new process there.
  m_current = m_requested;
  if (m_current) m_current->Enter();
}

CProcess* CProcessManager::GetProcess(int32_t n) const {
  return n >= 0 && n < PROCESS_COUNT ? m_list[n] : nullptr;
}

int32_t CProcessManager::GetCurrentNumber() const {
  for (int32_t n = 0; n < PROCESS_COUNT; ++n)
    if (m_current && m_list[n] == m_current) return n;
  return -1;
}

void CProcessManager::SetSlot(int32_t n, CProcess* process) {
  if (n < 0 || n >= PROCESS_COUNT) {
    delete process;
    return;
  }
  // Both pointers move on before the old process is deleted, with no Leave or Enter. The null test
  // keeps an empty slot from matching a null m_current.
  if (m_list[n] && m_list[n] == m_current) m_current = process;
  if (m_list[n] && m_list[n] == m_requested) m_requested = process;
  delete m_list[n];
  m_list[n] = process;
}
