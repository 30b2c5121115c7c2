// The system settings screen over a real game window: its settings, the
// music stream and the gamma ramp through the platform layer, the sounds
// through the hand-stepped mixer, and the settings store the window writes
// when the game ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/game_window.h"
#include "engine/draw/dlist.h"
#include "engine/platform/audio.h"
#include "engine/platform/gamma.h"
#include "engine/platform/registry.h"
#include "engine/sound/dsound.h"
#include "engine/sound/sound_list.h"
#include "engine/sound/sound_stream.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/services.h"
#include "game/tables_world.h"
#include "tests/ui/menu_test_util.h"
#include "tests/ui/screen_text.h"
#include "tools/shpmake/shpmake.h"
#include "tools/wavmake/wav_writer.h"
#include "ui/system_screen.h"

namespace {

using namespace ui_input;

// White is the colour expected for labels, unchosen options and the help line. kLit marks a chosen
// option and is also the low 16 bits of the parameter in a bar fill's draw entry.
constexpr uint16_t kWhite = 0xFFFF, kLit = 0x27FF;
// Left edge of the bars and of each row's first option. A bar's level is the pointer's distance
// from here divided by 14, rounded down.
constexpr int32_t kBarX = 200;
constexpr int32_t kRowGap = 30;

// Layout 10 at (0, 0): each row's label at x 20, its bar or options from
// x 200 (options 100 apart), rows 30 pixels apart from y 20.
struct RowSpec {
  int32_t label;
  // A bar row has one id, an option row two or three. The index gives the x: 1012 is third in its
  // row, so it stands at 200 + 100 * 2 = 400.
  std::vector<int32_t> controls;
};
// Order matters: the index sets a row's y, and the help texts the tests expect run H71 to H82 in
// the same order. Row 11 (label 1029) is at y 20 + 30 * 11 = 350 and has H82.
const RowSpec kRowSpecs[] = {
    {1001, {1050}},
    {1002, {1051}},
    {1003, {1052}},
    {1004, {1010, 1011, 1012}},
    {1005, {1013, 1014}},
    {1006, {1015, 1016, 1017}},
    {1007, {1018, 1019, 1020}},
    {1008, {1021, 1022, 1023}},
    {1009, {1024, 1025, 1026}},
    {1027, {1030, 1031}},
    {1028, {1032, 1033}},
    {1029, {1034, 1035}},
};

int32_t row_y(int32_t row) { return 20 + kRowGap * row; }

// Where a control of the layout stands: (x, y) of its top left.
std::pair<int32_t, int32_t> place_of(int32_t id) {
  // Labels are matched as well as controls. An id found in neither falls through to the help
  // line's place, as 1049 does.
  for (int32_t r = 0; r < static_cast<int32_t>(std::size(kRowSpecs)); ++r) {
    const RowSpec& row = kRowSpecs[r];
    if (row.label == id) return {20, row_y(r)};
    for (size_t k = 0; k < row.controls.size(); ++k)
      if (row.controls[k] == id) return {kBarX + 100 * static_cast<int32_t>(k), row_y(r)};
  }
  return {20, 420};  // the help line
}

// Searches the controls only, so a label's id, like an unknown one, gives the first row.
const RowSpec& row_of(int32_t id) {
  for (const RowSpec& row : kRowSpecs)
    for (int32_t c : row.controls)
      if (c == id) return row;
  return kRowSpecs[0];
}

// Turns a width into the right edge item_control is given. The fixed height of 20 is below the row
// gap of 30, so neighbouring rows never overlap and a pointer position belongs to one row at most.
settingmake::Control control(int32_t id, int32_t x, int32_t y, int32_t w, const std::string& text) {
  settingmake::Control c = item_control(id, x, y, x + w, y + 20, text);
  c.flags = "0x80000000";  // the screen makes every control itself
  return c;
}

// Each test gets its own registry file, pictures, layout, strings and sounds in the temporary
// folder, then a real CGameWnd that holds the settings. Tests open the screen, feed it pointer
// steps and compare the window's settings with what was drawn, mixed or stored. The font manager
// and string table are members published through globals, so those globals must be cleared before
// the fixture goes.
class SystemScreens : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // Set before the window exists, so that the settings store it uses is this test's file.
    setenv("SV_REGISTRY", dir_.file("Selvaris.reg").c_str(), 1);
    // 238 pixels is 17 steps of 14, room for levels 0 to 16; 224 is 16 steps, the length of a full
    // fill.
    for (auto [name, w] : {std::pair{"menu/VolBar", 224}, std::pair{"menu/VolBar2", 238}}) {
      shpmake::Picture p;
      p.width = w;
      p.height = 8;
      p.pixels.assign(static_cast<size_t>(w) * 8, 0x7BEF);
      const std::vector<uint8_t> bytes = shpmake::write_shp(p, 0xF81F, 0, 0);
      dir_.write(std::string("SHAPE/") + name + ".SHP", std::string(bytes.begin(), bytes.end()));
    }
    MakeShapes({{"dot", 1, 1}});
    copy_font_zero_to_slot_four();
    g_fontManager = &fonts_;

