// Control.ini menus: sets of clickable items laid out by a MENU template,
// drawn straight into the display list at the depth the menu manager gives,
// fed with the pointer by the manager's walk and reporting to a listener.
// Menus are opened and closed only through CMenuManager, which owns them.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/error.h"

struct MenuTemplate;
struct MenuItem;
class CMenuWidget;

// Menu style bits (the template's "Style" words).
enum : uint32_t {
  MS_STATE_COLOURS = 0x1,
  MS_ICON_SPRITES = 0x2,
  MS_PASSIVE = 0x4,
  MS_FRAME_SPRITE = 0x8,
  MS_FILL = 0x10,
  MS_AREA_PRESS = 0x20,
  MS_SINGLE_SELECT = 0x40,
  MS_OWNER_DRAW = 0x80,
  MS_STATE_BAR = 0x100,
  MS_CENTRE_TEXT = 0x200,
  MS_REPORT_ESC = 0x400,
  MS_REPORT_FOCUS = 0x800,
  MS_STICKY = 0x1000,
  MS_REPORT_OPEN = 0x2000,
  MS_REPORT_CLOSE = 0x4000,
  MS_RIGHT_BUTTON = 0x8000,
  MS_HIDDEN = 0x10000000,
};

// Listener events.
enum : int32_t {
  ME_ACTIVATED = 1,
  ME_DRAW_ITEM = 2,
  ME_AREA_PRESS = 3,
  ME_CHOICE_PRESSED = 4,
  ME_ESC = 5,
  ME_LIFE_FULL = 6,
  ME_LIFE_EMPTY = 7,
  ME_FOCUS = 8,
  ME_OPENED = 9,
  ME_CLOSED = 16,
  ME_ACTIVATED_RIGHT = 17,
  ME_SCROLLED = 18,
};

// Item states; the state also picks the frame of the item's ICON set.
enum : int32_t { MI_HIDDEN = -1, MI_NORMAL = 0, MI_FOCUS = 1, MI_DOWN = 2, MI_DISABLED = 3 };

enum : int32_t { MW_NONE = -1, MW_MENU = 0, MW_LIFE_BAR = 1, MW_SCROLL_BAR = 2 };
enum : int32_t { MENU_MODAL = 0, MENU_MODELESS = 1 };

// Whoever a menu reports to. The owner is the word the opener gave, handed
// back unchanged (the dialogue window passes itself).
class CMenuListener {
 public:
  virtual ~CMenuListener() = default;
  virtual int32_t OnMenuEvent(CMenuWidget* widget, int32_t id, int32_t event, MenuItem* item, uintptr_t owner) = 0;
};

// What the manager's focus stack holds: menus, life bars and scroll bars.
class CMenuWidget {
 public:
  virtual ~CMenuWidget() = default;
  // An item id, -1 when the input was absorbed, 0 when it was not for this one.
  virtual int32_t OnInput(int32_t x, int32_t y, int32_t button) = 0;
  virtual void SetVisible(bool show);
  virtual void MoveTo(int32_t x, int32_t y);
  virtual void MoveBy(int32_t dx, int32_t dy);

  int32_t GetWidgetKind() const { return m_widgetKind; }
  // Children follow SetVisible, MoveTo and MoveBy; they are not owned.
  void AddChildWidget(CMenuWidget* child) { m_children.push_back(child); }
  void RemoveChildWidget(CMenuWidget* child);

 protected:
  int32_t m_widgetKind = MW_NONE;
  std::vector<CMenuWidget*> m_children;
};

struct MenuItem {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // relative to the menu's left, top; inclusive
  int32_t id = 0;
  int32_t iconSet = 0;
  int32_t sound = -1;
  uint32_t actionArg = 0;
  int32_t action = 0;
  int32_t textX = 0, textY = 0;
  uint32_t sprite = 0;
  int32_t state = MI_NORMAL;
  char text[65] = {};
  uint8_t kind = 0;
  const uint16_t* image = nullptr;  // drawn into a Bitmap item's rectangle
  int32_t backColour = -1;
};

