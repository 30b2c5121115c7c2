#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/process_manager.h"
#include "app/processes.h"
#include "game/save_file.h"
#include "game/tables_world.h"
#include "tests/support/ui_harness.h"
#include "tools/shpmake/shpmake.h"
#include "ui/message_box.h"
#include "ui/save_load_screen.h"
#include "ui/title_screen.h"

namespace {

using settingmake::Control;
using settingmake::ControlIni;
using settingmake::Menu;

Control control(const char* id, int x1, int y1, int x2, int y2, const char* text = "") {
  Control c;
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
ControlIni screens_templates() {
  ControlIni ini;
  Menu title;
  title.id = "3";
  title.range = {{0, 0, 640, 480}};
  title.back = 900;
  title.controls = {control("300", 400, 300, 520, 330), control("301", 400, 340, 520, 370),
                    control("302", 400, 380, 520, 410)};
  // The controls the screens draw themselves are skipped by the form.
  for (Control& c : title.controls) c.flags = "0x80000000";
  Menu saves;
  saves.id = "15";
  saves.range = {{40, 20, 600, 460}};
  saves.back = 901;
  saves.controls = {control("1500", 10, 40, 530, 180), control("1501", 10, 180, 530, 320),
                    control("1502", 10, 320, 530, 430), control("1503", 10, 0, 200, 30),
                    control("1531", 530, 40, 550, 60), control("1532", 530, 400, 550, 420)};
  for (int i = 0; i < 4; ++i) saves.controls[i].flags = "0x80000000";
  Menu box;
  box.id = "13";
  box.range = {{200, 150, 460, 250}};
  box.controls = {control("1300", 10, 10, 250, 90)};
  box.controls[0].flags = "0x80000000";
  Menu ask = box;
  ask.id = "14";
  ask.controls = {control("1400", 10, 10, 250, 80), control("1431", 40, 80, 80, 100, "Yes"),
                  control("1432", 160, 80, 200, 100, "No")};
  ask.controls[0].flags = "0x80000000";
  ini.menus = {title, saves, box, ask};
  return ini;
}

// A save file as the game writes its head: the header and the thumbnail.
void write_save(const TempDir& dir, int32_t slot, const char* place, int32_t seconds, int32_t gold,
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

class Screens : public UiFixture {
 protected:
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
    manager_ = std::make_unique<CProcessManager>();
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

TEST_F(Screens, TitleSequenceReachesEachPictureOnItsUpdate) {
  CTitleScreen* title = OpenTitle();
  // The update on which the phase first holds each bit.
  const struct {
    uint32_t bit;
    int32_t update;
  } cases[] = {{TITLE_SECOND, 64}, {TITLE_GLOW_FADING, 95}, {TITLE_THIRD, 95}, {TITLE_PICTURE, 282}};
  std::map<uint32_t, int32_t> first;
  int32_t finished = 0;
  std::vector<int32_t> glowX;
  for (int32_t u = 1; u <= 400 && !finished; ++u) {
    ui_step(ui_input::At(0, 0));
    for (const auto& c : cases)
      if ((title->GetPhase() & c.bit) && !first.count(c.bit)) first[c.bit] = u;
    if (title->GetPhase() == TITLE_FINISHED) finished = u;
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.kind == DK_ADD) glowX.push_back(d.x);
  }
  for (const auto& c : cases) EXPECT_EQ(first[c.bit], c.update) << c.bit;
  EXPECT_EQ(finished, 375);
  // The glow slides in from 128 pixels to the left while the second picture
  // rises (levels 2, 4, ... 32, then held at 32 while the count goes to 64).
  ASSERT_FALSE(glowX.empty());
  EXPECT_EQ(glowX.front(), 4 * 2 - 128);
  EXPECT_EQ(glowX[15], 0);
  // The finished screen shows the title and the version text.
  ui_step(ui_input::At(0, 0));
  EXPECT_EQ(queued_glyphs(kWindowLayer, 0xC618).size(), 5u);
}

TEST_F(Screens, TitleShowsNothingWithoutItsBackPicture) {
  ControlIni ini = screens_templates();
  ini.menus[0].back = 0;
  LoadControls(ini);
  OpenTitle();
  ui_step(ui_input::At(0, 0));
  EXPECT_TRUE(queued_draws(kWindowLayer, kWindowLayer).empty());
}

TEST_F(Screens, TitleCommandsWorkOnlyOnceTheSequenceEnds) {
  CTitleScreen* title = OpenTitle();
  auto* process = dynamic_cast<CTitleProcess*>(manager_->GetProcess(PROCESS_TITLE));
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  CloseAllWindows();  // the process opened its own title: use ours
  title = OpenTitle();
  ui_step(ui_input::LeftPress(410, 310));
  ui_step(ui_input::At(410, 310));
  EXPECT_FALSE(process->IsNewGame());
  // No highlight during the sequence, even over the button; from its end on
  // the hovered button shows it at its own (0, 0).
  auto highlighted = [] {
    for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
      if (d.x == 400 && d.y == 300) return true;
    return false;
  };
  ui_step(ui_input::At(410, 310));
  EXPECT_FALSE(highlighted());
  Finish(title);
  ui_step(ui_input::At(410, 310));
  EXPECT_TRUE(highlighted());
  ui_step(ui_input::At(10, 10));  // off every button
  EXPECT_FALSE(highlighted());
  title->OnCommand(TITLE_CMD_NEW_GAME);
  EXPECT_TRUE(process->IsNewGame());
}

TEST_F(Screens, EscAndRightButtonDoNothingOnTheTitle) {
  CTitleScreen* title = OpenTitle();
  Finish(title);
  ui_step(ui_input::Keys(INPUT_KEY_ESC | (INPUT_KEY_ESC << kInputEdgeShift)));
  ui_step(ui_input::RightPress(10, 10));
  ui_step(ui_input::At(10, 10));
  EXPECT_EQ(GetFocusWindow(), title);
  EXPECT_FALSE(title->IsClosed());
}

TEST_F(Screens, LoadWithNoSavesSaysSoAndTheTitleTimesOutAgain) {
  CTitleScreen* title = OpenTitle();
  Finish(title);
  title->OnCommand(TITLE_CMD_LOAD);
  EXPECT_EQ(FocusText(), "s68");
  EXPECT_EQ(GetOpenWindowCount(), 2);  // the title and the box: the load screen went
  for (int i = 0; i < 130 && GetFocusWindow() != title; ++i) ui_step(ui_input::At(0, 0));
  ASSERT_EQ(GetFocusWindow(), title);
  EXPECT_TRUE(title->CanTimeOut());
}

TEST_F(Screens, TitleProcessHoldsItsIdleCountWhileTheLoadScreenIsOpen) {
  write_save(dir_, 1, "Town", 10, 5, {0});
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  auto* process = dynamic_cast<CTitleProcess*>(manager_->GetCurrent());
  auto* title = dynamic_cast<CTitleScreen*>(GetFocusWindow());
  ASSERT_NE(title, nullptr);
  for (int i = 0; i < 400; ++i) process->Update();
  const int32_t idle = process->GetIdleCountdown();
  EXPECT_LT(idle, 1800);
  title->OnCommand(TITLE_CMD_LOAD);
  EXPECT_FALSE(title->CanTimeOut());
  for (int i = 0; i < 50; ++i) process->Update();
  EXPECT_EQ(process->GetIdleCountdown(), 1800);
  GetFocusWindow()->Cancel();  // the load screen slides shut
  for (int i = 0; i < 60 && GetFocusWindow() != title; ++i) process->Update();
  ASSERT_EQ(GetFocusWindow(), title);
  EXPECT_TRUE(title->CanTimeOut());
  const int32_t restarted = process->GetIdleCountdown();
  process->Update();
  EXPECT_EQ(process->GetIdleCountdown(), restarted - 1);
}

TEST_F(Screens, LoadFromTheTitleClosesItOnlyWhenTheLoadHappened) {
  write_save(dir_, 1, "Town", 10, 5, {0});
  manager_->SetProcess(PROCESS_TITLE);
  manager_->Switch();
  CProcess* process = manager_->GetCurrent();
  for (bool good : {false, true}) {
    auto* title = dynamic_cast<CTitleScreen*>(GetFocusWindow());
    ASSERT_NE(title, nullptr) << good;
    Finish(title);
    SaveLoadDouble::answer = good;
    title->OnCommand(TITLE_CMD_LOAD);
    auto* screen = dynamic_cast<CSaveLoadScreen*>(GetFocusWindow());
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 40; ++i) process->Update();  // fully open
    screen->OnCommand(SAVE_LOAD_ROW0);
    EXPECT_EQ(FocusText(), "s93");
    Answer(true);
    EXPECT_EQ(SaveLoadDouble::loaded.back(), 1);
    // The process goes on updating: under the sanitizers any touch of the
    // deleted title shows here.
    for (int i = 0; i < 5; ++i) process->Update();
    if (!good) {
      EXPECT_NE(FocusText(), "s70");
      EXPECT_EQ(GetOpenWindowCount(), 3);  // title, load screen, the failure's box
      for (int i = 0; i < 130 && GetFocusWindow() != screen; ++i) process->Update();
      EXPECT_EQ(GetFocusWindow(), screen);  // still usable
      screen->Cancel();
      for (int i = 0; i < 60 && GetFocusWindow() != title; ++i) process->Update();
    } else {
      EXPECT_EQ(FocusText(), "s70");
      EXPECT_EQ(GetOpenWindowCount(), 1);  // only the box: title and screen are gone
    }
  }
}

class SaveList : public Screens {};

TEST_F(SaveList, RowsNewSaveRowAndLabels) {
  write_save(dir_, 0, "Auto", 1, 1, {0});
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2});
  write_save(dir_, 5, "Cave", 2, 3, {1});
  write_save(dir_, 7, "Bad", 2, 3, {1}, 0, "XXSAVE");  // wrong magic: left out
  const struct {
    int32_t mode;
    std::vector<int32_t> slots;
  } cases[] = {{SAVE_LOAD_MODE_LOAD, {0, 1, 5}}, {SAVE_LOAD_MODE_SAVE, {0, 1, 5, -1}}};
  for (const auto& c : cases) {
    auto* screen = new CSaveLoadScreen(c.mode);
    ASSERT_TRUE(screen->Open(nullptr, 15, 1));
    ASSERT_EQ(screen->GetCount(), static_cast<int32_t>(c.slots.size())) << c.mode;
    for (size_t i = 0; i < c.slots.size(); ++i) EXPECT_EQ(screen->GetRow(i)->slot, c.slots[i]);
    EXPECT_EQ(screen->GetNextFreeSlot(), 6);
    EXPECT_EQ(screen->GetFirstRow(), screen->GetCount() - 3);  // the last three rows
    CloseAllWindows();
  }
  write_save(dir_, 99, "End", 2, 3, {1});
  auto* full = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(full->Open(nullptr, 15, 1));
  EXPECT_EQ(full->GetRow(full->GetCount() - 1)->slot, 99);  // no new-save row past slot 99
}