    settingmake::ControlIni ini;
    std::vector<settingmake::Control> controls;
    for (int32_t r = 0; r < static_cast<int32_t>(std::size(kRowSpecs)); ++r) {
      const RowSpec& row = kRowSpecs[r];
      controls.push_back(control(row.label, 20, row_y(r), 160, "L" + std::to_string(row.label)));
      for (int32_t id : row.controls) {
        const auto [x, y] = place_of(id);
        // Bars have the ids 1050 to 1052 and options stay below 1036, so the id alone tells them
        // apart. Bars get no text.
        const bool bar = id >= 1050;
        controls.push_back(control(id, x, y, bar ? 238 : 90, bar ? "" : "o" + std::to_string(id)));
      }
    }
    controls.push_back(control(1049, 20, 420, 600, ""));
    ini.menus.push_back(menu_template(10, {0, 0, 640, 480}, "0x1", controls));
    LoadControls(ini);
    std::map<int, std::string> texts;
    // Twelve texts for twelve rows, each spelling its own index so that a wrong lookup shows in
    // the failure message.
    for (int i = 71; i <= 82; ++i) texts[i] = "H" + std::to_string(i);
    dir_.write("strings.ini", settingmake::strings_ini(200, texts));
    ASSERT_TRUE(strings_.Load("strings.ini", nullptr));
    g_stringTable = &strings_;

    // A short click of a sound, and a second of music.
    wavmake::WavSpec spec;
    // 200 samples are far fewer than the 4096 frames one look mixes, so a single Sounded() call
    // plays the click to its end.
    dir_.write("SOUND/Accept.wav", wavmake::build_wav(spec, wavmake::make_tone(spec, 200, 880, 0.5)));
    dir_.write("music/Track01.wav", wavmake::build_wav(spec, wavmake::make_tone(spec, 22050, 440, 0.5)));
    // Switched on before the window and the sound system start, so that sound advances only when a
    // test mixes it.
    audio_set_manual_mix(true);
    wnd_ = std::make_unique<CGameWnd>();
    wnd_->SetFullScreen(false);
    ASSERT_TRUE(wnd_->Create(nullptr, "Selvaris", "Selvaris", nullptr));
    // Follows the writing of Accept.wav and the creation of the window. The checks after it matter
    // because Sounded() uses g_directSound without testing it, and a missing click would make the
    // sound tests fail for the wrong reason.
    snd_init();
    ASSERT_NE(g_directSound, nullptr);
    ASSERT_GE(snd_index_of("Accept"), 0);
  }
  void TearDown() override {
    // Screens are closed while the game window and the string and font tables they work with still
    // exist.
    CloseAllWindows();
    Exit();
    audio_set_manual_mix(false);
    g_stringTable = nullptr;
    g_fontManager = nullptr;
    unsetenv("SV_REGISTRY");
    UiFixture::TearDown();
  }
  // The end of the game: the window writes its settings and shuts down.
  void Exit() {
    // Lets a test end the game itself: TearDown calls Exit again and finds nothing left to do.
    if (!wnd_) return;
    if (CSoundStream* music = wnd_->GetMusicStream()) music->Stop();
    wnd_.reset();
  }
  // Gives -2 when the key is missing, the query fails or the value is not a DWORD. The 64-bit
  // result keeps -2 distinct from every 32-bit value, 0xFFFFFFFE included.
  int64_t StoredDword(const char* name) {
    OsRegKey* k = os_reg_open_key(kSettingsKey);
    if (!k) return -2;
    uint32_t type = 0, v = 0, size = 4;
    const int32_t r = os_reg_query_value(k, name, &type, &v, &size);
    os_reg_close_key(k);
    return r == REG_OK && type == REG_DWORD ? static_cast<int64_t>(v) : -2;
  }

  CSystemScreen* OpenScreen() {
    auto* screen = new CSystemScreen;
    EXPECT_TRUE(screen->Open(nullptr, 10, 1));
    // The screen slides in, so it is stepped until open, with a limit of 100 steps to keep a stuck
    // slide from hanging the test. The pointer waits at (0, 0), clear of every control.
    for (int i = 0; i < 100 && screen->GetState() != SLIDE_OPEN; ++i) ui_step(At(0, 0));
    EXPECT_EQ(screen->GetState(), SLIDE_OPEN);
    return screen;
  }
  // Whether a sound was mixed since the last look (the click is far
  // shorter than what is mixed here, so each look drains it).
  bool Sounded() {
    // Two 16-bit samples a frame. The whole block is mixed before the scan, so returning at the
    // first non-zero sample leaves nothing undrained. Music would count as sound too, so tests
    // that call this play none.
    std::vector<int16_t> out(4096 * 2);
    g_directSound->Mix(out.data(), 4096);
    for (int16_t s : out)
      if (s) return true;
    return false;
  }
  // The pointer x on a bar that gives level.
  static int32_t AtLevel(int32_t level, int32_t within = 1) { return kBarX + 14 * level + within; }

  CFontManager fonts_;
  CStringTable strings_;
  std::unique_ptr<CGameWnd> wnd_;
};

