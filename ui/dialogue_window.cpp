#include "ui/dialogue_window.h"

bool InitTextWindows() { return true; }
void FreeTextWindows() {}

bool CDialogueWindow::Open(const RoleRecord*, int32_t, const DialogueLayout*) { return false; }
bool CDialogueWindow::OpenRole(int32_t, const DialogueLayout*) { return false; }
