/*
 * Shows one party member's figures, resistances, stats and gear, and pages between members by
 * fading a picture of the old page over the new one. While the requested member differs from the
 * current one, Draw asks for a capture of the screen, and the next Update switches member and
 * background beneath it. Further updates drift and fade the picture until EndTurn releases it. The
 * drawing code looks the member up through m_current each time, so the page's contents change at
 * that switch and not when the turn is asked for.
 */
#include "ui/status_screen.h"

#include <cstdio>
#include <string>

#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/font_manager.h"
#include "game/items.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "ui/font_scope.h"
#include "ui/text_util.h"
#include "ui/ui_services.h"

namespace {
constexpr int32_t kLayer = kWindowLayer;
constexpr int32_t kOldPageLayer = kWindowLayer + 1;  // over the page's widgets and texts
// The level drops by one per update, so a turn lasts 32 updates. At 3 pixels each, the old page
// has moved 93 pixels when it is last drawn, at level 1.
constexpr int32_t kFullLevel = 32;
constexpr int32_t kDrift = 3;
constexpr uint16_t kWhite = 0xFFFF, kGrey = 0x8410, kLit = 0x27FF, kShadow = 0x2104;
constexpr int32_t kPrevButton = 700, kNextButton = 710;
// The game texts the page reads.
constexpr int32_t kSlotLabels = 1;  // 1 to 7, for slots 0 to 6
constexpr int32_t kEmptySlot = 10;
constexpr int32_t kStatLabels = 11;  // attack, defence, magic attack, magic defence, react
constexpr int32_t kElementNames = 40;
constexpr int32_t kStatusNames = 58;
constexpr int32_t kElements = kAttributeResists;
constexpr int32_t kStatuses = kStatusResists;
// A row of the equipment: slot label, two spaces and the item's name, kept
// within this many bytes (terminator included) and cut at a character.
constexpr size_t kRowBytes = 32;

// Null stands for an empty hand as well as a missing table, and DrawMarks then lights no weapon
// marks.
const WeaponRecord* weapon_of(const CCharacter& c) {
  const int32_t weapon = c.GetEquip(EQUIP_WEAPON);
  const CWeaponTable* weapons = GetWeaponTable();
  return weapon && weapons ? weapons->Find(ItemSequence(weapon)) : nullptr;
}

bool two_handed(const CCharacter& c) {
  const int32_t weapon = c.GetEquip(EQUIP_WEAPON);
  const CWeaponTable* weapons = GetWeaponTable();
  return weapon && weapons && weapons->IsTwoHanded(ItemSequence(weapon));
}

std::string equipment_row(int32_t slot, int32_t item) {
  const char* name = item ? GetItemName(item) : GetString(kEmptySlot);
  const std::string whole = std::string(GetString(kSlotLabels + slot)) + "  " + (name ? name : "");
  char row[kRowBytes];
  big5_copy(row, sizeof row, whole.c_str());
  return row;
}

ShapeRecord* small_icon(int32_t item) {
  char name[32];
  std::snprintf(name, sizeof name, "icon\\icon%02dS", GetItemIcon(item));
  return shape_load(name);
}
}  // namespace

CStatusScreen::CStatusScreen() {
  CPlayerData* party = GetParty();
  // Starts on member 0 if present, otherwise on member 5. The request is set to the same value
  // because any difference between the two starts a page turn in Draw.
  m_current = party && party->IsInParty(0) ? 0 : 5;
  m_requested = m_current;
}

CStatusScreen::~CStatusScreen() { EndTurn(); }

// May run with no turn under way, as the destructor does. The shape is released before the buffer
// it was built from, and clearing m_capture is what allows Draw to start another turn.
void CStatusScreen::EndTurn() {
  m_turning = 0;
  if (m_oldPage) shape_free_built(m_oldPage);
  m_oldPage = nullptr;
  // A turn ends in an update or a close, never between the Draw that asked
  // for the capture and the present that takes it: a picture still pending
  // then is stale and must not outlive its buffer.
  if (m_capture) screen_set_pending_image(nullptr, 0);
  m_capture.reset();
}

CCharacter* CStatusScreen::Member() const {
  CPlayerData* party = GetParty();
  return party ? party->GetCharacter(m_current) : nullptr;
}

