/*
 * Builds the settings dialog from a layout's controls and turns clicks into setting changes. Two
 * tables drive it: kOptions ties an option button to the setting and value it writes, and kRows
 * ties labels, options and bars to their row's help string. Update finds the control under the
 * pointer, OnCommand writes the choice or bar level, and OnDrawControl reads the settings again at
 * each draw, so the screen keeps no copy of them that could go stale.
 */
#include "ui/system_screen.h"

#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/font_manager.h"
#include "game/game_services.h"
#include "game/game_settings.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr uint16_t kWhite = 0xFFFF, kLit = 0x27FF, kShadow = 0x2104;
constexpr int32_t kMusicBar = 1050, kSoundBar = 1051, kGammaBar = 1052;
constexpr int32_t kHelpLine = 1049;
// Pixels per level, for reading the pointer and for placing the fill. 16 levels of 14 make the
// 224-pixel clip in DrawVolumeBar, so a change here must reach that clip and its offset of 217
// too.
constexpr int32_t kLevelWidth = 14;
// The bars reach level 16: volume 256 and the brightest gamma. A wider bar
// control would give values the settings store does not take back.
constexpr int32_t kTopLevel = 16;
// Setting a volume multiplies the level by this and drawing divides again, rounding down: a stored
// volume of 100 shows as level 6.
constexpr int32_t kVolumeStep = 16;

using Getter = int32_t (CGameSettings::*)() const;
using Setter = void (CGameSettings::*)(int32_t);

// One option button: the setting it writes (no setter: the font style), the
// value it writes, and whether it shows as chosen while the setting is
// anything but that value.
struct Option {
  int32_t id;
  // Filled in for every entry, the font row included, because is_chosen calls it without a check.
  Getter get;
  Setter set;
  int32_t value;
  bool litWhenOther;
};

// The font row goes through the game's font style, which also loads the
// style's glyphs. The middle option of the walking row sets the movie
// setting, as the layout's rows have always done.
const Option kOptions[] = {
    {1010, &CGameSettings::GetTalkSpeed, &CGameSettings::SetTalkSpeed, 0, false},
    {1011, &CGameSettings::GetTalkSpeed, &CGameSettings::SetTalkSpeed, 1, false},
    {1012, &CGameSettings::GetTalkSpeed, &CGameSettings::SetTalkSpeed, 2, false},
    {1013, &CGameSettings::GetSceneEffect, &CGameSettings::SetSceneEffect, 1, false},
    {1014, &CGameSettings::GetSceneEffect, &CGameSettings::SetSceneEffect, 0, false},
    {1015, &CGameSettings::GetMagicEffect, &CGameSettings::SetMagicEffect, 1, false},
    {1016, &CGameSettings::GetMagicEffect, &CGameSettings::SetMagicEffect, 0, false},
    {1017, &CGameSettings::GetMagicEffect, &CGameSettings::SetMagicEffect, 2, false},
    {1018, &CGameSettings::GetMask, &CGameSettings::SetMask, 3, false},
    {1019, &CGameSettings::GetMask, &CGameSettings::SetMask, 1, false},
    {1020, &CGameSettings::GetMask, &CGameSettings::SetMask, 2, false},
    {1021, &CGameSettings::GetFont, nullptr, 0, false},
    {1022, &CGameSettings::GetFont, nullptr, 1, false},
    {1023, &CGameSettings::GetFont, nullptr, 2, false},
    {1024, &CGameSettings::GetWalk, &CGameSettings::SetWalk, 1, false},
    {1025, &CGameSettings::GetMovie, &CGameSettings::SetMovie, 2, false},
    {1026, &CGameSettings::GetWalk, &CGameSettings::SetWalk, 1, true},
    {1030, &CGameSettings::GetBattleScene, &CGameSettings::SetBattleScene, 1, false},
    {1031, &CGameSettings::GetBattleScene, &CGameSettings::SetBattleScene, 0, false},
    {1032, &CGameSettings::GetBattleInterlace, &CGameSettings::SetBattleInterlace, 1, false},
    {1033, &CGameSettings::GetBattleInterlace, &CGameSettings::SetBattleInterlace, 0, false},
    {1034, &CGameSettings::GetBattleShadow, &CGameSettings::SetBattleShadow, 0, false},
    {1035, &CGameSettings::GetBattleShadow, &CGameSettings::SetBattleShadow, 1, false},
};

