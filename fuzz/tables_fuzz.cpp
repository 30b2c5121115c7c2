// The data tables: the input is one setting file that every table loads
// (sections of every kind may stand in it), then, after "\n#--\n", a roles
// block of a save that the loaded role table reads back. Every record is then
// walked through its getters, the encounter draw and the item functions.
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz/support/fuzz_env.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"

namespace {

// Being volatile, this forces the final sum to be stored, so the compiler cannot discard the work
// behind it.
volatile uint32_t g_sink;

// Reads every byte up to the terminator, so a string that lacks one is read past its end here.
// Null gives 0, and "AB" gives 65 * 31 + 66 = 2081.
uint32_t text_sum(const char* t) {
  uint32_t s = 0;
  for (; t && *t; ++t) s = s * 31 + static_cast<uint8_t>(*t);
  return s;
}

}  // namespace

// The tables are locals of this call, and the global pointers refer to them only while it runs.
// All the loads come first, then the pointers are set, the records walked and the roles read and
// saved, and the pointers are cleared last.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::fresh_game_folder();
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  const std::string_view file = parts.empty() ? std::string_view() : parts[0];
  fuzz::put_file("setting\\data.ini", file);

  CMonsterTable monsters;
  CWeaponTable weapons;
  CThingTable things;
  CMagicTable magic;
  CItemTable items;
  CMagicBallTable balls;
  CMagicBookTable books;
  CTreasureTable treasure;
  CStoreTable stores;
  CGroupTable groups;
  CAreaTable areas;
  CLevelTable levels;
  CFixMessageTable fixes;
  CStringTable strings;
  CRoleTable roles;
  const char* path = "setting\\data.ini";
  monsters.Load(path);
  weapons.Load(path);
  things.Load(path);
  magic.Load(path);
  items.Load(path);
  balls.Load(path);
  books.Load(path);
  treasure.Load(path);
  stores.Load(path);
  groups.Load(path);
  areas.Load(path);
  levels.Load(path);
  fixes.Load(path);
  strings.Load(path, "MISC");
  roles.Load(path);
  // Set before the walk because functions such as GetItemName and GetString are given no table.
  // The level and fix-message tables get no pointer here and are called directly.
  g_monsterTable = &monsters;
  g_weaponTable = &weapons;
  g_thingTable = &things;
  g_magicTable = &magic;
  g_itemTable = &items;
  g_magicBallTable = &balls;
  g_magicBookTable = &books;
  g_treasureTable = &treasure;
  g_storeTable = &stores;
  g_groupTable = &groups;
  g_areaTable = &areas;
  g_stringTable = &strings;
  g_roleTable = &roles;

  uint32_t sum = 0;
  for (const auto& [seq, m] : monsters.Records()) sum += text_sum(m.Name) + text_sum(m.Model) + m.Boss;
  for (const auto& [seq, mg] : magic.Records()) {
    // The count itself is included, so a TotalMixed of 2 reads slots 0, 1 and 2. The kMixedSlots
    // limit keeps a large count inside the array.
    for (int32_t i = 0; i <= mg.TotalMixed && i < kMixedSlots; ++i) sum += static_cast<uint32_t>(mg.Mixed[i]);
    sum += magic.IsMixed(seq) + magic.IsPlain(seq) + magic.IsSummon(seq);
  }
  for (const auto& [seq, st] : stores.Records())
    for (int32_t i = 0; i < st.TOTALITEM && i < kStoreGoods; ++i) {
      // The id need not name a known item: the getters run whatever ItemExists answers, so unknown
      // ids reach them too.
      const int32_t id = st.goods[i];
      sum += text_sum(GetItemName(id)) + text_sum(GetItemNote(id)) + static_cast<uint32_t>(GetItemSlot(id)) +
             static_cast<uint32_t>(GetItemJobMask(id) + GetItemTime(id) + GetItemSort(id) + GetItemLevel(id)) +
             ItemExists(id) + IsItemSellable(id);
    }
  for (const auto& [seq, a] : areas.Records()) {
    sum += text_sum(areas.GetScene1(seq)) + text_sum(areas.GetMusic(seq));
    // The second number is 0, 0, 13 and -1 in turn, as the division drops the fraction towards
    // zero.
    for (int32_t party : {0, 1, 40, -5})
      sum += static_cast<uint32_t>(areas.PickGroup(seq, party, party / 3));
    // Replaced only after GetMusic has been summed, so the text that was loaded is read first.
    areas.SetMusic(seq, "Track01.wav");
  }
  for (const auto& [seq, g] : groups.Records())
    sum += static_cast<uint32_t>(groups.SumLevels(seq) + groups.AverageLevel(seq));
  for (const auto& [seq, t] : treasure.Records()) {
    int32_t a = 0, b = 0;
    sum += static_cast<uint32_t>(GetTreasureItem(seq)) + static_cast<uint32_t>(treasure.GetNumbers(seq, &a, &b) + a + b);
  }
  // Levels run -1, 24, 49, 74 and 99, and both loops start below zero to try numbers that no table
  // entry should have.
  for (int32_t p = -1; p <= 6; ++p)
    for (int32_t l = -1; l <= 100; l += 25) sum += static_cast<uint32_t>(levels.GetNextLevelExp(p, l));
  // Starts one before the first index and ends one past the last.
  for (int32_t i = -1; i <= strings.Count(); ++i) sum += text_sum(GetString(i));
  for (const FixMessageEntry& e : fixes.Entries()) fixes.Apply(e.Event);

  // The roles block of a save, read over the loaded roles, then saved again.
  if (parts.size() > 1) {
    CSaveFile in;
    in.OpenInMemory(reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    // The result is only added to the sum, so the roles are saved below even when the block is
    // refused.
    sum += roles.LoadState(in);
    in.Finish();
  }
  std::vector<uint8_t> out;
  CSaveFile save;
  save.CreateInMemory(&out);
  roles.Save(save);
  // Finished before the size of out is taken, so that the count covers the completed save.
  save.Finish();
  sum += static_cast<uint32_t>(out.size());
  g_sink = sum;

  // The tables are destroyed on return, and a pointer left set would dangle into the next input.
  g_monsterTable = nullptr;
  g_weaponTable = nullptr;
  g_thingTable = nullptr;
  g_magicTable = nullptr;
  g_itemTable = nullptr;
  g_magicBallTable = nullptr;
  g_magicBookTable = nullptr;
  g_treasureTable = nullptr;
  g_storeTable = nullptr;
  g_groupTable = nullptr;
  g_areaTable = nullptr;
  g_stringTable = nullptr;
  g_roleTable = nullptr;
  return 0;
}
