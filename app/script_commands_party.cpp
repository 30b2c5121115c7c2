// Commands of the party, characters and items block.
#include <algorithm>

#include "app/game_play_process.h"
#include "app/script_system.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/player_data.h"

namespace {
// Character numbers run from 0 to 5. JoinParty and LeaveParty check against this count before they
// call the party.
constexpr int32_t kCharacters = 6;

// c names one character, or all six for -1.
template <typename F>
int32_t ForCharacters(int32_t c, F f) {
  // With -1 the results are or-ed together, so the answer is 1 when f reported a change for at
  // least one character. f still runs for the rest after the first change, and a number without a
  // character is skipped.
  int32_t changed = 0;
  if (c == -1) {
    for (int32_t i = 0; i < kCharacters; ++i)
      if (CCharacter* ch = ScriptCharacter(i)) changed |= f(*ch) ? 1 : 0;
  } else if (CCharacter* ch = ScriptCharacter(c)) {
    changed = f(*ch) ? 1 : 0;
  }
  return changed;
}

// value + n kept within low ... high, without 32-bit overflow.
int32_t Clamped(int32_t value, int32_t n, int32_t low, int32_t high) {
  // The sum is taken in 64 bits: 2147483647 + 1 stays 2147483648 here and is then cut to high.
  const int64_t v = static_cast<int64_t>(value) + n;
  // std::clamp needs low <= high, so a maximum below low is raised to it: with low 0 and high -5
  // the result is 0.
  return static_cast<int32_t>(std::clamp<int64_t>(v, low, std::max(low, high)));
}

// Stats without a limit wrap as 32-bit words do in the script.
int32_t Wrapped(int32_t value, int32_t n) {
  // Signed overflow is undefined in C++, so the sum is made on unsigned words: 2147483647 + 1
  // gives -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(value) + static_cast<uint32_t>(n));
}

void RestParty() {
  // While a play process exists the rest goes through it; otherwise the party data is healed
  // directly.
  if (g_gamePlayProcess)
    g_gamePlayProcess->RestParty();
  else if (CPlayerData* party = GetParty())
    party->HealParty();
}

void HealParty() {
  if (CPlayerData* party = GetParty()) party->HealParty();
}

int32_t HasItem(int32_t item) {
  CPlayerData* party = GetParty();
  return party && party->HasItemOrEquipped(item) ? 1 : 0;
}

int32_t JoinParty(int32_t c) {
  CPlayerData* party = GetParty();
  // The range test comes before the call, so Join gets 0 to 5 only. Here -1 is refused and does
  // not mean all six.
  return party && c >= 0 && c < kCharacters && party->Join(c) ? 1 : 0;
}

int32_t LeaveParty(int32_t c) {
  CPlayerData* party = GetParty();
  return party && c >= 0 && c < kCharacters && party->Leave(c) ? 1 : 0;
}

int32_t OpenTreasure(int32_t treasure) {
  CPlayerData* party = GetParty();
  return party && party->OpenTreasure(treasure) ? 1 : 0;
}

int32_t AddHP(int32_t c, int32_t n) {
  // n may be negative. The result tells whether the value moved: 90 of 100 with n = 30 becomes 100
  // and reports 1, and the same call again reports 0.
  return ForCharacters(c, [n](CCharacter& ch) {
    const int32_t old = ch.m_hp;
    ch.m_hp = Clamped(ch.m_hp, n, 0, ch.m_maxHP);
    return ch.m_hp != old;
  });
}

int32_t AddMP(int32_t c, int32_t n) {
  return ForCharacters(c, [n](CCharacter& ch) {
    const int32_t old = ch.m_mp;
    ch.m_mp = Clamped(ch.m_mp, n, 0, ch.m_maxMP);
    return ch.m_mp != old;
  });
}

int32_t ClearStatus(int32_t c, int32_t bits) {
  CCharacter* ch = ScriptCharacter(c);
  if (!ch) return 0;
  // The bits are tested before they are cleared, or the answer would be lost. Status 6 with bits 3
  // reports 1 and leaves 4.
  const bool any = (ch->m_status & static_cast<uint32_t>(bits)) != 0;
  ch->m_status &= ~static_cast<uint32_t>(bits);
  return any ? 1 : 0;
}

int32_t SetStatus(int32_t c, int32_t bits) {
  CCharacter* ch = ScriptCharacter(c);
  if (!ch) return 0;
  ch->m_status |= static_cast<uint32_t>(bits);
  // 1 means the character exists, even if the bits were already set; ClearStatus instead reports
  // whether a bit was there.
  return 1;
}

void RemoveItem(int32_t item) {
  if (CPlayerData* party = GetParty()) party->RemoveItem(item);
}

// The stat is a pointer to member fixed at compile time, so each stat gets a function of its own
// that can be registered under its own id. The result tells that the character exists, not that
// the stat changed.
template <int32_t CCharacter::*Field, int32_t High>
int32_t AddLimited(int32_t c, int32_t n) {
  CCharacter* ch = ScriptCharacter(c);
  if (!ch) return 0;
  // With a High of 9999, 9990 + 20 is kept at 9999.
  ch->*Field = Clamped(ch->*Field, n, 0, High);
  return 1;
}

template <int32_t CCharacter::*Field>
int32_t AddUnlimited(int32_t c, int32_t n) {
  CCharacter* ch = ScriptCharacter(c);
  if (!ch) return 0;
  ch->*Field = Wrapped(ch->*Field, n);
  return 1;
}

int32_t GetGold() {
  CPlayerData* party = GetParty();
  return party ? party->GetGold() : 0;
}

int32_t AddGold(int32_t n) {
  CPlayerData* party = GetParty();
  return party ? party->AddGold(n) : 0;
}

void LearnMagic(int32_t magic) {
  if (CPlayerData* party = GetParty()) party->SetMagicLearned(magic);
}

int32_t HasEquipped(int32_t item) {
  CPlayerData* party = GetParty();
  return party && party->PartyHasEquipped(item) ? 1 : 0;
}

void AddItem(int32_t item) {
  if (CPlayerData* party = GetParty()) party->AddItem(item);
}

void RemoveAllOfItem(int32_t item) {
  if (CPlayerData* party = GetParty()) party->RemoveAllOfItem(item);
}

int32_t CountItem(int32_t item) {
  CPlayerData* party = GetParty();
  return party ? party->CountItem(item) : 0;
}

int32_t NoArmorWorn() {
  CPlayerData* party = GetParty();
  // Without a party nobody wears anything, so the answer is 1, not the 0 that the other queries
  // give.
  if (!party) return 1;
  // Only these six slots count; equipment in another slot does not affect the answer.
  static constexpr int32_t kArmorSlots[] = {EQUIP_HELMET, EQUIP_ARMOR, EQUIP_SHIELD, EQUIP_BOOT, EQUIP_ITEM1,
                                            EQUIP_ITEM2};
  for (int32_t c = 0; c < kCharacters; ++c) {
    // Characters outside the party are passed over, whatever they wear.
    if (!party->IsInParty(c)) continue;
    CCharacter* ch = party->GetCharacter(c);
    if (!ch) continue;
    for (int32_t slot : kArmorSlots)
      if (ch->GetEquip(slot) != 0) return 0;
  }
  return 1;
}
}  // namespace

