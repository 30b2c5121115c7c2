#include "battle/hud/fight_menu.h"

CFightMenu::CFightMenu(CBattle* battle) : m_battle(battle) {}
CFightMenu::~CFightMenu() { ClearEntries(); }
void CFightMenu::SetEntryCount(int32_t n) { m_entryCount = n; }
void CFightMenu::SetEntry(int32_t, int32_t, int32_t, const char*) {}
void CFightMenu::ClearEntries() {
  for (auto& e : m_entries) {
    delete[] e.text;
    e.text = nullptr;
  }
}
void CFightMenu::ChooseCommand(int32_t) {}
bool CFightMenu::OnInput(int32_t, int32_t) { return false; }
void CFightMenu::Update() {}
void CFightMenu::Draw() {}
