// The battle's 2D pieces on top of the base battle fixture: the display list
// drawing into a frame of our own, a font (8 x 16 one-byte and 16 x 16
// two-byte glyphs), the shapes the HUD, the menu, the overlays and the
// results screen load (one colour each, made by the SHP writer), the data
// tables they read, and a party. Tests look at what was queued through the
// display list's view.
//
// Tables: items 1 Herb (battle and menu, Mode 1 Target 2), 2 Tonic (menu
// only), 3 Elixir (battle); weapon 1 Sword (Mode 2, Distance 1, Range 0);
// magics 1 Flame (fire, MP 5), 2 Blaze (fire, level 3, MP 40), 3 Drop
// (water, MP 3), 4 Spark (fire, level 2), 5 Golem (summon, MP 10), 6 Titan
// (summon, MP 99), 7 Wyrm (summon, MP 1), 9 Ember (fire, level 1), 11 Nova
// (fire, level 4); magic balls 1 Fire (levels at 0, 100, 300, 600), 2 Water;
// book 1 Tome (4 slots). Levels: character 0 needs 500 for level 2, 900 for
// level 3, then a million a level, and gains 10 HP, 2 MP, 1 of each value
// a level; character 3 needs 1000 a level and gains nothing; the others
// need a million a level.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "battle/core/battle_setup.h"
#include "battle/units/battle_object.h"
#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/memory/memory.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "tests/battle/battle_fixture.h"
#include "tests/support/ui_harness.h"
#include "tools/fontmake/fontmake.h"
#include "tools/shpmake/shpmake.h"