TEST_F(SaveList, RowDrawsTimePlaceFacesAndThumbnailOnce) {
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2}, 0x1234);
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  for (int i = 0; i < 40; ++i) ui_step(ui_input::At(0, 0));
  ui_step(ui_input::At(0, 0));
  std::vector<const void*> images;
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind == DK_IMAGE) {
      images.push_back(d.image);
      EXPECT_EQ(d.x, 40 + 10 + 387);
      EXPECT_EQ(d.y, 20 + 40 + 23);
    }
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(static_cast<const uint16_t*>(images[0])[0], 0x1234);
  // Read once: a changed file does not change the row until the list is rebuilt.
  write_save(dir_, 1, "Town", 3725, 120, {0, -1, 2}, 0x5678);
  ui_step(ui_input::At(0, 0));
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer)) {
    if (d.kind == DK_IMAGE) {
      EXPECT_EQ(static_cast<const uint16_t*>(d.image)[0], 0x1234);
    }
  }
  // "001:02:05": the glyphs of the time line start at the row's (307, 23).
  std::vector<QueuedDraw> white = queued_glyphs(kWindowLayer, 0xFFFF);
  bool timeFound = false;
  for (const QueuedDraw& g : white)
    if (g.x == 40 + 10 + 307 && g.y >= 20 + 40 + 23) timeFound = true;
  EXPECT_TRUE(timeFound);
}