bool CStatusScreen::Open(CWindow* parentWindow, int32_t layoutId, int32_t mode) {
  CSlideDialog::Open(parentWindow, layoutId, mode);
  SetSteps(15, 15);
  // Controls are taken by their position in the layout, 0 to 9, and each button keeps the id the
  // layout gives it, which OnDrawControl later switches on.
  for (int32_t i = 0; i <= 9; ++i) {
    int32_t x, y, w, h;
    if (GetFormControlRectAt(layoutId, i, &x, &y, &w, &h))
      AddChild(new CTemplateButton(x, y, w, h), 0, GetFormControlId(layoutId, i));
  }
  CPlayerData* party = GetParty();
  if (!party || party->GetPartySize() <= 1)
    for (int32_t id : {kPrevButton, kNextButton})
      if (CWindow* button = FindControl(id)) button->SetFlags(WF_HIDDEN);
  CUiServices* services = ui_services();
  // Each member has a background of their own, numbered in member order from kStatusBackgroundDef.
  // The sprite is checked first because it may not exist.
  if (services->ScreenSpriteExists(m_background))
    services->SetScreenSpriteShape(m_background, kStatusBackgroundDef + m_current);
  return true;
}

void CStatusScreen::OnCommand(int32_t id) {
  CPlayerData* party = GetParty();
  if (!party) return;
  if (id == kPrevButton) {
    const int32_t member = party->PrevMember(m_current);
    // In a party where the search leads back to the same member, no turn is started.
    if (member != m_current) SetPage(member, -1);
  } else if (id == kNextButton) {
    const int32_t member = party->NextMember(m_current);
    if (member != m_current) SetPage(member, +1);
  }
}

void CStatusScreen::OnKeys() {
  const InputState* input = GetWindowInput();
  // Without an input state no key counts as pressed, and the base handler below still runs.
  const uint32_t keys = input ? input->keyBits : 0;
  if (keys & (INPUT_KEY_LEFT << kInputEdgeShift))
    OnCommand(kPrevButton);
  else if (keys & (INPUT_KEY_RIGHT << kInputEdgeShift))
    OnCommand(kNextButton);
  CSlideDialog::OnKeys();
}

void CStatusScreen::Update() {
  CoverWhileOpen(true);
  // The fade moves on before the switch below is considered, so the first update after the capture
  // already draws the old page one step along.
  if (m_turning) {
    m_imageX += kDrift * m_direction;
    if (--m_level <= 0) EndTurn();
  }
  // The switch waits for m_turning, which Draw sets when it asks for the capture; switching sooner
  // would put the new member into the picture of the old page. A request made during a turn finds
  // the flag already set, so the member changes under the fade in progress.
  if (m_requested != m_current && m_turning) {
    m_current = m_requested;
    CUiServices* services = ui_services();
    if (services->ScreenSpriteExists(m_background))
      services->SetScreenSpriteShape(m_background, kStatusBackgroundDef + m_current);
    char name[32];
    std::snprintf(name, sizeof name, "menu\\status%02d", m_current + 1);
    shape_load(name);
    // The switch is slow: the loop must not try to catch up after it.
    frame_timer_reset();
  }
  CSlideDialog::Update();
}

void CStatusScreen::Draw() {
  // The picture goes on a layer above the page, so the new page shows through as the level falls.
  if (m_turning) {
    draw_set_shade_level(-1);
    draw_shape_alpha(m_imageX, 0, m_oldPage, kOldPageLayer, m_level);
  }
  // An existing buffer means a turn is already running, so only one capture is asked for per turn.
  if (m_requested != m_current && !m_capture) {
    const int32_t w = GetScreenWidth(), h = GetScreenHeight();
    m_capture = std::make_unique<uint16_t[]>(static_cast<size_t>(w) * h);
    // Pixels are 16 bits, so a row is 2 * w bytes: 1280 for a width of 640. The buffer has to stay
    // alive until the present has filled it, which is why a member owns it.
    screen_set_pending_image(m_capture.get(), 2 * w);
    m_turning = 1;
    m_imageX = 0;
    m_level = kFullLevel;
    // The shape is 3 pixels narrower than the screen, but its row length must stay that of the
    // full capture or the rows would shear.
    m_oldPage = shape_from_bitmap(m_capture.get(), w - 3, h, 0, 0, 2 * w);
  }
  CSlideDialog::Draw();
}

void CStatusScreen::OnDrawControl(CFormButton* button, int32_t id) {
  CCharacter* member = Member();
  // The paging buttons, 700 and 710, fall outside this range and get no text here.
  if (!member || id < 701 || id > 709) return;
  FontScope font(4);
  switch (id) {
    case 701: DrawFigures(button, *member); break;
    case 708: DrawStats(button, *member); break;
    case 709: DrawEquipment(button, *member); break;
    // Ids 702 to 707 share one routine, which tells them apart by id.
    default: DrawMarks(button, id, *member); break;
  }
}

