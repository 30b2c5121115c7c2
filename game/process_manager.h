// The six top-level processes and the switch between them. Anything may ask
// for another process; the switch happens after the current update, so a
// process never changes under its own feet.
#pragma once
#include <cstdint>

#include "engine/core/error.h"

class CProcess;

// Process numbers: positions in the manager's list.
enum : int32_t {
  PROCESS_TITLE = 0,
  PROCESS_GAME_PLAY = 1,
  PROCESS_ANNOUNCE = 2,
  PROCESS_LOGO = 3,
  PROCESS_GAME_OVER = 4,
  PROCESS_STAFF_ROLL = 5,
  PROCESS_COUNT = 6,
};

// Makes process n of the list. The processes are the program's, which sits
// above the model: whoever makes the manager hands this over (the game
// window at start-up).
using ProcessFactory = CProcess* (*)(int32_t n);

class CProcessManager : public CEngineObject {
 public:
  // Without a factory Init makes nothing: the slots stay empty until
  // SetSlot fills them.
  explicit CProcessManager(ProcessFactory make = nullptr);
  ~CProcessManager() override;

  // Makes the processes of the empty slots; false with engine code -1 when
  // memory runs out.
  bool Init();
  // Asks for process n; the last request before the switch wins. A number
  // outside 0 to 5 (scripts pass one) asks for nothing.
  bool SetProcess(int32_t n);
  // Carries out the request: the current process leaves, the display list is
  // emptied and the local shapes are dropped, then the new one enters.
  // Asking for the current process again does nothing.
  void Switch();

  CProcess* GetCurrent() const { return m_current; }
  CProcess* GetRequested() const { return m_requested; }
  // Process n of the list, null outside 0 to 5 or before Init.
  CProcess* GetProcess(int32_t n) const;
  // The number of the current process, -1 when none.
  int32_t GetCurrentNumber() const;

  // Tests put doubles in the slots; the manager owns what it is given.
  void SetSlot(int32_t n, CProcess* process);

 private:
  ProcessFactory m_make;
  CProcess* m_list[PROCESS_COUNT];
  CProcess* m_current;
  CProcess* m_requested;
};

extern CProcessManager* g_processManager;
CProcessManager* GetProcessManager();
// The current process, null when there is no manager or no process yet.
CProcess* GetCurrentProcess();
