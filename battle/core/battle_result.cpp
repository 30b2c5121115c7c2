/*
 * Plays out the rewards page after a fight. Run fades the page in, pays out gold and loot, waits
 * for the player, counts experience in with its level-ups, raises magic balls, and fades out. The
 * waits and fades go through Pass, which pumps input, runs a due update and presents a due frame;
 * the reserve's count-in uses the pump alone. OnInput only sets m_closed, which WaitClosed polls.
 * The popup fields are set by the award steps and read by DrawPopup on the next frame. Once Pump
 * reports quitting, the loops stop waiting but the remaining rewards are still applied.
 */
#include "battle/core/battle_result.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/core/battle.h"
#include "battle/units/party_unit.h"
#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/cursor.h"
#include "game/items.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "gfx3d/display_device.h"
#include "gfx3d/renderer.h"

namespace {
constexpr int32_t kPageLayer = 1;
constexpr int32_t kPopupLayer = 2;
constexpr int32_t kScreenW = 640, kScreenH = 480;
// Bytes per row: 640 pixels of 16 bits make 1280. The fade's snapshot and the software renderer's
// frame buffer are both written with this pitch.
constexpr int32_t kSnapshotPitch = kScreenW * 2;
// The popup level that means opaque. The popup fades stop short of it, so callers set it
// themselves once a fade-in ends.
constexpr int32_t kFull = 32;

// 戰鬥勝利! 獲得經驗值 %d 點, 金錢 %d。
const char kWonSummary[] =
    "\xBE\xD4\xB0\xAB\xB3\xD3\xA7\x51! \xC0\xF2\xB1\x6F\xB8\x67\xC5\xE7\xAD\xC8 %d \xC2\x49, "
    "\xAA\xF7\xBF\xFA %d\xA1\x43";
// 逃跑成功! 獲得經驗值 %d 點, 金錢 %d。
const char kEscapedSummary[] =
    "\xB0\x6B\xB6\x5D\xA6\xA8\xA5\x5C! \xC0\xF2\xB1\x6F\xB8\x67\xC5\xE7\xAD\xC8 %d \xC2\x49, "
    "\xAA\xF7\xBF\xFA %d\xA1\x43";
// 死默痲狂亂石毒睡老暗: the letters of status bits 0 to 9.
const char kStatusLetters[] =
    "\xA6\xBA\xC0\x71\xB7\xF2\xA8\x67\xB6\xC3\xA5\xDB\xAC\x72\xBA\xCE\xA6\xD1\xB7\x74";
// 得到魔法元素
const char kLearnedTitle[] = "\xB1\x6F\xA8\xEC\xC5\x5D\xAA\x6B\xA4\xB8\xAF\xC0";

// Adds in 64 bits and clamps before narrowing, so the sum cannot wrap: INT32_MAX plus 1 stays
// INT32_MAX. Callers pass tighter limits where a value has its own range, such as 0 to 999 for MP.
int32_t clamp_add(int32_t a, int64_t b, int64_t lo = INT32_MIN, int64_t hi = INT32_MAX) {
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{a} + b, lo, hi));
}

// The count-in step: the largest of 1000, 100, 10 and 1 that leaves more to
// come, so 2345 goes in as 1000 1000 100 100 100 10 10 10 10 1 1 1 1 1.
int32_t exp_step(int32_t remaining) {
  // The comparisons are strict, so exactly 1000 goes in by hundreds and exactly 10 by ones. For a
  // positive remainder the step never exceeds what is left, so the count ends on exactly 0.
  if (remaining > 1000) return 1000;
  if (remaining > 100) return 100;
  if (remaining > 10) return 10;
  return 1;
}

// One line of the level-up popup: where it stands, which character field it shows and which table
// function gives that field's gain. The member pointers let one loop handle all the rows.
struct LevelRow {
  int32_t y;
  int32_t CCharacter::*value;
  int32_t (CLevelTable::*gain)(int32_t, int32_t) const;
  bool wide;  // HP and MP: the numbers stand nearer the label
};
}  // namespace

