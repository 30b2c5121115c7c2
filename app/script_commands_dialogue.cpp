// Commands of the dialogue, text and box block, and of the shop and battle
// block.
#include "app/game_play_process.h"
#include "app/script_system.h"
#include "app/shop_visit.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/roles.h"
#include "game/tables_world.h"
#include "ui/dialogue_window.h"
#include "ui/message_box.h"

namespace {
// Sets no wait, so the script runs on beside the dialogue; Say is the form that waits.
int32_t OpenMessage(int32_t message) { return OpenGameMessage(message) ? 1 : 0; }

// Say (0) only waits for a dialogue that is already open.
ScriptResult Say(CScriptThread*, const ScriptArg* args, int32_t count) {
  const int32_t message = count > 0 ? args[0].Int() : 0;
  if (message != 0) OpenGameMessage(message);
  // The wait is set whether or not the message opened, since the result of opening it is not
  // looked at.
  scr_wait(WAIT_DIALOGUE, 0, {});
  return ScriptResult::None();
}

void CloseMessage() {
  if (CDialogueWindow* d = GetGameDialogue()) d->SlideOut();
}

// Changes the record in the role table itself, so GetRoleMessage reads the new number back. An
// unknown role answers 0 and changes nothing.
int32_t SetRoleMessage(int32_t role, int32_t message) {
  RoleRecord* r = FindRole(role);
  if (!r) return 0;
  r->Message = message;
  return 1;
}

// 0 stands both for an unknown role and for a role whose message is 0; a script cannot tell them
// apart.
int32_t GetRoleMessage(int32_t role) {
  const RoleRecord* r = FindRole(role);
  return r ? r->Message : 0;
}

const char* GetText(int32_t i) { return GetString(i); }

// A script's frame count below 0 is a box that closes at once.
int32_t Frames(int32_t frames) { return frames < 0 ? 0 : frames; }

// An empty text still opens its (empty) box; the script learns whether
// there was a box to see.
int32_t MessageBox(const char* text, int32_t frames, int32_t colour, int32_t shadow, int32_t alignment) {
  if (!text) return 0;
  // Colours arrive as 32-bit script numbers and only their low 16 bits are kept: 0x1FFFF becomes
  // 0xFFFF.
  return ShowMessageBox(text, Frames(frames), static_cast<uint16_t>(colour), static_cast<uint16_t>(shadow), alignment)
             ? 1
             : 0;
}

void StatusMessage(const char* text, int32_t frames, int32_t colour, int32_t shadow) {
  // Unlike MessageBox, an empty text shows nothing here, and the script gets no answer either way.
  if (!text || !*text) return;
  ShowStatusMessage(text, Frames(frames), static_cast<uint16_t>(colour), static_cast<uint16_t>(shadow));
}

void ApplyFixMessage(int32_t event) {
  if (CFixMessageTable* t = GetFixMessageTable()) t->Apply(event);
}

int32_t IsMessageOpen() {
  CDialogueWindow* d = GetGameDialogue();
  return d && d->IsOpen() ? 1 : 0;
}

void ScriptMessage(const char* text, int32_t frames, int32_t colour, int32_t shadow) {
  if (!text || !*text) return;
  ShowScriptMessage(text, Frames(frames), static_cast<uint16_t>(colour), static_cast<uint16_t>(shadow));
}

// ---- shop and battle

ScriptResult OpenStore(CScriptThread*, const ScriptArg* args, int32_t count) {
  // Called without an argument, it asks for store 0.
  OpenGameStore(count > 0 ? args[0].Int() : 0);
  scr_wait(WAIT_SHOP, 0, {});
  return ScriptResult::None();
}

void EndStore() {
  if (g_gamePlayProcess) g_gamePlayProcess->EndShop();
}

// Takes the whole fee or nothing: with a fee of 100, 100 gold answers 1 and leaves 0, while 99
// answers 0 and stays 99.
int32_t PayStoreFee() {
  CPlayerData* party = GetParty();
  if (!party || !g_gamePlayProcess) return 0;
  const int32_t fee = g_gamePlayProcess->GetShopFee();
  if (party->GetGold() < fee) return 0;
  party->AddGold(-fee);
  return 1;
}

ScriptResult StartBattle(CScriptThread*, const ScriptArg* args, int32_t count) {
  // Arguments the script left out read as 0, and the fourth as an empty text, so args is never
  // read past count.
  auto arg = [&](int32_t i) { return i < count ? args[i].Int() : 0; };
  if (g_gamePlayProcess) g_gamePlayProcess->EnterFight(arg(0), arg(1), arg(2), count > 3 ? args[3].Str() : "");
  scr_wait(WAIT_FIGHT, 0, {});
  return ScriptResult::None();
}

// Without a game-play process the answer is 1, not the 0 that the other queries here fall back to.
int32_t LastBattleResult() { return g_gamePlayProcess ? g_gamePlayProcess->GetFightResult() : 1; }

void SetFightFlags(int32_t value) {
  if (g_gamePlayProcess) g_gamePlayProcess->SetFightFlags(value);
}
}  // namespace

// Say is registered bare because it takes the raw arguments and their count; the commands with
// ordinary parameters go through scr_native. OpenStore and StartBattle below follow the same rule.
void RegisterDialogueCommands() {
  scr_register_native(24, scr_native<&OpenMessage>);
  scr_register_native(25, Say);
  scr_register_native(26, scr_native<&CloseMessage>);
  scr_register_native(34, scr_native<&SetRoleMessage>);
  scr_register_native(35, scr_native<&GetRoleMessage>);
  scr_register_native(40, scr_native<&GetText>);
  scr_register_native(41, scr_native<&MessageBox>);
  scr_register_native(49, scr_native<&StatusMessage>);
  scr_register_native(63, scr_native<&ApplyFixMessage>);
  scr_register_native(86, scr_native<&IsMessageOpen>);
  scr_register_native(89, scr_native<&ScriptMessage>);
}

void RegisterShopCommands() {
  scr_register_native(28, OpenStore);
  scr_register_native(29, scr_native<&EndStore>);
  scr_register_native(36, StartBattle);
  scr_register_native(37, scr_native<&LastBattleResult>);
  scr_register_native(42, scr_native<&PayStoreFee>);
  scr_register_native(60, scr_native<&SetFightFlags>);
}