class CMenu : public CEngineObject, public CMenuWidget {
 public:
  CMenu();
  ~CMenu() override;
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  virtual bool Create(const MenuTemplate* t, int32_t kind, int32_t depth, CMenuListener* listener, uintptr_t owner);
  virtual void NotifyClosed();
  virtual void Draw();

  int32_t OnInput(int32_t x, int32_t y, int32_t button) override;
  void SetVisible(bool show) override;
  void MoveTo(int32_t x, int32_t y) override;
  void MoveBy(int32_t dx, int32_t dy) override;
  bool IsVisible() const { return (m_style & MS_HIDDEN) == 0; }

  void SetMenuNumber(int32_t n);
  int32_t GetMenuNumber() const { return m_number; }
  uint32_t GetTemplateId() const { return m_templateId; }
  int32_t GetKind() const { return m_kind; }
  int32_t GetDepth() const { return m_depth; }
  uint32_t GetStyle() const { return m_style; }
  uint32_t GetFrameSprite() const { return m_frameSprite; }
  int32_t GetLeft() const { return m_left; }
  int32_t GetTop() const { return m_top; }
  int32_t GetRight() const { return m_right; }
  int32_t GetBottom() const { return m_bottom; }
  int32_t GetSelectedIndex() const { return m_selected; }
  int32_t GetStickyIndex() const { return m_sticky; }

  // Item operations by index; an index outside the items does nothing (and
  // the getters give null, 0 or -1).
  int32_t GetItemCount() const { return static_cast<int32_t>(m_items.size()); }
  MenuItem* GetItem(int32_t i);
  void SetItemText(int32_t i, const char* text);
  int32_t GetItemState(int32_t i) const;
  void SetItemState(int32_t i, int32_t state);
  void ShowItem(int32_t i, bool show);
  void SetItemIcon(int32_t i, int32_t iconSet);
  void SetItemShape(int32_t i, int32_t objectDef);
  void SetItemBackColour(int32_t i, int32_t colour);
  void SetItemImage(int32_t i, const uint16_t* image);
  void GetOrigin(int32_t* x, int32_t* y) const;
  void GetItemPos(int32_t i, int32_t* x, int32_t* y) const;
  void GetItemEnd(int32_t i, int32_t* x, int32_t* y) const;
  void SetItemRect(int32_t i, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void SetDownItem(int32_t i);
  void SelectOnly(int32_t i);
  void ShowOtherItemSprites(bool show);
  // The listener with (this, template id, event, item, owner).
  void Notify(int32_t event, MenuItem* item);

 protected:
  bool Valid(int32_t i) const { return i >= 0 && i < static_cast<int32_t>(m_items.size()); }
  bool InRect(int32_t x, int32_t y) const { return x >= m_left && x <= m_right && y >= m_top && y <= m_bottom; }
  void Report(int32_t id, int32_t event, MenuItem* item);
  void ShowStateFrame(MenuItem& item);
  // Plays the sound and runs the action; the id, taken before the menu may
  // have been closed. Nothing of the menu may be touched afterwards.
  int32_t Activate(MenuItem& item);

  int32_t m_number = 0;
  uint32_t m_templateId = 0;
  int32_t m_kind = MENU_MODAL;
  int32_t m_left = 0, m_top = 0, m_right = 0, m_bottom = 0;
  int32_t m_font = 0;
  uint32_t m_fillColour = 0, m_normalColour = 0, m_focusColour = 0, m_downColour = 0, m_disableColour = 0;
  uint32_t m_style = 0;
  uint32_t m_frameSprite = 0;
  int32_t m_depth = 0;
  int32_t m_pressedId = 0;
  int32_t m_selected = -1;
  int32_t m_sticky = -1;
  int32_t m_pressedButton = 0;
  std::vector<MenuItem> m_items;
  CMenuListener* m_listener = nullptr;
  uintptr_t m_owner = 0;
};