CBattleResult::CBattleResult(CBattle* battle) : m_battle(battle) {
  m_back = shape_load("Fight\\EF_Back.shp");
  m_list = shape_load("Fight\\EF_List.shp");
  m_popup = shape_load("Fight\\EF_Popup.shp");
  m_levelUp = shape_load("Fight\\EF_LevelUp.shp");
  m_ballUp = shape_load("Fight\\EF_BallUp.shp");
  // Portraits and name plates are stored by character number, not by party slot. The page and the
  // popup must therefore index them with the number GetPartyMember returns.
  for (int32_t c = 0; c < 6; ++c) {
    char name[64];
    std::snprintf(name, sizeof name, "Fight\\EF_%s.shp", kPartyFileNames[c]);
    m_portraits[c] = shape_load(name);
    std::snprintf(name, sizeof name, "Fight\\EFN_%s.shp", kPartyFileNames[c]);
    m_names[c] = shape_load(name);
  }
}

// Takes a left press or any key's release and leaves every other event, key presses included, to
// the next listener. It only raises a flag, so whoever waits must clear m_closed beforehand.
bool CBattleResult::OnInput(int32_t event, int32_t) {
  if (event != BATTLE_LEFT_PRESS && event != BATTLE_KEY_RELEASE) return false;
  m_closed = 1;
  return true;
}

// ---- pacing ----------------------------------------------------------------------------

bool CBattleResult::Pump() {
  // Quitting is sticky: after one failed pump every later call fails without pumping again, until
  // Run resets the flag. That is what lets nested fades and waits unwind quickly.
  if (m_quitting) return false;
  // m_pump, when set, replaces the battle's own input dispatch.
  const bool on = m_pump ? m_pump() : (m_battle && m_battle->DispatchInput());
  if (!on) m_quitting = true;
  return on;
}

// One due update: the cursor, the tick count and the world's clock move on, so the time shown on
// the page keeps running while the screen is up.
void CBattleResult::Step() {
  if (m_battle && m_battle->m_cursor) m_battle->m_cursor->Update();
  frame_tick_inc();
  if (CWorld* world = GetWorld()) world->TickClock();
  frame_done();
}

// Draws one frame to whichever surface is available: the software renderer's own buffer, or else
// the display's back buffer, locked for the duration. The cursor is queued here and not in Draw,
// so a fade's snapshot does not contain it and it keeps moving over the fading page.
void CBattleResult::Present() {
  if (m_battle && m_battle->m_cursor) m_battle->m_cursor->Draw();
  CRenderer* renderer = m_battle ? m_battle->m_renderer : nullptr;
  void* target = nullptr;
  int32_t pitch = 0;
  bool locked = false;
  if (renderer && renderer->Type() == RENDERER_SOFTWARE) {
    target = renderer->GetFrameBuffer();
    pitch = kSnapshotPitch;
  } else if (m_battle && m_battle->m_display && m_battle->m_display->LockBackBuffer(&target, &pitch)) {
    locked = true;
  }
  if (!target) {
    dlist_reset();  // nothing is drawn, and nothing may pile up for later
  } else if (m_frameSnapshot) {
    // During a fade the stored picture is redrawn at the current shade instead of building the
    // page again. The level goes back to -1 afterwards so that later drawing does not inherit the
    // fade.
    draw_set_shade_level(m_frameShade);
    draw_image(0, 0, kScreenW, kScreenH, m_frameSnapshot, kPageLayer);
    draw_set_shade_level(-1);
    screen_render_into(target, pitch);
  } else {
    Draw(target, pitch);
  }
  // The lock has to end before the renderer presents the frame.
  if (locked) m_battle->m_display->UnlockBackBuffer();
  frame_clear_count();
  if (renderer) renderer->Present();
}

// One turn of any waiting loop. Updates and frames are gated separately, so a turn may do either,
// both or neither, and onUpdate runs only when an update is due. False means the game is quitting
// or onUpdate has finished; in both cases no frame is presented in that turn.
template <class OnUpdate>
bool CBattleResult::Pass(OnUpdate onUpdate) {
  if (!Pump()) return false;
  if (frame_is_due()) {
    Step();
    if (!onUpdate()) return false;
  } else {
    // Nothing due: wait for the next update instead of spinning (on the
    // settable clock the wait is what moves time on).
    m_battle->Idle();
  }
  if (frame_should_draw()) Present();
  return true;
}

// Returns when OnInput sets m_closed or the game quits. A flag already set on entry ends the wait
// at once.
void CBattleResult::WaitClosed() {
  while (!m_closed && Pass([] { return true; })) {
  }
}

