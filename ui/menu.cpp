/*
 * Builds menus from templates, paints their items and turns pointer input into events for a
 * listener. Create copies the template and makes the sprites; OnInput then moves each item between
 * its states, swaps the sprite frame on a change, reports to the listener and lets Activate close
 * this menu or open another. Item rectangles are relative to the menu's origin and include both
 * corners, so moving a menu changes only its own rectangle and the sprites. The style bits choose
 * between plain buttons, sticky buttons and a drop-down choice, and also decide what Draw paints.
 */
#include "ui/menu.h"

#include <algorithm>
#include <cstring>

#include "engine/draw_api/draw.h"
#include "engine/font/font.h"
#include "game/accessors.h"
#include "ui/menu_manager.h"
#include "ui/menu_template.h"
#include "ui/text_util.h"
#include "ui/ui_services.h"

namespace {
// These are added to the menu's depth, so the parts of one menu keep their order at any depth. The
// text shadow shares the sprite layer, one below the text.
constexpr int32_t kFillLayer = 2200, kFrameLayer = 2201, kSpriteLayer = 2202, kTextLayer = 2203;
constexpr uint16_t kShadowColour = 0x2104;

CMenuManager* manager() { return GetMenuManager(); }

// A result of 0 means no frame for this state, and ShowStateFrame then leaves the sprite's shape
// alone.
int32_t icon_frame(const IconSet* set, int32_t state) {
  if (!set) return 0;
  switch (state) {
    case MI_NORMAL: return set->normal;
    case MI_FOCUS: return set->focus;
    case MI_DOWN: return set->down;
    case MI_DISABLED: return set->disable;
    default: return 0;
  }
}

const IconSet* find_icon_set(int32_t id) {
  CMenuManager* m = manager();
  return m ? m->FindIconSet(id) : nullptr;
}
}  // namespace

// ---- CMenuWidget -------------------------------------------------------------