TEST_F(SystemScreens, MusicBarSetsTheStreamAtOnceAndTheStoreHasItAfterExit) {
  ASSERT_TRUE(wnd_->PlayMusic("Track01.wav", true, 0));
  CSoundStream* music = wnd_->GetMusicStream();
  ASSERT_TRUE(music->IsPlaying());
  OpenScreen();
  // Level 5 is volume 5 * 16 = 80, expected in the settings, the stream and its buffer without
  // closing the screen.
  ui_step(LeftPress(AtLevel(5), row_y(0) + 5));
  EXPECT_EQ(wnd_->GetSettings().GetMusicVolume(), 80);
  EXPECT_EQ(music->Volume(), 80);
  int32_t db = 1;
  ASSERT_EQ(music->Buffer()->GetVolume(&db), AUD_OK);
  EXPECT_EQ(db, CSoundStream::VolumeToDb(80));

  // The bar shows the level: the groove, then the fill 14 pixels a level
  // from its left end, clipped to the groove.
  ui_draw();
  std::vector<QueuedDraw> fills;
  // The groove lies 7 pixels inside the control, so kind and y together pick out this row's fill.
  for (const QueuedDraw& d : queued_draws(kWindowLayer, kWindowLayer))
    if (d.kind == DK_ALPHA_MAP && d.y == row_y(0) + 7) fills.push_back(d);
  ASSERT_EQ(fills.size(), 1u);
  // The fill slides rather than shrinks: x is 200 + 70 - 217 = 53, so a picture 224 wide ends at
  // 277, and clipping at 207 leaves 70 pixels, 5 levels of 14. At level 16 x is 207 and the whole
  // picture shows.
  EXPECT_EQ(fills[0].x, kBarX + 14 * 5 - 217);
  EXPECT_EQ(fills[0].param & 0xFFFF, kLit);
  EXPECT_EQ(fills[0].clipLeft, kBarX + 7);
  EXPECT_EQ(fills[0].clipTop, row_y(0) + 7);

  // More settings on the way; all of them are in the store once the game ends.
  ui_step(LeftPress(place_of(1012).first + 5, place_of(1012).second + 5));
  ui_step(LeftPress(place_of(1035).first + 5, place_of(1035).second + 5));
  // The last pixel of the bar, x 437: 237 / 14 is 16, so the volume is 256, the top of the range.
  ui_step(LeftPress(AtLevel(16, 13), row_y(1) + 5));
  // The store is written as the window goes, so the values are read only after this.
  CloseAllWindows();
  Exit();
  EXPECT_EQ(StoredDword("MusicVol"), 80);
  EXPECT_EQ(StoredDword("SoundVol"), 256);
  EXPECT_EQ(StoredDword("TalkSpeed"), 2);
  EXPECT_EQ(StoredDword("BattleShadow"), 1);
}

