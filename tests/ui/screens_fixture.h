// The title screen and the save and load screen: templates 3 and 15 with the
// message and question boxes, the title's pictures, the texts, saves written
// as the game writes their heads, doubles of the game's save and load, and a
// process manager (stand-ins unless the test asks for the program's own).
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/accessors.h"
#include "game/process_manager.h"
#include "game/save_file.h"
#include "game/tables_world.h"
#include "tests/support/ui_harness.h"
#include "tools/shpmake/shpmake.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"
#include "ui/title_screen.h"

inline settingmake::Control control(const char* id, int x1, int y1, int x2, int y2, const char* text = "") {
  settingmake::Control c;
  c.id = id;
  c.text = text;
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  return c;
}

// Template 3 (the title, full screen with a back picture and three buttons),
// 15 (the save and load screen) and the message and question boxes.
inline settingmake::ControlIni screens_templates() {
  settingmake::ControlIni ini;
  settingmake::Menu title;
  title.id = "3";
  title.range = {{0, 0, 640, 480}};
  title.back = 900;
  title.controls = {control("300", 400, 300, 520, 330), control("301", 400, 340, 520, 370),
                    control("302", 400, 380, 520, 410)};
  // The controls the screens draw themselves are skipped by the form.
  for (settingmake::Control& c : title.controls) c.flags = "0x80000000";
  settingmake::Menu saves;
  saves.id = "15";
  saves.range = {{40, 20, 600, 460}};
  saves.back = 901;
  saves.controls = {control("1500", 10, 40, 530, 180), control("1501", 10, 180, 530, 320),
                    control("1502", 10, 320, 530, 430), control("1503", 10, 0, 200, 30),
                    control("1531", 530, 40, 550, 60), control("1532", 530, 400, 550, 420)};
  for (int i = 0; i < 4; ++i) saves.controls[i].flags = "0x80000000";
  settingmake::Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.controls = {control("1300", 10, 10, 250, 90)};
  box.controls[0].flags = "0x80000000";
  settingmake::Menu ask = box;
  ask.id = "14";
  ask.controls = {control("1400", 10, 10, 250, 80), control("1431", 40, 80, 80, 100, "Yes"),
                  control("1432", 160, 80, 200, 100, "No")};
  ask.controls[0].flags = "0x80000000";
  ini.menus = {title, saves, box, ask};
  return ini;
}

// A save file as the game writes its head: the header and the thumbnail.
inline void write_save(const TempDir& dir, int32_t slot, const char* place, int32_t seconds, int32_t gold,
                std::vector<int32_t> party, uint16_t thumbColour = 0x1234, const char* magic = "SVSAVE") {
  SaveHeader h{};
  std::memcpy(h.magic, magic, 6);
  h.version = kSaveVersion;
  h.playSeconds = seconds;
  std::strncpy(h.stageName, place, sizeof h.stageName);
  h.gold = gold;
  for (int i = 0; i < 3; ++i) h.party[i] = i < static_cast<int>(party.size()) ? party[i] : -1;
  h.leaderLevel = 7;
  std::vector<uint8_t> bytes;
  CSaveFile file;
  file.CreateInMemory(&bytes);
  SaveSerializer s(file, SaveSerializer::kSaving);
  SerializeSaveHeader(s, h);
  std::vector<uint16_t> thumb(kSaveThumbBytes / 2, thumbColour);
  file.Write(thumb.data(), kSaveThumbBytes);
  ASSERT_TRUE(file.Finish());
  char name[kSavePathSize];
  GetSaveFileName(name, slot);
  std::string path(name);
  for (char& c : path)
    if (c == '\\') c = '/';
  dir.write(path, std::string(bytes.begin(), bytes.end()));
}

// What the doubles of the game's save and load were asked, and answer.
struct SaveLoadDouble {
  static inline bool answer = true;
  static inline std::vector<int32_t> saved, loaded;
  static bool Save(CSaveFile&, int32_t slot) {
    saved.push_back(slot);
    return answer;
  }
  static bool Load(CSaveFile&, int32_t slot) {
    loaded.push_back(slot);
    return answer;
  }
};

class ScreensFixture : public UiFixture {
 protected:
  // The processes the manager makes: stand-ins unless a test needs the
  // program's own.
  virtual ProcessFactory Processes() const { return MakeIdleProcess; }

  void SetUp() override {
    UiFixture::SetUp();
    LoadControls(screens_templates());
    // The title's pictures and the load screen's back, in their own folders.
    for (const char* name : {"Menu/Title1", "Menu/Title2", "Menu/Title2x", "Menu/Title3", "Menu/Title",
                             "Menu/TitleButton01s", "Menu/TitleButton02s", "Menu/TitleButton03s"}) {
      shpmake::Picture p;
      p.width = 16;
      p.height = 12;
      p.pixels.assign(16u * 12u, 0x4208);
      std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write(std::string("SHAPE/") + name + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    shapes_ = MakeShapes({{"back", 16, 12}, {"saves", 16, 12}});
    services_->images[900] = shapes_[0];
    services_->images[901] = shapes_[1];
    std::map<int, std::string> texts;
    for (int n : {68, 69, 70, 92, 93, 104, 112, 113}) texts[n] = "s" + std::to_string(n);
    dir_.write("setting/strings.ini", settingmake::strings_ini(200, texts));
    ASSERT_TRUE(strings_.Load("setting\\strings.ini", nullptr));
    g_stringTable = &strings_;
    manager_ = std::make_unique<CProcessManager>(Processes());
    g_processManager = manager_.get();
    ASSERT_TRUE(manager_->Init());
    SetSaveListFirstRow(-1);
    SaveLoadDouble::answer = true;
    SaveLoadDouble::saved.clear();
    SaveLoadDouble::loaded.clear();
    SetSaveLoadActions(SaveLoadDouble::Save, SaveLoadDouble::Load);
  }
  void TearDown() override {
    SetSaveLoadActions(nullptr, nullptr);
    CloseAllWindows();
    g_processManager = nullptr;
    manager_.reset();
    g_stringTable = nullptr;
    UiFixture::TearDown();
  }
  CTitleScreen* OpenTitle() {
    auto* title = new CTitleScreen;
    EXPECT_TRUE(title->Open(nullptr, 3, 0));
    return title;
  }
  void Finish(CTitleScreen* title) {
    for (int i = 0; i < 400 && title->GetPhase() != TITLE_FINISHED; ++i) ui_step(ui_input::At(0, 0));
    ASSERT_EQ(title->GetPhase(), TITLE_FINISHED);
  }
  // The texts of the message boxes open now, top first.
  std::string FocusText() {
    auto* box = dynamic_cast<CMessageBox*>(GetFocusWindow());
    return box ? box->GetText() : "";
  }
  // Answers the question box on top with its yes or no button.
  void Answer(bool yes) {
    ASSERT_NE(dynamic_cast<CYesNoBox*>(GetFocusWindow()), nullptr);
    GetFocusWindow()->OnCommand(yes ? 1431 : 1432);
    ui_step(ui_input::At(0, 0));
  }

  std::vector<ShapeRecord*> shapes_;
  CStringTable strings_;
  std::unique_ptr<CProcessManager> manager_;
};