void CBattleResult::FadeScreen(bool in) {
  // The page is rendered once into this local buffer and the fade only changes its shade. Values
  // that change during the fade do not show until it ends.
  std::vector<uint16_t> snapshot(static_cast<size_t>(kScreenW) * kScreenH, 0);
  Draw(snapshot.data(), kSnapshotPitch);
  if (!in) m_popupShown = 0;
  // The counter moves by 32 an update and the shade is a thirtieth of it. Fading in runs from 0 to
  // 960, shades 0 to 32; fading out starts at 928, shade 30, and ends after the update that
  // reaches 0.
  int32_t counter = in ? 0 : 928;
  m_frameSnapshot = snapshot.data();
  m_frameShade = counter / 30;
  while (Pass([&] {
    counter += in ? 32 : -32;
    if (in ? counter > 960 : counter < 0) return false;
    m_frameShade = counter / 30;
    return true;
  })) {
  }
  // The pointer refers to the local buffer, so it must be cleared before returning, also when
  // quitting cut the fade short; Present would otherwise read freed memory.
  m_frameSnapshot = nullptr;
  draw_set_shade_level(-1);
}

// Same pace as the screen fade, but the live page is redrawn under the popup each frame. Fading in
// stops before 960, so the last level set is 928 / 30 = 30 and the caller moves it to kFull.
void CBattleResult::FadePopup(bool in) {
  int32_t counter = in ? 0 : 928;
  m_popupLevel = counter / 30;
  while (Pass([&] {
    counter += in ? 32 : -32;
    if (in ? counter >= 960 : counter < 0) return false;
    m_popupLevel = counter / 30;
    return true;
  })) {
  }
}

// ---- the screen ------------------------------------------------------------------------

void CBattleResult::Run() {
  m_quitting = false;
  FadeScreen(true);

  // Cleared after the fade, so a click made while the page was still appearing does not close it.
  m_closed = 0;
  m_popupShown = 0;
  if (CPlayerData* party = GetParty()) {
    // Gold is kept between 0 and INT32_MAX. It is paid after the fade-in, so the snapshot shows
    // the old sum and the live page the new one.
    party->SetGold(clamp_add(party->GetGold(), m_battle->m_goldTotal, 0));
    const int32_t entries = std::clamp(m_battle->m_lootCount, 0, kLootEntries);
    // A count is one drop a defeat: the loop is as long as the fight was.
    // Item stacks stop at their own limit; books and balls are one apiece.
    for (int32_t k = 0; k < entries; ++k) {
      const LootEntry& loot = m_battle->m_loot[k];
      for (int32_t i = 0; i < loot.count; ++i) party->AddItem(loot.item);
    }
  }
  WaitClosed();

  AwardExperience();
  RaiseMagicBalls();
  FadeScreen(false);
}

void CBattleResult::AwardExperience() {
  CPlayerData* party = GetParty();
  if (!party || !m_battle) return;
  // The total is not shared out: each travelling member with HP left gets all of it and each such
  // reserve member half, rounded down, so 75 gives 37. A member at 0 HP gets nothing.
  const int32_t total = m_battle->m_expTotal;
  for (int32_t slot = 0; slot < kPartySlots; ++slot) {
    const int32_t n = party->GetPartyMember(slot);
    CCharacter* c = party->GetCharacter(n);
    if (!c || c->m_hp == 0) continue;
    if (slot < kTravellingSlots)
      CountIn(c, n, total);
    else
      CountInReserve(c, n, total / 2);
  }
}

// The reserve is not on the page: its half goes in a point a pass of the
// input pump, with no update or frame between, and its level-ups at once.
void CBattleResult::CountInReserve(CCharacter* c, int32_t n, int32_t amount) {
  for (int32_t remaining = amount; remaining > 0; --remaining) {
    if (!Pump()) {
      // The point of this pass has not been added yet, so remaining is exactly what is missing: of
      // 5 points, a pump failing at 3 has put in 2 and adds 3 here.
      c->m_exp = clamp_add(c->m_exp, remaining);
      break;
    }
    c->m_exp = clamp_add(c->m_exp, 1);
    while (c->CanLevelUp()) ApplyLevelUp(c, n);
  }
  while (c->CanLevelUp()) ApplyLevelUp(c, n);
}

