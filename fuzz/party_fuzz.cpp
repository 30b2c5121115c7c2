// The party: the input is a player settings file, then, after "\n#--\n", a
// party block of a save. The settings file is read into a new party; the
// block is read over it. Whatever was read is walked: characters, equipment,
// magic, sorting and the slots, then saved, and a block that loaded must
// load again and save to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/party_world.h"
#include "game/character.h"
#include "game/magic.h"
#include "game/player_data.h"
#include "game/save_file.h"

namespace {

volatile uint32_t g_sink;

std::vector<uint8_t> save_of(CPlayerData& p) {
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  p.Save(f);
  f.Finish();
  return out;
}

bool load_from(CPlayerData& p, const uint8_t* data, size_t size) {
  CSaveFile f;
  f.OpenInMemory(data, size);
  const bool ok = p.Load(f);
  f.Finish();
  return ok;
}

uint32_t walk(CPlayerData& p) {
  uint32_t sum = static_cast<uint32_t>(p.GetGold() + p.GetItemCount() + p.GetPartySize() + p.GetLeader());
  for (int32_t i = 0; i < p.GetItemCount(); ++i)
    sum += static_cast<uint32_t>(p.GetItemIdAt(i) + p.GetItemCountAt(i) + p.CountItem(p.GetItemIdAt(i)));
  for (int32_t c = 0; c < kPartyCharacters; ++c) {
    CCharacter* ch = p.GetCharacter(c);
    for (int32_t m = 0; m < 8; ++m) sum += ch->CanCastMagic(m);
    for (int32_t s = 0; s < kEquipSlots; ++s) sum += static_cast<uint32_t>(ch->GetEquip(s));
    for (int32_t b = 0; b < kMaxMagicBalls; ++b)
      if (CMagicBall* ball = ch->GetMagicBall(b)) sum += static_cast<uint32_t>(ball->GetLevel()) + ball->CanLevelUp();
    if (CMagicBook* book = ch->GetMagicBook())
      for (int32_t s = 0; s < book->GetSlotCount(); ++s) sum += static_cast<uint32_t>(book->GetSlot(s));
    sum += static_cast<uint32_t>(ch->GetNextLevelExp()) + ch->CanLevelUp();
    ch->MapStep();
  }
  for (int32_t i = 0; i < p.GetMagicBallCount(); ++i) sum += static_cast<uint32_t>(p.GetMagicBall(i)->GetId());
  for (int32_t i = 0; i < p.GetMagicBookCount(); ++i)
    sum += static_cast<uint32_t>(p.GetMagicBook(i)->GetUsedSlotCount());
  sum += static_cast<uint32_t>(p.GetActiveLevelSum() + p.GetActiveLevelAverage());
  for (int32_t c = -1; c <= kPartyCharacters; ++c) sum += static_cast<uint32_t>(p.NextMember(c) + p.PrevMember(c));
  return sum;
}

void shuffle(CPlayerData& p) {
  for (int32_t mode : {0, 1, 4, 9, 16, 17, 18}) p.SortItems(mode);
  p.SortMagicBooks(0);
  p.SortMagicBooks(1);
  p.SortMagicBalls(2);
  p.HealParty();
  p.Leave(p.GetLeader());
  p.Join(3);
  p.AddItem(0x30001);
  p.RemoveItem(0x10001);
  p.RemoveAllOfItem(0x20001);
  if (CCharacter* c = p.GetCharacter(0)) {
    c->Unequip(EQUIP_ARMOR);
    c->Equip(EQUIP_SHIELD, 0x20002);
    c->ApplyLevelUps();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  fuzz::put_file("setting\\player.ini", parts.empty() ? std::string_view() : parts[0]);
  fuzz::PartyTables tables;

  CPlayerData party("setting\\player.ini");
  uint32_t sum = walk(party);
  if (parts.size() > 1) {
    const auto* block = reinterpret_cast<const uint8_t*>(parts[1].data());
    if (load_from(party, block, parts[1].size())) {
      // What loaded saves, loads back and saves to the same bytes.
      const std::vector<uint8_t> once = save_of(party);
      CPlayerData again("missing.ini");
      if (!load_from(again, once.data(), once.size()) || save_of(again) != once) {
        std::fprintf(stderr, "a party block saved from a loaded one does not read back the same\n");
        std::abort();
      }
    }
    sum += walk(party);
  }
  shuffle(party);
  sum += walk(party);
  sum += static_cast<uint32_t>(save_of(party).size());
  g_sink = sum;
  return 0;
}