TEST_F(SystemScreens, HoldingTheButtonSweepsTheBarsAndOnlyNewSoundLevelsSound) {
  OpenScreen();
  // Opening the screen must leave nothing in the mixer, or the first step's sound would prove
  // nothing.
  ASSERT_FALSE(Sounded());
  // Steps within a level are silent and each change sounds, downwards too: x 243 and 251 are both
  // level 3, 257 and 269 level 4, 271 level 5, then 257 is level 4 again.
  const struct {
    int32_t x;
    bool sounds;
  } sweep[] = {{AtLevel(3), true},      {AtLevel(3, 9), false}, {AtLevel(4), true},
               {AtLevel(4, 13), false}, {AtLevel(5), true},     {AtLevel(4), true}};
  for (const auto& s : sweep) {
    ui_step(LeftHeld(s.x, row_y(1) + 5));
    EXPECT_EQ(Sounded(), s.sounds) << s.x;
    EXPECT_EQ(wnd_->GetSettings().GetSoundVolume(), 16 * ((s.x - kBarX) / 14));
  }
  // Off the bar, or with the button up, nothing follows.
  ui_step(LeftHeld(AtLevel(9), row_y(3) + 5));
  ui_step(At(AtLevel(9), row_y(1) + 5));
  EXPECT_EQ(wnd_->GetSettings().GetSoundVolume(), 64);

  // The music bar follows the pointer without a sound.
  for (int32_t level : {2, 7, 7, 12, 0}) {
    ui_step(LeftHeld(AtLevel(level), row_y(0) + 5));
    EXPECT_EQ(wnd_->GetSettings().GetMusicVolume(), 16 * level);
    EXPECT_FALSE(Sounded()) << level;
  }
}

TEST_F(SystemScreens, GammaBarSetsTheLevelAndTheRampAtOnce) {
  OpenScreen();
  // The setting keeps the level itself, not 16 times it as the volumes do. The ramp value has two
  // slopes meeting at level 8: 52 + 6 * 7 = 94 and 52 + 6 * 8 = 100, then 128 more over the upper
  // eight levels, 228 at 16.
  const struct {
    int32_t level, ramp;
  } cases[] = {{7, 94}, {8, 100}, {16, 228}, {0, 52}};
  for (const auto& c : cases) {
    ui_step(LeftPress(AtLevel(c.level), row_y(2) + 5));
    EXPECT_EQ(wnd_->GetSettings().GetGamma(), c.level);
    EXPECT_EQ(GammaLevel(c.level), c.ramp);
    uint16_t ramp[3][256], expected[256];
    ASSERT_TRUE(os_get_gamma_ramp(nullptr, ramp));
    BuildGammaRamp(c.ramp, expected);
    // Compares the second of the three channels, read back through the platform layer. ASSERT
    // stops at the first wrong entry instead of reporting up to 256.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ramp[1][i], expected[i]) << c.level << " " << i;
    EXPECT_FALSE(Sounded());
  }
}

