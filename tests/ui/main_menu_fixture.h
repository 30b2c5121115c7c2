// The main menu over the map: templates 8 and 18 with the message and
// question boxes, faces and names of the six characters, texts, a party, a
// world and a stage, a process manager of stand-ins, and an owner standing
// in for the game-play process.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/player_data.h"
#include "game/process_manager.h"
#include "game/stage.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "tests/support/ui_harness.h"
#include "tools/shpmake/shpmake.h"
#include "ui/main_menu.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"

inline settingmake::Control control(int id, int x, int y, int w, int h, bool own = true, const char* text = "") {
  settingmake::Control c;
  c.id = std::to_string(id);
  c.text = text;
  c.x1 = x;
  c.y1 = y;
  c.x2 = x + w;
  c.y2 = y + h;
  // The controls the menu draws itself are skipped by the form.
  if (own) c.flags = "0x80000000";
  return c;
}

// Rows of party slots: six, one above the other on the left; faces in the
// party column; on page 1 the rows are grabbed by the faces instead.
constexpr int kRowX = 20, kRowY = 10, kRowH = 70;
constexpr int kFaceX = 340;
inline int row_y(int slot) { return kRowY + kRowH * slot; }

// Layouts 8 and 18 are full-screen ones at (0, 0), as the menu's row hit
// test needs; 13 and 14 are the message and question boxes.
inline settingmake::ControlIni menu_templates() {
  settingmake::ControlIni ini;
  for (const char* id : {"8", "18"}) {
    settingmake::Menu m;
    m.id = id;
    m.range = {{0, 0, 640, 480}};
    m.controls = {control(807, 500, 300, 100, 24, false, "Quit"), control(830, 500, 340, 60, 24, false, "P1"),
                  control(831, 570, 340, 60, 24, false, "P2")};
    for (int s = 0; s < 6; ++s) {
      m.controls.push_back(control(808 + s, kRowX, row_y(s), 200, kRowH));
      m.controls.push_back(control(815 + s, kFaceX, row_y(s), 64, 64));
      m.controls.push_back(control(832 + s, kRowX, row_y(s), 200, kRowH));
      m.controls.push_back(control(838 + s, kFaceX, row_y(s), 64, 64));
    }
    for (const settingmake::Control& c : {control(823, 500, 400, 120, 16), control(824, 500, 420, 140, 16),
                             control(804, 500, 200, 100, 24), control(805, 500, 230, 100, 24),
                             control(825, 500, 260, 100, 24), control(826, 500, 280, 100, 24),
                             control(844, 0, 0, 640, 440)})
      m.controls.push_back(c);
    ini.menus.push_back(m);
  }
  settingmake::Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.controls = {control(1300, 10, 10, 240, 80)};
  settingmake::Menu ask = box;
  ask.id = "14";
  ask.controls = {control(1400, 10, 10, 240, 70), control(1431, 40, 80, 40, 20, false, "Yes"),
                  control(1432, 160, 80, 40, 20, false, "No")};
  ini.menus.insert(ini.menus.end(), {box, ask});
  return ini;
}

// Stands in for the game-play process as the menu's owner: it counts the
// menus opened from it that have not ended yet.
class MenuOwner : public CMainMenuOwner {
 public:
  void ResetMainMenu() override { --open; }
  int32_t open = 0;
};