// Null for labels, the help line and the bars; OnCommand then goes on to the bars, and
// OnDrawControl keeps the text white.
const Option* option_of(int32_t id) {
  for (const Option& o : kOptions)
    if (o.id == id) return &o;
  return nullptr;
}

// The value an option writes: the walking row's last option writes 0.
int32_t written_value(const Option& o) { return o.litWhenOther ? 0 : o.value; }

// With a walk setting of 1, option 1024 is lit and 1026 is not; with 0, or any value but 1, it is
// the other way round. Without settings nothing is lit.
bool is_chosen(const Option& o, const CGameSettings* settings) {
  if (!settings) return false;
  const int32_t now = (settings->*o.get)();
  return o.litWhenOther ? now != o.value : now == o.value;
}

// A row: its label, its help line, and the controls that share them.
struct Row {
  int32_t label;
  int32_t help;
  // Both ends are included; a bar's row names the same id twice.
  int32_t first, last;  // its options or its bar
};
const Row kRows[] = {
    {1001, 71, 1050, 1050}, {1002, 72, 1051, 1051}, {1003, 73, 1052, 1052}, {1004, 74, 1010, 1012},
    {1005, 75, 1013, 1014}, {1006, 76, 1015, 1017}, {1007, 77, 1018, 1020}, {1008, 78, 1021, 1023},
    {1009, 79, 1024, 1026}, {1027, 80, 1030, 1031}, {1028, 81, 1032, 1033}, {1029, 82, 1034, 1035},
};

void play_accept() { snd_play("Accept", 255); }

// Saves the current font for the length of a scope and restores it on every way out. It cannot be
// copied, because a copy would pop the font a second time. Without a font manager it does nothing.
struct FontKeeper {
  CFontManager* fonts = GetFontManager();
  FontKeeper() {
    if (fonts) fonts->PushFont();
  }
  ~FontKeeper() {
    if (fonts) fonts->PopFont();
  }
  void Select(int32_t n) {
    if (fonts) fonts->SelectFont(n);
  }
  FontKeeper(const FontKeeper&) = delete;
  FontKeeper& operator=(const FontKeeper&) = delete;
};
}  // namespace

// Does not call the base handler, so this test is the bar's whole response to input.
void CVolumeBar::OnInput(const InputState* input) {
  if ((input->mouseBits & INPUT_MOUSE_LEFT) && HitTest(input->x, input->y)) Fire(0);
}

// A label answers like the controls of its row: 1006 and 1016 both give 76, since 1016 lies within
// 1015 to 1017.
int32_t CSystemScreen::HelpStringOf(int32_t id) {
  for (const Row& r : kRows)
    if (id == r.label || (id >= r.first && id <= r.last)) return r.help;
  return 0;
}

bool CSystemScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CSlideDialog::Open(parentWindow, layoutId, mode);
  SetSteps(15, 15);
  int32_t x, y, w, h;
  // Controls the layout lacks are skipped. The help line, 1049, also becomes a button here, which
  // is what gets it drawn through OnDrawControl.
  for (int32_t id = 1000; id <= 1049; ++id)
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CTemplateButton(x, y, w, h), 0, id);
  for (int32_t id : {kMusicBar, kSoundBar, kGammaBar})
    if (GetFormControlRect(layoutId, id, &x, &y, &w, &h)) AddChild(new CVolumeBar(x, y, w, h), 0, id);
  return true;
}

void CSystemScreen::Update() {
  CoverWhileOpen(true);
  // Cleared on each pass, so the help text goes when the pointer leaves a control or there is no
  // input.
  m_hoveredId = 0;
  if (const InputState* input = GetWindowInput()) {
    int32_t x, y, w, h;
    // The search stops at the first hit, so where rectangles overlap the lowest id wins. Right and
    // bottom edges are outside, so controls that touch never both match.
    for (int32_t id = 1000; id <= 1059 && !m_hoveredId; ++id)
      if (GetFormControlRect(m_layoutId, id, &x, &y, &w, &h) && input->x >= x && input->x < x + w &&
          input->y >= y && input->y < y + h)
        m_hoveredId = id;
  }
  CSlideDialog::Update();
}