TEST_F(SaveList, KeysAndScrollClampToTheList) {
  write_save(dir_, 1, "A", 1, 1, {0});
  write_save(dir_, 2, "B", 1, 1, {0});
  auto* two = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(two->Open(nullptr, 15, 1));
  for (int code : {0x4F + 128, 0x51 + 128}) {  // End, Page Down
    ui_input::ClearScanCodes();
    ui_input::PressScanCode(code);
    two->OnKeys();
    EXPECT_EQ(two->GetFirstRow(), 0) << code;
  }
  ui_input::ClearScanCodes();
  CloseAllWindows();
  for (int s = 3; s <= 9; ++s) write_save(dir_, s, "C", 1, 1, {0});
  auto* nine = new CSaveLoadScreen(SAVE_LOAD_MODE_LOAD);
  ASSERT_TRUE(nine->Open(nullptr, 15, 1));
  const struct {
    int code;  // 0: a command instead
    int32_t command;
    int32_t first;
  } steps[] = {{0x47 + 128, 0, 0}, {0x51 + 128, 0, 3}, {0x51 + 128, 0, 6}, {0x51 + 128, 0, 6},
               {0, SAVE_LOAD_SCROLL_DOWN, 6}, {0x49 + 128, 0, 3}, {0, SAVE_LOAD_SCROLL_UP, 2},
               {0x4F + 128, 0, 6}, {0x47 + 128, 0, 0}, {0, SAVE_LOAD_SCROLL_UP, 0}};
  for (const auto& s : steps) {
    ui_input::ClearScanCodes();
    if (s.code) {
      ui_input::PressScanCode(s.code);
      nine->OnKeys();
    } else {
      nine->OnCommand(s.command);
    }
    EXPECT_EQ(nine->GetFirstRow(), s.first) << s.code << " " << s.command;
  }
  ui_input::ClearScanCodes();
}

