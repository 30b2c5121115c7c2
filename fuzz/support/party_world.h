// What the party fuzz target and its seeds share: the data tables a party
// refers to (weapons, armour and accessories, items, magic balls and books,
// magics with a mixture and a cycle, levels), loaded from one setting file
// in the current folder and set as the game's tables for as long as the
// object lives.
#pragma once
#include <fstream>
#include <string>

#include "game/accessors.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"

namespace fuzz {

inline std::string party_tables() {
  const char* lines[] = {
      "[WEAPON]", "Sequence = 1", "Name = Sword", "Job = 0x3F", "Attack = 10",
      "[WEAPON]", "Sequence = 2", "Name = Axe", "Job = 0x01", "Attack = 20", "Special = 1",
      "[THING]", "Sequence = 1", "Name = Mail", "Job = 0x3F", "Pos = 2", "HP = 50", "MP = 5", "ATT01 = 3",
      "[THING]", "Sequence = 2", "Name = Shield", "Job = 0x3F", "Pos = 8", "Defense = 4",
      "[THING]", "Sequence = 182", "Name = Ring", "Job = 0x3F", "Pos = 0x60", "Icon = 16", "Level = 3",
      "[ITEM]", "Sequence = 1", "Name = Herb", "Icon = 18", "Sort = 3",
      "[ITEM]", "Sequence = 2", "Name = Tonic", "Icon = 19", "Sort = 1",
      "[MAGICBALL]", "Sequence = 1", "Name = Fire", "Attrib = 1", "Level2 = 10", "Level3 = 20", "Level4 = 30",
      "[MAGICBALL]", "Sequence = 2", "Name = Water", "Attrib = 2", "Level2 = 5", "Level3 = -1",
      "[MAGICBOOK]", "Sequence = 1", "Name = Tome", "Write = 4",
      "[MAGIC]", "Sequence = 1", "Attrib = 1", "Level = 1",
      "[MAGIC]", "Sequence = 2", "Attrib = 2", "Level = 2",
      "[MAGIC]", "Sequence = 3", "Attrib = 3", "TotalMixed = 2", "Mixed = 1", "Mixed = 2",
      "[MAGIC]", "Sequence = 4", "Attrib = 3", "TotalMixed = 1", "Mixed = 5",
      "[MAGIC]", "Sequence = 5", "Attrib = 3", "TotalMixed = 1", "Mixed = 4",
      "[MAGIC]", "Sequence = 6", "Summon = 1",
      "[LEVEL]", "Player = 0", "Level02 = 10 1 1 1 1 1 1 1", "Level03 = 30 2 2 2 2 2 2 2",
      "[LEVEL]", "Player = 1", "Level02 = 10 1 1 1 1 1 1 1",
  };
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// A player settings file over those tables.
inline std::string party_settings() {
  return "[PLAYERDATA]\r\nGold = 500\r\nPLAYER = 1\r\nITEM = 0x30001\r\nITEM = 0x30002\r\nITEM = 0x10001\r\n"
         "ITEM = 0x50001\r\nITEM = 0x40002\r\n"
         "[PLAYER]\r\nSequence = 0\r\nName = Hero\r\nHP = 90\r\nExp = 40\r\nWeapon = 0x10001\r\nArmor = 0x20001\r\n"
         "MaxMagicBall = 5\r\nMagicBall = 0x40001, 25\r\nMagicBook = 0x50001\r\nWriteMagic = 1\r\nWriteMagic = 3\r\n"
         "[PLAYER]\r\nSequence = 1\r\nName = Friend\r\nMP = 30\r\nItem1 = 0x200B6\r\nMagicBall = 0x40002 9\r\n";
}

class PartyTables {
 public:
  // Writes the tables' file into the current folder and loads them.
  PartyTables() {
    {
      std::ofstream f("party_tables.ini", std::ios::binary);
      f << party_tables();
    }
    const char* path = "party_tables.ini";
    weapons_.Load(path);
    things_.Load(path);
    items_.Load(path);
    balls_.Load(path);
    books_.Load(path);
    magics_.Load(path);
    levels_.Load(path);
    g_weaponTable = &weapons_;
    g_thingTable = &things_;
    g_itemTable = &items_;
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_magicTable = &magics_;
    g_levelTable = &levels_;
  }
  ~PartyTables() {
    g_weaponTable = nullptr;
    g_thingTable = nullptr;
    g_itemTable = nullptr;
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_magicTable = nullptr;
    g_levelTable = nullptr;
  }

 private:
  CWeaponTable weapons_;
  CThingTable things_;
  CItemTable items_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CMagicTable magics_;
  CLevelTable levels_;
};

}  // namespace fuzz