namespace hudtest {

constexpr int32_t kHerb = MakeItemId(ITEM_KIND_ITEM, 1);
constexpr int32_t kTonic = MakeItemId(ITEM_KIND_ITEM, 2);
constexpr int32_t kElixir = MakeItemId(ITEM_KIND_ITEM, 3);
constexpr int32_t kSword = MakeItemId(ITEM_KIND_WEAPON, 1);
constexpr int32_t kFireBall = MakeItemId(ITEM_KIND_MAGIC_BALL, 1);
constexpr int32_t kTome = MakeItemId(ITEM_KIND_MAGIC_BOOK, 1);

struct MadeShape {
  std::string name;  // below SHAPE\, without ".SHP"
  int32_t w, h;
};

class HudFixture : public battletest::BattleFixture {
 protected:
  void SetUp() override {
    BattleFixture::SetUp();
    if (HasFatalFailure()) return;
    mem_pools_init(1 << 20, 4 << 20);
    frame_.assign(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
    ASSERT_TRUE(dlist_init(DL_FORMAT_565, 1 << 20));
    dlist_set_target(frame_.data(), DL_SCREEN_W * 2);
    screen_set_clip(0, 0, DL_SCREEN_W, DL_SCREEN_H);
    dlist_set_shade_level(-1);
    MakeFont();
    MakeShapes();
    MakeTables();
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_engineError = EngineError{};
    g_playerData = party_.get();
    for (int c = 0; c < kPartyCharacters; ++c) party_->GetCharacter(c)->m_class = c;
    // The fight's set-up hands the battle the same party and tables.
    setup_.party = party_.get();
    setup_.weapons = &weapons_;
    setup_.items = &items_;
    setup_.magic = &magics_;
    g_battle->m_setup = &setup_;
    frame_timer_reset();
  }
  void TearDown() override {
    if (g_battle) {
      ClearPlaced();
      g_battle->m_setup = nullptr;
    }
    placed_.clear();
    g_playerData = nullptr;
    party_.reset();
    g_itemTable = nullptr;
    g_weaponTable = nullptr;
    g_magicTable = nullptr;
    g_magicBallTable = nullptr;
    g_magicBookTable = nullptr;
    g_levelTable = nullptr;
    font_reset();
    shape_shutdown();
    dlist_shutdown();
    mem_pools_free();
    BattleFixture::TearDown();
  }

  // The shape a test draws with, by the name it was made under.
  static ShapeRecord* Shape(const std::string& name) { return shape_load(name.c_str()); }
  static const void* Image(const std::string& name) { return Shape(name)->image; }

  // Queued commands of one layer, in queue order.
  static std::vector<QueuedDraw> Layer(int32_t layer) { return queued_draws(layer, layer); }

  // A fighter the tests place in the object table and, for units, a unit
  // slot; the fixture deletes what it placed.
  template <class Unit>
  Unit* Place(Unit* unit, int32_t objectSlot, int32_t unitSlot = -1) {
    g_battle->m_objects[objectSlot] = unit;
    if (unitSlot >= 0) g_battle->m_unitSlots[unitSlot] = objectSlot;
    placed_.emplace_back(unit);
    return unit;
  }
  void ClearPlaced() {
    for (auto*& o : g_battle->m_objects) o = nullptr;
    for (int32_t& s : g_battle->m_unitSlots) s = -1;
    g_battle->m_activeUnit = nullptr;
    placed_.clear();
  }

  std::vector<uint16_t> frame_;
  std::unique_ptr<CPlayerData> party_;
  BattleSetup setup_;
  std::vector<std::unique_ptr<CBattleObject>> placed_;

 private:
  void MakeFont() { ui_install_test_font(dir_, fontmake::Index{}); }

  void MakeShapes() {
    std::vector<MadeShape> shapes = {
        {"Fight/MessageBox", 200, 40}, {"Fight/APBar", 94, 4},     {"Fight/APBorder", 95, 4},
        {"Fight/FightMenu", 130, 130}, {"Fight/FightList", 340, 90}, {"Fight/UpButton", 20, 20},
        {"Fight/DownButton", 20, 20},  {"Fight/EF_Back", 64, 48},   {"Fight/EF_List", 20, 130},
        {"Fight/EF_Popup", 40, 40},    {"Fight/EF_LevelUp", 20, 20}, {"Fight/EF_BallUp", 20, 20},
    };
    // Digit pictures of different widths, so a strip shows each one's own.
    for (int d = 0; d < 10; ++d) {
      shapes.push_back({"FightText/g" + std::to_string(d), 10 + d, 16});
      shapes.push_back({"FightText/w" + std::to_string(d), 10 + d, 16});
    }
    for (const MadeShape& made : shapes) {
      shpmake::Picture p;
      p.width = made.w;
      p.height = made.h;
      p.pixels.assign(static_cast<size_t>(made.w) * made.h, 0x7BEF);
      const std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write("SHAPE/" + made.name + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    shape_init("SHAPE\\", 256);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
  }

  void MakeTables() {
    std::vector<std::string> lines = {
        "[ITEM]", "Sequence = 1", "Name = Herb", "Note = Heals a little", "Time = 3", "Mode = 1",
        "Target = 2", "Distance = 0", "Range = 0",
        "[ITEM]", "Sequence = 2", "Name = Tonic", "Time = 1",
        "[ITEM]", "Sequence = 3", "Name = Elixir", "Time = 2", "Icon = 7",
        "[WEAPON]", "Sequence = 1", "Name = Sword", "Job = 0x3F", "Mode = 2", "Distance = 1", "Range = 0",
        "[MAGIC]", "Sequence = 1", "Name = Flame", "Note = Burns", "Attrib = 1", "Level = 1", "MP = 5",
        "Mode = 3", "Target = 1", "Distance = 2", "Range = 1",
        "[MAGIC]", "Sequence = 2", "Name = Blaze", "Attrib = 1", "Level = 3", "MP = 40",
        "[MAGIC]", "Sequence = 3", "Name = Drop", "Attrib = 2", "Level = 1", "MP = 3",
        "[MAGIC]", "Sequence = 4", "Name = Spark", "Attrib = 1", "Level = 2", "MP = 4",
        "[MAGIC]", "Sequence = 5", "Name = Golem", "Summon = 1", "MP = 10",
        "[MAGIC]", "Sequence = 6", "Name = Titan", "Summon = 1", "MP = 99",
        "[MAGIC]", "Sequence = 7", "Name = Wyrm", "Summon = 1", "MP = 1",
        "[MAGIC]", "Sequence = 9", "Name = Ember", "Attrib = 1", "Level = 1", "MP = 2",
        "[MAGIC]", "Sequence = 11", "Name = Nova", "Attrib = 1", "Level = 4", "MP = 9",
        "[MAGICBALL]", "Sequence = 1", "Name = Fire", "Attrib = 1", "Level1 = 0", "Level2 = 100",
        "Level3 = 300", "Level4 = 600",
        "[MAGICBALL]", "Sequence = 2", "Name = Water", "Attrib = 2", "Level1 = 0", "Level2 = 50",
        "Level3 = -1", "Level4 = -1",
        "[MAGICBOOK]", "Sequence = 1", "Name = Tome", "Write = 4",
    };
    for (int player = 0; player < 6; ++player) {
      lines.push_back("[LEVEL]");
      lines.push_back("Player = " + std::to_string(player));
      for (int level = 2; level < 100; ++level) {
        char row[96];
        int exp = 1000000 * (level - 1);
        if (player == 0 && level == 2) exp = 500;
        if (player == 0 && level == 3) exp = 900;
        if (player == 3) exp = 1000 * (level - 1);
        const int g = player == 0 ? 1 : 0;
        std::snprintf(row, sizeof row, "Level%02d = %d %d %d %d %d %d %d %d", level, exp, 10 * g, 2 * g, g,
                      g, g, g, g);
        lines.push_back(row);
      }
    }
    Write("t.ini", lines);
    ASSERT_TRUE(items_.Load("t.ini"));
    ASSERT_TRUE(weapons_.Load("t.ini"));
    ASSERT_TRUE(magics_.Load("t.ini"));
    ASSERT_TRUE(balls_.Load("t.ini"));
    ASSERT_TRUE(books_.Load("t.ini"));
    ASSERT_TRUE(levels_.Load("t.ini"));
    g_itemTable = &items_;
    g_weaponTable = &weapons_;
    g_magicTable = &magics_;
    g_magicBallTable = &balls_;
    g_magicBookTable = &books_;
    g_levelTable = &levels_;
  }

  CItemTable items_;
  CWeaponTable weapons_;
  CMagicTable magics_;
  CMagicBallTable balls_;
  CMagicBookTable books_;
  CLevelTable levels_;
};

}  // namespace hudtest
