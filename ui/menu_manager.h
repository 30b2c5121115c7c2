// The one owner of the control.ini interface: the templates read from
// "setting\control.ini", the open menus in 256 numbered slots, life bars and
// scroll bars in 32 slots each, and the focus stack that orders them for
// input. The game window makes one at start-up, loads it and deletes it at
// exit. Menus are named by their number (1 to 256) everywhere else.
//
// A menu or bar closed while the manager is walking (inside an item's
// action, a listener's callback or a draw) leaves its slot and the focus
// stack at once and is deleted when the outermost walk returns.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "ui/menu_template.h"

class CMenu;
class CMenuWidget;
class CMenuListener;
class CLifeBar;
class CMenuScrollBar;

class CMenuManager : public CEngineObject {
 public:
  CMenuManager();
  ~CMenuManager() override;
  CMenuManager(const CMenuManager&) = delete;
  CMenuManager& operator=(const CMenuManager&) = delete;

  // Replaces the MENU and ICON templates with those of the file and adds its
  // LIFEBAR and SCROLLBAR records. False, with the error recorded, when the
  // file cannot be read (code -3) or memory runs out (code -1).
  bool Load(const char* path);
  const MenuTemplate* FindMenuTemplate(int32_t id) const;
  const IconSet* FindIconSet(int32_t id) const;
  const LifeBarTemplate* FindLifeBarTemplate(int32_t id) const;
  const ScrollBarTemplate* FindScrollBarTemplate(int32_t id) const;
  size_t GetMenuTemplateCount() const { return m_menus.size(); }
  // The ids of the MENU templates held, in increasing order.
  std::vector<int32_t> GetMenuTemplateIds() const;

  // Offers the polled input to the open menus from the top of the focus
  // stack: the id of the item that took it, -1 when a modal menu or a widget
  // absorbed it or a menu was told of Esc, -2 for Esc under a modal menu, 0
  // when nobody took it.
  // Any non-zero result means the menus took the input.
  int32_t DispatchInput(int32_t x, int32_t y, const InputState* input);
  void DrawMenus();

  // Opens a menu object the caller made (the manager owns it from here, and
  // deletes it when the opening fails): its number, or 0.
  int32_t OpenMenu(CMenu* menu, int32_t templateId, int32_t kind, CMenuListener* listener, uintptr_t owner,
                   int32_t depthOffset);
  int32_t CreateMenu(int32_t templateId, int32_t kind, CMenuListener* listener, uintptr_t owner,
                     int32_t depthOffset);
  void CloseMenu(int32_t number);
  CMenu* GetMenu(int32_t number) const;
  // True when the topmost modal menu has that number, or no modal menu is open.
  bool IsTopModalMenu(int32_t number) const;
  void CloseTopModalGroup();
  int32_t GetModalCount() const { return m_modalCount; }
  const std::vector<CMenuWidget*>& GetFocusStack() const { return m_focus; }

  int32_t OpenLifeBar(int32_t templateId, CMenuListener* listener, uintptr_t owner);
  void CloseLifeBar(int32_t number);
  CLifeBar* GetLifeBar(int32_t number) const;
  int32_t OpenScrollBar(int32_t templateId, CMenuListener* listener, uintptr_t owner);
  void CloseScrollBar(int32_t number);
  CMenuScrollBar* GetScrollBar(int32_t number) const;

  static constexpr int32_t kMenuSlots = 256;
  static constexpr int32_t kBarSlots = 32;

 private:
  class Walk;
  void Retire(CMenuWidget* widget);
  void EndWalk();
  void Unstack(CMenuWidget* widget);
  bool OnStack(const CMenuWidget* widget) const;

  int32_t m_modalCount = 0;
  int32_t m_nextSlot = 0;
  CMenu* m_slots[kMenuSlots] = {};
  std::vector<CMenuWidget*> m_focus;
  int32_t m_nextLifeBar = 0;
  CLifeBar* m_lifeBarSlots[kBarSlots] = {};
  int32_t m_nextScrollBar = 0;
  CMenuScrollBar* m_scrollBarSlots[kBarSlots] = {};
  int32_t m_walkDepth = 0;
  std::vector<CMenuWidget*> m_retired;

  void ReadMenu(int32_t section);
  void ReadIcon(int32_t section);
  void ReadLifeBar(int32_t section);
  void ReadScrollBar(int32_t section);

  std::map<int32_t, std::unique_ptr<MenuTemplate>> m_menus;
  std::map<int32_t, std::unique_ptr<IconSet>> m_icons;
  std::map<int32_t, std::unique_ptr<LifeBarTemplate>> m_lifeBars;
  std::map<int32_t, std::unique_ptr<ScrollBarTemplate>> m_scrollBars;
};

// The one menu manager, which the game window makes at start-up: null before
// and after.
extern CMenuManager* g_menuManager;
CMenuManager* GetMenuManager();

// The template with that layout id in the game's menu manager, or null.
const MenuTemplate* ui_find_menu_template(int32_t id);
// The ICON set with that id in the game's menu manager, or null.
const IconSet* ui_find_icon_set(int32_t id);