class MainMenusFixture : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(menu_templates());
    for (int c = 1; c <= 6; ++c) {
      shpmake::Picture p;
      p.width = 32;
      p.height = 20;
      p.pixels.assign(32u * 20u, static_cast<uint16_t>(0x1000 * c));
      std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write("SHAPE/face/face0" + std::to_string(c) + "m.SHP", std::string(bytes.begin(), bytes.end()));
      dir_.write("SHAPE/menu/name0" + std::to_string(c) + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    MakeShapes({{"dot", 1, 1}});
    g_screenWidth = 640;
    g_screenHeight = 480;
    std::map<int, std::string> texts;
    for (int i = 0; i < 10; ++i) texts[58 + i] = std::string(1, static_cast<char>('A' + i));
    for (int n : {68, 94, 112, 113, 114, 116, 117}) texts[n] = "s" + std::to_string(n);
    dir_.write("setting/strings.ini", settingmake::strings_ini(200, texts));
    ASSERT_TRUE(strings_.Load("setting\\strings.ini", nullptr));
    g_stringTable = &strings_;
    party_ = std::make_unique<CPlayerData>("missing.ini");
    g_playerData = party_.get();
    g_world = &world_;
    SetCurrentMap(&stage_);
    manager_ = std::make_unique<CProcessManager>(MakeIdleProcess);
    ASSERT_TRUE(manager_->Init());
    g_processManager = manager_.get();
    SetSaveListFirstRow(-1);
  }
  void TearDown() override {
    CloseAllWindows();
    ui_step(ui_input::At(0, 0));
    g_processManager = nullptr;
    manager_.reset();
    SetCurrentMap(nullptr);
    g_world = nullptr;
    g_playerData = nullptr;
    g_stringTable = nullptr;
    g_screenWidth = g_screenHeight = 0;
    UiFixture::TearDown();
  }
  // Opens the menu as the game-play process does: with its owner, on layout
  // 18 in the aircraft party mode and 8 otherwise, sliding.
  virtual CMainMenu* OpenFromProcess() {
    auto* menu = new CMainMenu;
    menu->Open(&owner_, world_.m_partyMode != -1 ? 18 : 8, SLIDE_BOTH);
    ++owner_.open;
    return menu;
  }
  // Puts character slots[s] (or nobody for -1) into party slot s.
  void Slots(std::vector<int32_t> slots) {
    for (int32_t c = 0; c < 6; ++c) party_->Leave(c);
    slots.resize(6, -1);
    for (int32_t c : slots)
      if (c >= 0) party_->Join(c);
    for (int32_t s = 0; s < 6; ++s) {
      if (slots[s] < 0) continue;
      for (int32_t at = 0; at < 6; ++at)
        if (party_->GetPartyMember(at) == slots[s]) party_->SwapPartySlots(at, s);
    }
    ASSERT_EQ(Slots(), slots);
  }
  std::vector<int32_t> Slots() const {
    std::vector<int32_t> v;
    for (int32_t s = 0; s < 6; ++s) v.push_back(party_->GetPartyMember(s));
    return v;
  }
  void OpenFully(CMainMenu* menu) {
    for (int i = 0; i < 60 && menu->GetState() != SLIDE_OPEN; ++i) ui_step(ui_input::At(0, 0));
    ASSERT_EQ(menu->GetState(), SLIDE_OPEN);
  }
  void StepUntilGone() {
    for (int i = 0; i < 60 && HasFocusWindow(); ++i) ui_step(ui_input::At(0, 0));
  }
  std::string FocusText() {
    auto* box = dynamic_cast<CMessageBox*>(GetFocusWindow());
    return box ? box->GetText() : "";
  }
  // The one-byte text drawn in a colour on a line from x on, as the glyphs of
  // this frame show it (blanks draw nothing and come back as spaces).
  std::string TextAt(int x, int y, uint16_t colour, int columns = 24) {
    std::string text(static_cast<size_t>(columns), ' ');
    for (const QueuedDraw& g : queued_glyphs(kWindowLayer, colour)) {
      if (g.y != y || g.x < x || (g.x - x) % 8 || (g.x - x) / 8 >= columns) continue;
      text[static_cast<size_t>((g.x - x) / 8)] = static_cast<char>(g.glyph);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  CStringTable strings_;
  std::unique_ptr<CPlayerData> party_;
  CWorld world_;
  CStage stage_;
  std::unique_ptr<CProcessManager> manager_;
  MenuOwner owner_;
};