void CMenuWidget::SetVisible(bool show) {
  // The base class has nothing of its own to show or move; it passes the call to its children, and
  // CMenu adds its own part.
  for (CMenuWidget* c : m_children) c->SetVisible(show);
}
void CMenuWidget::MoveTo(int32_t x, int32_t y) {
  for (CMenuWidget* c : m_children) c->MoveTo(x, y);
}
void CMenuWidget::MoveBy(int32_t dx, int32_t dy) {
  for (CMenuWidget* c : m_children) c->MoveBy(dx, dy);
}
// Takes the pointer out of the list without deleting the child; a child that is not listed changes
// nothing.
void CMenuWidget::RemoveChildWidget(CMenuWidget* child) {
  m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

// ---- CMenu -------------------------------------------------------------------

CMenu::CMenu() = default;

// The sprites belong to the menu and are removed here. Item sprites go before the frame they were
// created under.
CMenu::~CMenu() {
  CUiServices* services = ui_services();
  for (const MenuItem& item : m_items)
    if (item.sprite) services->RemoveScreenSprite(item.sprite);
  if (m_frameSprite) services->RemoveScreenSprite(m_frameSprite);
}

bool CMenu::Create(const MenuTemplate* t, int32_t kind, int32_t depth, CMenuListener* listener, uintptr_t owner) {
  m_widgetKind = MW_MENU;
  m_templateId = t->id;
  m_kind = kind;
  m_depth = depth;
  m_listener = listener;
  m_owner = owner;
  m_left = t->left;
  m_top = t->top;
  m_right = t->right;
  m_bottom = t->bottom;
  m_font = t->font;
  m_fillColour = t->fill;
  m_normalColour = t->normalColour;
  m_focusColour = t->focusColour;
  m_downColour = t->downColour;
  m_disableColour = t->disableColour;
  m_style = t->style;
  CUiServices* services = ui_services();
  // Sprite positions are fixed point with 16 fraction bits, hence the shifts: a left edge of 100
  // is passed as 100 << 16.
  if ((m_style & MS_FRAME_SPRITE) && t->back)
    m_frameSprite = services->CreateScreenSprite(t->back, m_left << 16, m_top << 16, depth + kFrameLayer);
  m_items.reserve(t->controls.size());
  for (const auto& c : t->controls) {
    MenuItem item;
    item.x1 = c->x1;
    item.y1 = c->y1;
    item.x2 = c->x2;
    item.y2 = c->y2;
    item.id = c->id;
    item.iconSet = c->iconSet;
    // The template marks silence with 0xFFFF; it becomes -1, the value that Activate tests.
    item.sound = c->sound == 0xFFFF ? -1 : c->sound;
    item.actionArg = c->actionArg;
    item.action = c->action;
    item.textX = c->textX;
    item.textY = c->textY;
    big5_copy(item.text, sizeof item.text, c->text);
    item.kind = c->kind;
    const IconSet* set = find_icon_set(item.iconSet);
    // Only an item whose icon set has a normal frame gets a sprite, and this is the only place
    // where one is made. Setting an icon later cannot add it.
    if (set && (m_style & MS_ICON_SPRITES) && set->normal)
      item.sprite = services->CreateChildScreenSprite(m_frameSprite, set->normal, (m_left + item.x1) << 16,
                                                      (m_top + item.y1) << 16, depth + kSpriteLayer);
    m_items.push_back(item);
  }
  return true;
}

// The opening is reported here and not in Create, so the listener can already use the menu's
// number.
void CMenu::SetMenuNumber(int32_t n) {
  m_number = n;
  if (m_style & MS_REPORT_OPEN) Notify(ME_OPENED, nullptr);
}

void CMenu::NotifyClosed() {
  if ((m_style & MS_REPORT_CLOSE) && m_listener) Notify(ME_CLOSED, nullptr);
}

// Events of the whole menu carry the template id where events of an item carry the item's id.
void CMenu::Notify(int32_t event, MenuItem* item) { Report(static_cast<int32_t>(m_templateId), event, item); }

void CMenu::Report(int32_t id, int32_t event, MenuItem* item) {
  if (m_listener) m_listener->OnMenuEvent(this, id, event, item, m_owner);
}

void CMenu::Draw() {
  if (m_style & MS_HIDDEN) return;
  if (m_style & MS_FILL)
    draw_blend_rect(m_left, m_top, m_right - m_left + 1, m_bottom - m_top + 1, static_cast<uint16_t>(m_fillColour),
                    m_depth + kFillLayer);
  font_push();
  font_select(m_font);
  for (MenuItem& item : m_items) {
    // Both corners belong to the item, so x1 = 10 and x2 = 19 give a width of 10.
    const int32_t w = item.x2 - item.x1 + 1, h = item.y2 - item.y1 + 1;
    if (item.backColour != -1)
      draw_fill_rect(m_left + item.x1, m_top + item.y1, w, h, static_cast<uint16_t>(item.backColour),
                     m_depth + kFillLayer);
    if (item.kind == MC_BITMAP && item.image)
      draw_image(m_left + item.x1, m_top + item.y1, w, h, item.image, m_depth + kFrameLayer);
    // Without state colours the menu writes no text itself; the listener may draw the item
    // instead.
    if (!(m_style & MS_STATE_COLOURS)) {
      if (m_style & MS_OWNER_DRAW) Report(item.id, ME_DRAW_ITEM, &item);
      continue;
    }
    if (item.state == MI_HIDDEN) continue;
    uint32_t colour = m_normalColour;
    if (item.state == MI_FOCUS) colour = m_focusColour;
    else if (item.state == MI_DOWN) colour = m_downColour;
    else if (item.state == MI_DISABLED) colour = m_disableColour;
    // The state's colour goes to the bar and the text returns to the normal colour so that it
    // stays readable on it. An empty item gets no bar.
    if ((m_style & MS_STATE_BAR) && (item.state == MI_FOCUS || item.state == MI_DOWN) && item.text[0]) {
      draw_fill_rect(m_left + item.x1, m_top + item.y1, w, h, static_cast<uint16_t>(colour), m_depth + kFillLayer);
      colour = m_normalColour;
    }
    if (m_style & MS_OWNER_DRAW) Report(item.id, ME_DRAW_ITEM, &item);
    int32_t x;
    if (m_style & MS_CENTRE_TEXT) {
      // The length is in bytes, so a two-byte Big5 character counts as two narrow ones. With x1 =
      // 0, x2 = 99, a narrow width of 8 and 5 bytes, the text starts (99 - 40 + 1) / 2 = 30 in.
      const int32_t n = static_cast<int32_t>(strlen(item.text));
      x = m_left + item.x1 + (item.x2 - item.x1 - font_narrow_width() * n + 1) / 2;
    } else {
      x = m_left + item.x1 + item.textX;
    }
    const int32_t y = m_top + item.y1 + item.textY;
    font_printf(x, y, m_depth + kTextLayer, static_cast<uint16_t>(colour), 0, "%s", item.text);
    font_printf(x + 1, y + 1, m_depth + kSpriteLayer, kShadowColour, 0, "%s", item.text);
  }
  font_pop();
}

// Fits the sprite to the item's state. An item without an icon set or sprite is left alone, and in
// a hidden menu the sprite is set to hidden again after the shape change.
void CMenu::ShowStateFrame(MenuItem& item) {
  if (item.iconSet <= 0 || !item.sprite) return;
  const int32_t frame = icon_frame(find_icon_set(item.iconSet), item.state);
  CUiServices* services = ui_services();
  if (frame) services->SetScreenSpriteShape(item.sprite, frame);
  if (m_style & MS_HIDDEN) services->SetScreenSpriteVisible(item.sprite, false);
}

int32_t CMenu::Activate(MenuItem& item) {
  // Copied first, so that the steps after CloseMenu need nothing from the item or the menu.
  const int32_t id = item.id;
  const int32_t action = item.action;
  const uint32_t arg = item.actionArg;
  if (item.sound != -1) ui_services()->PlaySound(item.sound);
  CMenuManager* m = manager();
  if (!m) return id;
  if (action == 1) {
    // The listener may have closed this menu already and its number gone to
    // a menu it opened.
    if (m->GetMenu(m_number) == this) m->CloseMenu(m_number);
  } else if (action == 2 || action == 3) {
    // The new menu gets the same listener and owner value, so one listener can follow a whole
    // chain of menus.
    m->CreateMenu(static_cast<int32_t>(arg), action == 2 ? MENU_MODAL : MENU_MODELESS, m_listener, m_owner, 0);
  }
  return id;
}

// Returns the id of an activated item, -1 when the pointer is on the menu without activating
// anything, and 0 when the menu does not claim it. It works on the state left by the previous
// call: a click takes one call to focus, one with the button to go down and one without it to
// activate.
int32_t CMenu::OnInput(int32_t x, int32_t y, int32_t button) {
  if (m_style & MS_HIDDEN) return 0;
  // A passive menu still claims the pointer inside its rectangle, though its items do not react.
  if (m_style & MS_PASSIVE) return InRect(x, y) ? -1 : 0;
  // While the pointer holds a word, the menu acts as one area: a press is reported with the menu's
  // number, and no item changes state.
  if ((m_style & MS_AREA_PRESS) && m_listener && ui_services()->PointerHeldWord() && InRect(x, y)) {
    if (button) Report(m_number, ME_AREA_PRESS, nullptr);
    return -1;
  }
  const bool single = (m_style & MS_SINGLE_SELECT) != 0;
  const bool sticky = (m_style & MS_STICKY) != 0;
  // Listener calls may change the items' text or state but never their
  // number; an activation ends the walk before anything else is touched.
  for (size_t i = 0; i < m_items.size(); ++i) {
    MenuItem& item = m_items[i];
    const int32_t s = item.state;
    if (s == MI_DISABLED || s == MI_HIDDEN) continue;
    const bool over = x >= item.x1 + m_left && x <= item.x2 + m_left && y >= item.y1 + m_top && y <= item.y2 + m_top;
    const int32_t index = static_cast<int32_t>(i);
    int32_t event = 0;  // the activation's event, 0 none
    if (!single) {
      if (!over) {
        // A sticky menu keeps its pressed item down after the pointer leaves; other items return
        // to normal.
        if (s != MI_NORMAL && !(sticky && item.id == m_pressedId)) item.state = MI_NORMAL;
      } else if (button) {
        // A press counts only on an item that already had the focus, or on the one pressed before.
        // Dragging a held button onto another item does not press it, while dragging back onto the
        // first does. Empty rows of a sticky text menu cannot be pressed.
        if (s != MI_DOWN && (s == MI_FOCUS || item.id == m_pressedId) &&
            !(sticky && (m_style & MS_STATE_COLOURS) && !item.text[0])) {
          item.state = MI_DOWN;
          m_pressedId = item.id;
          m_pressedButton = button;
        }
      } else if (s != MI_FOCUS) {
        bool activated = false;
        if (s == MI_DOWN && item.id == m_pressedId) {
          if (sticky) {
            // Releasing on the item that is already held down reports nothing, so a sticky choice
            // fires only when it changes.
            if (m_sticky != index) event = ME_ACTIVATED;
            m_sticky = index;
          } else {
            event = m_pressedButton == 1 ? ME_ACTIVATED : ME_ACTIVATED_RIGHT;
          }
          activated = event != 0;
        } else if (m_style & MS_REPORT_FOCUS) {
          Report(item.id, ME_FOCUS, &item);
        }
        if (!sticky) {
          m_pressedId = 0;
          // An activated item goes back to normal, and the next call focuses it again if the
          // pointer is still there.
          item.state = activated ? MI_NORMAL : MI_FOCUS;
        } else if (!activated && item.id != m_pressedId) {
          item.state = MI_FOCUS;
        }
      }
    } else {
      // Here the selected item is the face of a drop-down choice. Pressing it shows the others,
      // dragging with the button held moves the focus among them, and releasing on one activates
      // it. m_selected itself is not changed here; SelectOnly does that.
      const bool isSelected = index == m_selected;
      if (over && button) {
        if (isSelected && s == MI_FOCUS) {
          item.state = MI_DOWN;
          Report(item.id, ME_CHOICE_PRESSED, &item);
          ShowOtherItemSprites(true);
        } else if (!isSelected && s != MI_FOCUS && Valid(m_selected) && m_items[m_selected].state == MI_DOWN) {
          // Other items take the focus only while the selected one is down, which means that the
          // list is open.
          item.state = MI_FOCUS;
        }
      } else if (over) {
        ShowOtherItemSprites(false);
        if (isSelected) {
          item.state = MI_FOCUS;
        } else if (s == MI_FOCUS) {
          item.state = MI_NORMAL;
          event = ME_ACTIVATED;
        }
      } else if (!button) {
        // Releasing away from an item closes the list and clears that item's state.
        ShowOtherItemSprites(false);
        item.state = MI_NORMAL;
      } else if (!isSelected && s == MI_FOCUS) {
        item.state = MI_NORMAL;
      }
    }
    if (item.state != s) ShowStateFrame(item);
    if (event) {
      Report(item.id, event, &item);
      return Activate(item);
    }
  }
  // A closed drop-down does not claim the pointer, although its rectangle spans the whole list;
  // menus beneath can then use that space.
  if (single && m_selected >= 0 && !(Valid(m_selected) && m_items[m_selected].state == MI_DOWN)) return 0;
  return InRect(x, y) ? -1 : 0;
}

// The style bit stops Draw and OnInput, but sprites are shown apart from Draw and have to be
// switched here as well.
void CMenu::SetVisible(bool show) {
  CUiServices* services = ui_services();
  if (show)
    m_style &= ~MS_HIDDEN;
  else
    m_style |= MS_HIDDEN;
  if (m_frameSprite) {
    services->SetScreenSpriteTreeVisible(m_frameSprite, show);
  } else {
    // Item sprites without a frame have no parent to follow.
    for (const MenuItem& item : m_items)
      if (item.sprite) services->SetScreenSpriteVisible(item.sprite, show);
  }
  // A drop-down choice shows only its selected item while it is closed.
  if (show && (m_style & MS_SINGLE_SELECT)) ShowOtherItemSprites(false);
  CMenuWidget::SetVisible(show);
}

// With a frame, moving its tree once carries the item sprites along; moving them here too would
// shift them twice.
void CMenu::MoveBy(int32_t dx, int32_t dy) {
  m_left += dx;
  m_right += dx;
  m_top += dy;
  m_bottom += dy;
  CUiServices* services = ui_services();
  if (m_frameSprite) {
    services->MoveScreenSpriteTree(m_frameSprite, dx << 16, dy << 16);
  } else {
    for (const MenuItem& item : m_items)
      if (item.sprite) services->MoveScreenSpriteTree(item.sprite, dx << 16, dy << 16);
  }
  CMenuWidget::MoveBy(dx, dy);
}

// Worked out as a shift, so child widgets keep their distance instead of gathering at one point:
// from left 100 to 130, a child at 140 goes to 170.
void CMenu::MoveTo(int32_t x, int32_t y) { MoveBy(x - m_left, y - m_top); }

// ---- item access ---------------------------------------------------------------

MenuItem* CMenu::GetItem(int32_t i) { return Valid(i) ? &m_items[i] : nullptr; }

// Null clears the text, and text too long for the item's buffer is cut by big5_copy.
void CMenu::SetItemText(int32_t i, const char* text) {
  if (Valid(i)) big5_copy(m_items[i].text, sizeof m_items[i].text, text ? text : "");
}

// An index out of range reads as hidden, so callers need no check of their own.
int32_t CMenu::GetItemState(int32_t i) const { return Valid(i) ? m_items[i].state : MI_HIDDEN; }

void CMenu::SetItemState(int32_t i, int32_t state) {
  if (!Valid(i)) return;
  m_items[i].state = state;
  ShowStateFrame(m_items[i]);
}

// Showing resets the state to normal, so an item that was disabled has to be disabled again
// afterwards.
void CMenu::ShowItem(int32_t i, bool show) {
  if (!Valid(i)) return;
  MenuItem& item = m_items[i];
  if (item.sprite) ui_services()->SetScreenSpriteVisible(item.sprite, show);
  item.state = show ? MI_NORMAL : MI_HIDDEN;
}

// An id of 0 or less detaches the set but leaves the sprite with its last shape.
void CMenu::SetItemIcon(int32_t i, int32_t iconSet) {
  if (!Valid(i)) return;
  m_items[i].iconSet = iconSet;
  if (iconSet > 0) ShowStateFrame(m_items[i]);
}

// Sets the shape directly; if the item also has an icon set, its next state change replaces it.
void CMenu::SetItemShape(int32_t i, int32_t objectDef) {
  if (Valid(i) && m_items[i].sprite) ui_services()->SetScreenSpriteShape(m_items[i].sprite, objectDef);
}

// The value -1 means no background.
void CMenu::SetItemBackColour(int32_t i, int32_t colour) {
  if (Valid(i)) m_items[i].backColour = colour;
}

// Keeps only the pointer, so the pixels must stay alive while the menu draws them. Only items of
// kind MC_BITMAP show the image.
void CMenu::SetItemImage(int32_t i, const uint16_t* image) {
  if (Valid(i)) m_items[i].image = image;
}

void CMenu::GetOrigin(int32_t* x, int32_t* y) const {
  *x = m_left;
  *y = m_top;
}

// Relative to the menu; add GetOrigin for a screen position. A bad index gives 0, 0.
void CMenu::GetItemPos(int32_t i, int32_t* x, int32_t* y) const {
  *x = Valid(i) ? m_items[i].x1 : 0;
  *y = Valid(i) ? m_items[i].y1 : 0;
}

void CMenu::GetItemEnd(int32_t i, int32_t* x, int32_t* y) const {
  *x = Valid(i) ? m_items[i].x2 : 0;
  *y = Valid(i) ? m_items[i].y2 : 0;
}

void CMenu::SetItemRect(int32_t i, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!Valid(i)) return;
  MenuItem& item = m_items[i];
  item.x1 = x1;
  item.y1 = y1;
  item.x2 = x2;
  item.y2 = y2;
  if (item.sprite) ui_services()->SetScreenSpritePosition(item.sprite, (m_left + x1) << 16, (m_top + y1) << 16);
}

// Presets a choice without telling the listener. With m_sticky and m_pressedId both set, passing
// over the item later does not fire it.
void CMenu::SetDownItem(int32_t i) {
  if (!Valid(i)) return;
  m_style |= MS_STICKY;
  m_sticky = i;
  m_pressedId = m_items[i].id;
  m_items[i].state = MI_DOWN;
  ShowStateFrame(m_items[i]);
}

// An index that matches no item, such as -1, hides every item sprite.
void CMenu::SelectOnly(int32_t i) {
  m_selected = i;
  CUiServices* services = ui_services();
  for (size_t k = 0; k < m_items.size(); ++k)
    if (m_items[k].sprite) services->SetScreenSpriteVisible(m_items[k].sprite, static_cast<int32_t>(k) == i);
}

void CMenu::ShowOtherItemSprites(bool show) {
  CUiServices* services = ui_services();
  for (size_t k = 0; k < m_items.size(); ++k)
    if (static_cast<int32_t>(k) != m_selected && m_items[k].sprite)
      services->SetScreenSpriteVisible(m_items[k].sprite, show);
}