void CStatusScreen::DrawFigures(CFormButton* button, const CCharacter& c) {
  button->DrawTextF(0, 0, kLayer, kWhite, kShadow, "Lv. %02d", c.m_level);
  button->DrawTextF(0, 20, kLayer, kWhite, kShadow, "HP  %d/ %d", c.m_hp, c.m_maxHP);
  button->DrawTextF(0, 40, kLayer, kWhite, kShadow, "MP  %d/ %d", c.m_mp, c.m_maxMP);
  button->DrawTextF(0, 60, kLayer, kWhite, kShadow, "Exp %d  Next %d", c.m_exp, c.GetNextLevelExp());
}

// Every name of a row in grey, then the ones that apply again, lit.
void CStatusScreen::DrawMarks(CFormButton* button, int32_t id, const CCharacter& c) {
  const WeaponRecord* weapon = weapon_of(c);
  int32_t first = kStatusNames, count = kStatuses;
  if (id == 702 || id == 703) {
    first = kElementNames;
    count = kElements;
  } else if (id == 704) {
    return;
  }
  // Elements fill two rows column by column, so number 3 sits at x 24, y 20. Statuses run along a
  // single row, 24 pixels apart for control 705 and 16 for the others.
  auto place = [id](int32_t i, int32_t* x, int32_t* y) {
    *x = 0;
    *y = 0;
    if (id == 702 || id == 703) {
      *x = 24 * (i / 2);
      *y = 20 * (i % 2);
    } else {
      *x = (id == 705 ? 24 : 16) * i;
    }
  };
  // Bit i of a mask, or entry i of a resistance array, belongs to name i, so the texts must keep
  // the order of the data. The weapon's masks are cast to unsigned so that shifting brings in no
  // sign bits.
  auto applies = [&](int32_t i) -> bool {
    switch (id) {
      case 702: return weapon && (static_cast<uint32_t>(weapon->Attrib) >> i & 1u);
      case 703: return c.m_attributeResist[i] != 0;
      case 705: return (c.m_status >> i & 1u) != 0;
      case 706: return weapon && (static_cast<uint32_t>(weapon->Status) >> i & 1u);
      default: return c.m_statusResist[i] != 0;  // 707
    }
  };
  int32_t x, y;
  for (int32_t i = 0; i < count; ++i) {
    place(i, &x, &y);
    button->DrawText(GetString(first + i), x, y, kLayer, kGrey, kShadow);
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!applies(i)) continue;
    place(i, &x, &y);
    button->DrawText(GetString(first + i), x, y, kLayer, kLit, kShadow);
  }
}

void CStatusScreen::DrawStats(CFormButton* button, const CCharacter& c) {
  // The order has to match the five stat texts that start at kStatLabels.
  const int32_t values[5] = {c.m_attack, c.m_defense, c.m_magicAttack, c.m_magicDefense, c.m_react};
  for (int32_t k = 0; k < 5; ++k)
    button->DrawTextF(0, 20 * k, kLayer, kWhite, kShadow, "%s  %3d", GetString(kStatLabels + k), values[k]);
}

void CStatusScreen::DrawEquipment(CFormButton* button, const CCharacter& c) {
  const bool bothHands = two_handed(c);
  for (int32_t slot = 0; slot < kEquipSlots; ++slot) {
    if (slot == EQUIP_SHIELD && bothHands) {
      // The shield row reads as its own label followed by the weapon's name
      // in grey, with the weapon's icon.
      const int32_t weapon = c.GetEquip(EQUIP_WEAPON);
      // These fixed positions are those of row 3 in the left column: 20 * 3 is 60, and the icon
      // sits 7 lower.
      button->DrawShape(31, 67, small_icon(weapon), kLayer);
      button->DrawText(equipment_row(EQUIP_WEAPON, weapon).c_str(), 0, 60, kLayer, kGrey, kShadow);
      // The grey row starts with the weapon slot's label, so the shield's label is drawn after it
      // at the same place, in white.
      button->DrawText(GetString(kSlotLabels + EQUIP_SHIELD), 0, 60, kLayer, kWhite, kShadow);
      continue;
    }
    // Slots 0 to 4 go in the left column and the others in the right, so slot 6 is drawn at x 190,
    // y 20.
    const int32_t x = slot < 5 ? 0 : 190;
    const int32_t y = 20 * (slot < 5 ? slot : slot - 5);
    const int32_t item = c.GetEquip(slot);
    button->DrawText(equipment_row(slot, item).c_str(), x, y, kLayer, kWhite, kShadow);
    if (item) button->DrawShape(x + 31, y + 7, small_icon(item), kLayer);
  }
}