// Feeds the experience in one step per due update, so the page shows it climbing, and stops for a
// popup at each level reached. A pass with no update due leaves remaining unchanged.
void CBattleResult::CountIn(CCharacter* c, int32_t n, int32_t amount) {
  int32_t remaining = amount;
  while (remaining > 0) {
    m_popupShown = 0;
    if (!Pass([&] {
          const int32_t step = exp_step(remaining);
          c->m_exp = clamp_add(c->m_exp, step);
          remaining -= step;
          return true;
        })) {
      // The game is quitting: what is left goes in at once.
      c->m_exp = clamp_add(c->m_exp, remaining);
      remaining = 0;
    }
    // One step can be worth several levels, each with its own popup. When quitting, the fades and
    // the wait return at once, so the levels are still applied.
    while (c->CanLevelUp()) {
      m_popupShown = 1;
      m_popupKind = 1;
      m_closed = 0;
      // With no member set, DrawPopup draws only the empty frame. The text therefore appears when
      // the fade-in is complete and goes before the fade-out begins.
      m_popupMember = -1;
      FadePopup(true);
      m_popupMember = n;
      m_popupLevel = kFull;
      WaitClosed();
      // Applied only after the popup is closed, because the popup shows the current values and
      // works out the gains for the level after the current one.
      ApplyLevelUp(c, n);
      m_popupMember = -1;
      FadePopup(false);
    }
  }
}

void CBattleResult::ApplyLevelUp(CCharacter* c, int32_t n) {
  // Raised first, because the gains are looked up under the new level. DrawPopup asks for m_level
  // + 1 beforehand and so reads the same table row.
  c->m_level += 1;
  const CLevelTable* levels = GetLevelTable();
  auto gain = [&](int32_t (CLevelTable::*get)(int32_t, int32_t) const) {
    return levels ? (levels->*get)(n, c->m_level) : 0;
  };
  // Maximum HP stops at 9999 and maximum MP at 999, and both are refilled to the new maximum.
  // Without a level table the gains are 0, but the level still rises and the refill still happens.
  c->m_maxHP = clamp_add(c->m_maxHP, gain(&CLevelTable::GetHPGain), 0, 9999);
  c->m_hp = c->m_maxHP < 1 ? 0 : c->m_maxHP;
  c->m_maxMP = clamp_add(c->m_maxMP, gain(&CLevelTable::GetMPGain), 0, 999);
  c->m_mp = c->m_maxMP < 1 ? 0 : c->m_maxMP;
  c->m_attack = clamp_add(c->m_attack, gain(&CLevelTable::GetAttackGain));
  c->m_defense = clamp_add(c->m_defense, gain(&CLevelTable::GetDefenseGain));
  c->m_magicAttack = clamp_add(c->m_magicAttack, gain(&CLevelTable::GetMagicAttackGain));
  c->m_magicDefense = clamp_add(c->m_magicDefense, gain(&CLevelTable::GetMagicDefenseGain));
  c->m_react = clamp_add(c->m_react, gain(&CLevelTable::GetReactGain));
}

void CBattleResult::RaiseMagicBalls() {
  CPlayerData* party = GetParty();
  if (!party) return;
  // Only the travelling slots are visited, but unlike the experience award this does not skip
  // members at 0 HP.
  for (int32_t slot = 0; slot < kTravellingSlots; ++slot) {
    const int32_t n = party->GetPartyMember(slot);
    CCharacter* c = party->GetCharacter(n);
    if (!c) continue;
    for (int32_t k = 0; k < c->GetMagicBallSlots(); ++k) {
      CMagicBall* ball = c->GetMagicBall(k);
      if (!ball) continue;
      while (ball->CanLevelUp()) {
        m_popupShown = 1;
        m_popupKind = 0;
        m_closed = 0;
        m_popupMember = -1;
        m_ball = ball;
        FadePopup(true);
        m_popupLevel = kFull;
        m_popupMember = n;
        bool before[kMagicCount + 1] = {};
        // Learned magic is noted before the ball rises and compared afterwards, so the popup lists
        // only what this rise taught. Magic numbers start at 1; entry 0 is unused.
        for (int32_t m = 1; m <= kMagicCount; ++m) before[m] = party->IsMagicLearned(m) != 0;
        const int32_t level = ball->GetLevel();
        ball->UpdateLevel();
        party->LearnMagicFromBall(ball);
        m_learnedCount = 0;
        for (int32_t m = 1; m <= kMagicCount; ++m)
          if (!before[m] && party->IsMagicLearned(m)) m_learned[m_learnedCount++] = m;
        WaitClosed();
        m_popupMember = -1;
        FadePopup(false);
        // A ball that says it can rise but does not would hold the screen
        // for ever.
        if (ball->GetLevel() == level) break;
      }
    }
  }
  // The ball is only borrowed for the popup's text.
  m_ball = nullptr;
}