void RegisterPartyCommands() {
  scr_register_native(32, scr_native<&RestParty>);
  scr_register_native(33, scr_native<&HasItem>);
  scr_register_native(38, scr_native<&JoinParty>);
  scr_register_native(39, scr_native<&LeaveParty>);
  scr_register_native(44, scr_native<&OpenTreasure>);
  scr_register_native(45, scr_native<&AddHP>);
  scr_register_native(46, scr_native<&AddMP>);
  scr_register_native(47, scr_native<&ClearStatus>);
  scr_register_native(48, scr_native<&SetStatus>);
  scr_register_native(50, scr_native<&RemoveItem>);
  // The limits of the two maxima are set here, as template arguments; the five stats after them go
  // through AddUnlimited and wrap.
  scr_register_native(51, scr_native<&AddLimited<&CCharacter::m_maxHP, 9999>>);
  scr_register_native(52, scr_native<&AddLimited<&CCharacter::m_maxMP, 999>>);
  scr_register_native(53, scr_native<&AddUnlimited<&CCharacter::m_attack>>);
  scr_register_native(54, scr_native<&AddUnlimited<&CCharacter::m_defense>>);
  scr_register_native(55, scr_native<&AddUnlimited<&CCharacter::m_magicAttack>>);
  scr_register_native(56, scr_native<&AddUnlimited<&CCharacter::m_magicDefense>>);
  scr_register_native(57, scr_native<&AddUnlimited<&CCharacter::m_react>>);
  scr_register_native(58, scr_native<&GetGold>);
  scr_register_native(59, scr_native<&AddGold>);
  scr_register_native(69, scr_native<&LearnMagic>);
  scr_register_native(72, scr_native<&HasEquipped>);
  scr_register_native(73, scr_native<&AddItem>);
  scr_register_native(80, scr_native<&RemoveAllOfItem>);
  scr_register_native(81, scr_native<&HealParty>);
  scr_register_native(82, scr_native<&CountItem>);
  scr_register_native(87, scr_native<&NoArmorWorn>);
}