int32_t CSystemScreen::BarLevel(int32_t barId) const {
  const InputState* input = GetWindowInput();
  int32_t x, y, w, h;
  if (!input || !GetFormControlRect(m_layoutId, barId, &x, &y, &w, &h)) return 0;
  // A pointer 100 pixels into the bar gives 100 / 14 = 7, which is volume 112. Positions left of
  // the bar or past level 16 are clamped by the next line.
  const int32_t level = (input->x - x) / kLevelWidth;
  return level < 0 ? 0 : level > kTopLevel ? kTopLevel : level;
}

void CSystemScreen::OnCommand(int32_t id) {
  CGameSettings* settings = GetGameSettings();
  CGameServices* services = game_services();
  if (const Option* o = option_of(id)) {
    if (settings) {
      if (o->set)
        (settings->*o->set)(written_value(*o));
      else
        services->SetFontStyle(written_value(*o));
    }
    play_accept();
    return;
  }
  if (!settings) return;
  switch (id) {
    case kMusicBar: services->SetMusicVolume(kVolumeStep * BarLevel(id)); break;
    case kSoundBar: {
      const int32_t volume = kVolumeStep * BarLevel(id);
      // Compared before the new volume is set, while the old one can still be read.
      const bool changed = volume != settings->GetSoundVolume();
      services->SetSoundVolume(volume);
      // Held over the bar the command comes every pass: only a new level
      // sounds, at the new volume.
      if (changed) play_accept();
      break;
    }
    // Gamma is stored as the level itself, 0 to 16, without the volume step.
    case kGammaBar: services->SetGamma(BarLevel(id)); break;
    default: break;
  }
}

void CSystemScreen::DrawVolumeBar(CFormButton* bar, int32_t level) {
  bar->DrawShape(7, 7, shape_load("menu\\VolBar2"), kLayer);
  screen_push_clip();
  bar->SetClip(7, 7, 224, 6);
  int32_t sx, sy;
  // The fill slides in from the left under the clip instead of being resized. At level 16 its x is
  // 224 - 217 = 7, flush with the clip; at level 0 it is -217, a full 224 pixels further left.
  bar->ToScreen(kLevelWidth * level - 217, 7, &sx, &sy);
  if (ShapeRecord* fill = shape_load("menu\\VolBar")) draw_shape_alpha_map(sx, sy, fill, kLayer, kLit);
  screen_pop_clip();
}

void CSystemScreen::OnDrawControl(CFormButton* button, int32_t id) {
  const CGameSettings* settings = GetGameSettings();
  if (id >= kMusicBar && id <= kGammaBar) {
    if (!settings) return;
    const int32_t level = id == kMusicBar   ? settings->GetMusicVolume() / kVolumeStep
                          : id == kSoundBar ? settings->GetSoundVolume() / kVolumeStep
                                            : settings->GetGamma();
    DrawVolumeBar(button, level);
    return;
  }
  if (id < 1000 || id > 1049) return;
  // Created after the bar and range exits, so only controls that draw text touch the font stack.
  // Plain labels select no font and use the one in force.
  FontKeeper font;
  const char* text = GetFormControlText(m_layoutId, id);
  if (id == kHelpLine) {
    font.Select(4);
    // With no row under the pointer, the help line falls back to its own layout text.
    if (const int32_t help = HelpStringOf(m_hoveredId))
      button->DrawText(GetString(help), 0, 0, kLayer, kWhite, kShadow);
    if (text) button->DrawTextF(0, 0, kLayer, kWhite, kShadow, "%s", text);
    return;
  }
  uint16_t colour = kWhite;
  if (const Option* o = option_of(id)) {
    font.Select(4);
    if (is_chosen(*o, settings)) colour = kLit;
  }
  // The layout text is passed as an argument, not as the format, so a percent sign in it prints as
  // it is.
  if (text) button->DrawTextF(0, 0, kLayer, colour, kShadow, "%s", text);
}
