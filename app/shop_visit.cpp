/*
 * Runs a store visit by holding three numbers, not the record, and by watching a flag on the game
 * play process. Start fills the numbers and, for a store with a screen, raises the flag before
 * opening it. The screen lowers the flag through its closed callback, and the next Update then
 * clears the visit.
 */
#include "app/shop_visit.h"

#include "app/accessors.h"
#include "app/game_play_process.h"
#include "game/accessors.h"
#include "game/roles.h"
#include "game/tables_items.h"
#include "ui/magic_shop_screen.h"
#include "ui/message_table.h"
#include "ui/opening_animations.h"
#include "ui/shop_screen.h"

namespace {
constexpr int32_t kShopLayout = 11, kMagicShopLayout = 12;
constexpr int32_t kFeeSlot = 16;

// The screen clears the flag when it is destroyed; the visit waits for that.
void raise_shop_flag() {
  if (g_gamePlayProcess) g_gamePlayProcess->SetShopOpen(true);
}
void clear_shop_flag() {
  if (g_gamePlayProcess) g_gamePlayProcess->SetShopOpen(false);
}
bool shop_flag() { return g_gamePlayProcess && g_gamePlayProcess->IsShopOpen(); }
}  // namespace

void CShopVisit::Start(const StoreRecord* record) {
  if (!record) return;
  m_store = record->Sequence;
  m_keeper = record->Boss;
  m_type = record->Type;
  switch (m_type) {
    case 1:
    case 2:
    case 3:
      OpenShopScreen(record);
      break;
    case STORE_MAGIC_SHOP: {
      raise_shop_flag();
      auto* screen = new CMagicShopScreen;
      screen->SetOnClosed(clear_shop_flag);
      screen->Open(nullptr, kMagicShopLayout, SLIDE_BOTH);
      break;
    }
    case STORE_SERVICE:
      OpenGameTalk(m_keeper);
      break;
    // Nothing opens for another type, so with the flag down the next Update ends the visit.
    default:
      break;
  }
}

void CShopVisit::OpenShopScreen(const StoreRecord* record) {
  raise_shop_flag();
  auto* screen = new CShopScreen;
  screen->SetOnClosed(clear_shop_flag);
  screen->SetStore(record);
  screen->Open(nullptr, kShopLayout, SLIDE_BOTH);
  // A missing role, message or text leaves the screen open without a greeting.
  const RoleRecord* keeper = FindRole(m_keeper);
  const MessageRecord* greeting = keeper ? FindMessage(keeper->Message) : nullptr;
  if (greeting && greeting->text) screen->SetKeeperText(greeting->text);
}

int32_t CShopVisit::Update(const InputState*) {
  // A service visit raises no flag, so the test below would end it at once.
  if (m_store == 0 || m_type == STORE_SERVICE) return 1;
  if (!shop_flag()) End();
  return 1;
}

void CShopVisit::End() {
  m_store = 0;
  m_type = 0;
  m_keeper = 0;
}

int32_t CShopVisit::GetFee() const {
  if (m_store == 0 || m_type != STORE_SERVICE) return 0;
  const StoreRecord* record = FindStore(m_store);
  // The fee is the low 16 bits: an entry of 0x00030064 costs 100.
  return record ? static_cast<int32_t>(static_cast<uint32_t>(record->goods[kFeeSlot]) & 0xFFFF) : 0;
}