TEST_F(SystemScreens, EachOptionSetsItsSettingAtOnceWithAcceptAndLightsItsRow) {
  using Get = int32_t (CGameSettings::*)() const;
  // The cases run in order on one open screen, so each starts from the state the last one left.
  // The row of 1024 to 1026 holds two settings: 1024 and 1026 switch Walk and replace each other,
  // while 1025 sets Movie and stays lit beside either.
  const struct {
    int32_t id;
    Get get;
    int32_t value;
    std::vector<int32_t> lit;  // the options of the row shown as chosen
  } cases[] = {
      {1010, &CGameSettings::GetTalkSpeed, 0, {1010}},
      {1010, &CGameSettings::GetTalkSpeed, 0, {1010}},  // the chosen one again still sounds
      {1011, &CGameSettings::GetTalkSpeed, 1, {1011}},
      {1012, &CGameSettings::GetTalkSpeed, 2, {1012}},
      {1014, &CGameSettings::GetSceneEffect, 0, {1014}},
      {1013, &CGameSettings::GetSceneEffect, 1, {1013}},
      {1016, &CGameSettings::GetMagicEffect, 0, {1016}},
      {1017, &CGameSettings::GetMagicEffect, 2, {1017}},
      {1015, &CGameSettings::GetMagicEffect, 1, {1015}},
      {1018, &CGameSettings::GetMask, 3, {1018}},
      {1020, &CGameSettings::GetMask, 2, {1020}},
      {1019, &CGameSettings::GetMask, 1, {1019}},
      {1022, &CGameSettings::GetFont, 1, {1022}},
      {1023, &CGameSettings::GetFont, 2, {1023}},
      {1021, &CGameSettings::GetFont, 0, {1021}},
      {1024, &CGameSettings::GetWalk, 1, {1024}},
      {1025, &CGameSettings::GetMovie, 2, {1024, 1025}},
      {1026, &CGameSettings::GetWalk, 0, {1025, 1026}},
      {1031, &CGameSettings::GetBattleScene, 0, {1031}},
      {1030, &CGameSettings::GetBattleScene, 1, {1030}},
      {1032, &CGameSettings::GetBattleInterlace, 1, {1032}},
      {1033, &CGameSettings::GetBattleInterlace, 0, {1033}},
      {1035, &CGameSettings::GetBattleShadow, 1, {1035}},
      {1034, &CGameSettings::GetBattleShadow, 0, {1034}},
  };
  OpenScreen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const auto [x, y] = place_of(c.id);
    ui_step(LeftPress(x + 5, y + 5));
    EXPECT_EQ((wnd_->GetSettings().*c.get)(), c.value);
    EXPECT_TRUE(Sounded());
    // The second look shows that the click was drained, so a sound in the next case is that case's
    // own.
    EXPECT_FALSE(Sounded());
    for (int32_t option : row_of(c.id).controls) {
      const auto [ox, oy] = place_of(option);
      const bool lit = std::find(c.lit.begin(), c.lit.end(), option) != c.lit.end();
      const std::string text = "o" + std::to_string(option);
      EXPECT_EQ(text_at(oy, lit ? kLit : kWhite, ox, ox + 90), text) << option;
      // Nothing may be drawn there in the other colour, which catches an option left lit after
      // another was chosen. The 90-pixel span ends before the next option, 100 further on.
      EXPECT_EQ(text_at(oy, lit ? kWhite : kLit, ox, ox + 90), "") << option;
    }
  }
  // The labels have no setting: white, silent.
  ui_step(LeftPress(place_of(1027).first + 5, place_of(1027).second + 5));
  EXPECT_FALSE(Sounded());
  EXPECT_EQ(text_at(place_of(1027).second, kWhite, 20, 180), "L1027");
  EXPECT_EQ(font_current(), 0);
}

TEST_F(SystemScreens, HelpLineExplainsTheRowUnderThePointer) {
  CSystemScreen* screen = OpenScreen();
  // Labels, bars and options all lead to their row's text. The last two cases, over the help line
  // itself and over no control, must clear the text of the row before.
  const struct {
    int32_t over;  // the control under the pointer, 0 for none
    const char* help;
  } cases[] = {{1001, "H71"}, {1051, "H72"}, {1052, "H73"}, {1012, "H74"}, {1013, "H75"}, {1017, "H76"},
               {1007, "H77"}, {1021, "H78"}, {1026, "H79"}, {1027, "H80"}, {1033, "H81"}, {1034, "H82"},
               {1049, ""},    {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.over);
    // (630, 470) is inside the 640 by 480 menu but right of and below the help line, which ends at
    // x 620 and y 440.
    const auto [x, y] = c.over ? place_of(c.over) : std::pair{630, 470};
    ui_step(At(x + 3, y + 3));
    EXPECT_EQ(screen->GetHoveredId(), c.over);
    EXPECT_EQ(text_at(420, kWhite, 20), c.help);
  }
}

}  // namespace