// ---- the page --------------------------------------------------------------------------

void CBattleResult::Draw(void* buffer, int32_t pitch) {
  CBattle* b = m_battle;
  CPlayerData* party = GetParty();
  // The drawing calls fill a display list, which screen_render_into turns into pixels at the end.
  // The popup's layer differs from the page's, which keeps the two apart.
  draw_shape(0, 0, m_back, kPageLayer);

  if (party && b) {
    int32_t y = 99;
    const int32_t rowHeight = shape_height(m_list);
    for (int32_t slot = 0; slot < kTravellingSlots; ++slot) {
      const int32_t n = party->GetPartyMember(slot);
      CCharacter* c = party->GetCharacter(n);
      // A slot without a character takes no row; the next member moves up into its place.
      if (!c) continue;
      draw_shape(0, y - 8, m_list, kPageLayer);
      draw_shape(30, y, m_portraits[n], kPageLayer);
      draw_shape(115, y + 4, m_names[n], kPageLayer);
      b->SetTextColor(255, 255, 255);
      b->DrawTextF(115, y + 51, 1, "Level %d", c->m_level);
      b->DrawTextF(115, y + 67, 1, "HP %d/%d", c->m_hp, c->m_maxHP);
      b->DrawTextF(115, y + 83, 1, "MP %d/%d", c->m_mp, c->m_maxMP);
      b->DrawTextF(115, y + 99, 1, "Exp %d", c->m_exp);
      for (int32_t i = 0; i < 10; ++i) {
        // Set status bits are bright, the others dimmed. The letters stand in two rows of five and
        // take two bytes each: bit 7 uses bytes 14 and 15 and lands at x = 333 + 24 * 2 = 381 in
        // the lower row.
        const int32_t grey = (c->m_status & (1u << i)) ? 255 : 127;
        b->SetTextColor(grey, grey, grey);
        b->DrawTextF(333 + 24 * (i % 5), y + (i < 5 ? 76 : 96), 1, "%.2s", kStatusLetters + 2 * i);
      }
      y += rowHeight;
    }
  }

  if (b) {
    b->SetTextColor(255, 255, 255);
    const CWorld* world = GetWorld();
    const int32_t seconds = world ? std::max(world->m_clockSeconds, 0) : 0;
    // Hours, minutes and seconds: 3725 seconds show as 001:02:05.
    b->DrawTextF(500, 10, 1, "Time %03d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    b->DrawTextF(500, 456, 1, "Gold %9d", party ? party->GetGold() : 0);
    if (b->m_escaped) b->DrawTextF(22, 52, 1, kEscapedSummary, b->m_expTotal, b->m_goldTotal);
    else b->DrawTextF(22, 52, 1, kWonSummary, b->m_expTotal, b->m_goldTotal);

    // The count is limited to the size of the loot array before it is used as a bound.
    const int32_t entries = std::clamp(b->m_lootCount, 0, kLootEntries);
    for (int32_t k = 0; k < entries; ++k) {
      const LootEntry& loot = b->m_loot[k];
      const char* name = GetItemName(loot.item);
      b->DrawTextF(496, 105 + 20 * k, 1, "%-16s%d", name ? name : "", loot.count);
      char icon[32];
      std::snprintf(icon, sizeof icon, "Icon\\Icon%02ds.shp", GetItemIcon(loot.item));
      draw_shape(484, 113 + 20 * k, shape_load(icon), kPageLayer);
    }
  }

  if (m_popupShown) DrawPopup(party);
  screen_render_into(buffer, pitch);
}

void CBattleResult::DrawPopup(CPlayerData* party) {
  if (m_popupLevel < kFull) draw_shape_alpha(195, 15, m_popup, kPopupLayer, std::max(m_popupLevel, 0));
  else draw_shape(195, 15, m_popup, kPopupLayer);
  CBattle* b = m_battle;
  CCharacter* c = party ? party->GetCharacter(m_popupMember) : nullptr;
  // This check must come before the name lookup below, since member -1 would index outside
  // m_names.
  if (!c || !b) return;
  ShapeRecord* name = m_names[m_popupMember];

  if (m_popupKind == 1) {
    draw_shape(258, 82, m_levelUp, kPopupLayer);
    draw_shape(252, 158, name, kPopupLayer);
    const int32_t next = c->m_level + 1;
    b->SetTextColor(255, 255, 255);
    b->DrawTextF(252, 136, 1, "Level %d", next);
    // The order of the rows must match the cases of the switch below, which picks each label by
    // row number.
    static const LevelRow kRows[7] = {
        {203, &CCharacter::m_maxHP, &CLevelTable::GetHPGain, true},
        {219, &CCharacter::m_maxMP, &CLevelTable::GetMPGain, true},
        {250, &CCharacter::m_attack, &CLevelTable::GetAttackGain, false},
        {266, &CCharacter::m_defense, &CLevelTable::GetDefenseGain, false},
        {282, &CCharacter::m_magicAttack, &CLevelTable::GetMagicAttackGain, false},
        {298, &CCharacter::m_magicDefense, &CLevelTable::GetMagicDefenseGain, false},
        {314, &CCharacter::m_react, &CLevelTable::GetReactGain, false},
    };
    const CLevelTable* levels = GetLevelTable();
    for (int32_t r = 0; r < 7; ++r) {
      const LevelRow& row = kRows[r];
      const int32_t value = c->*row.value;
      b->SetTextColor(255, 255, 255);
      switch (r) {
        case 0: b->DrawTextF(252, row.y, 1, "HP %4d", value); break;
        case 1: b->DrawTextF(252, row.y, 1, "MP %4d", value); break;
        case 2: b->DrawTextF(252, row.y, 1, "\xA7\xF0\xC0\xBB\xA4\x4F %4d", value); break;  // 攻擊力
        case 3: b->DrawTextF(252, row.y, 1, "\xA8\xBE\xBF\x6D\xA4\x4F %4d", value); break;  // 防禦力
        case 4: b->DrawTextF(252, row.y, 1, "\xC5\x5D\xC0\xBB\xA4\x4F %4d", value); break;  // 魔擊力
        case 5: b->DrawTextF(252, row.y, 1, "\xC5\x5D\xA8\xBE\xA4\x4F %4d", value); break;  // 魔防力
        default: b->DrawTextF(252, row.y, 1, "\xA4\xCF\xC0\xB3\xA4\x4F %4d", value); break;  // 反應力
      }
      const int32_t gain = levels ? (levels->*row.gain)(m_popupMember, next) : 0;
      // A stat that does not grow shows its present value only, with no gain or arrow.
      if (gain <= 0) continue;
      b->SetTextColor(19, 205, 205);
      b->DrawTextF(row.wide ? 316 : 340, row.y, 1, "+%2d", gain);
      b->SetTextColor(255, 255, 255);
      b->DrawTextF(row.wide ? 348 : 372, row.y, 1, "\xA1\xF7 %d", clamp_add(value, gain));  // → %d
    }
    return;
  }

  draw_shape(240, 70, m_ballUp, kPopupLayer);
  draw_shape(252, 138, name, kPopupLayer);
  b->SetTextColor(255, 255, 255);
  const char* ballName = m_ball ? m_ball->GetName() : nullptr;
  b->DrawText(252, 178, 1, ballName ? ballName : "");
  if (m_learnedCount == 0) return;
  b->DrawTextF(252, 226, 1, "%s", kLearnedTitle);
  b->SetTextColor(19, 205, 205);
  CMagicTable* magics = GetMagicTable();
  for (int32_t i = 0; i < m_learnedCount; ++i) {
    const char* magic = magics ? magics->GetName(m_learned[i]) : nullptr;
    // Two columns filled left to right: entry 3 goes to x = 336, y = 254 + 20 = 274. A magic
    // without a name leaves its place empty.
    if (magic) b->DrawText(i % 2 == 0 ? 252 : 336, 254 + 20 * (i / 2), 1, magic);
  }
}