TEST_F(SaveList, SaveReportsOnlyWhatHappenedAndAsksBeforeOverwriting) {
  write_save(dir_, 1, "A", 1, 1, {0});
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  ASSERT_EQ(screen->GetCount(), 2);
  for (int i = 0; i < 40; ++i) ui_step(ui_input::At(0, 0));
  // The new-save row saves at once into the next free slot.
  screen->OnCommand(SAVE_LOAD_ROW0 + 1);
  EXPECT_EQ(SaveLoadDouble::saved, std::vector<int32_t>{2});
  EXPECT_EQ(FocusText(), "s69");
  CloseAllWindows();
  screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  // Overwriting asks; no does nothing, yes saves; a refused save says so.
  screen->OnCommand(SAVE_LOAD_ROW0);
  EXPECT_EQ(FocusText(), "s92");
  Answer(false);
  EXPECT_EQ(SaveLoadDouble::saved.size(), 1u);
  SaveLoadDouble::answer = false;
  screen->OnCommand(SAVE_LOAD_ROW0);
  Answer(true);
  EXPECT_EQ(SaveLoadDouble::saved.back(), 1);
  EXPECT_NE(FocusText(), "s69");
  EXPECT_FALSE(FocusText().empty());
  EXPECT_FALSE(screen->IsClosed());
}

TEST_F(SaveList, TheGameCoreRefusingASaveOrADamagedLoadIsReportedAsSuch) {
  // The game's own save and load: no game runs here, and slot 1 holds a
  // header and a thumbnail but no game after them.
  SetSaveLoadActions(nullptr, nullptr);
  write_save(dir_, 1, "A", 1, 1, {0});
  auto* screen = new CSaveLoadScreen(SAVE_LOAD_MODE_SAVE);
  ASSERT_TRUE(screen->Open(nullptr, 15, 1));
  screen->DoSave(1);
  EXPECT_NE(FocusText(), "s69");
  screen->DoLoad(1);
  EXPECT_NE(FocusText(), "s70");
  EXPECT_FALSE(screen->IsClosed());
}

}  // namespace
