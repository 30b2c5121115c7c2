// The one owner of the control.ini interface: the templates read from
// "setting\control.ini" and the open control.ini menus. The game window
// makes one at start-up, loads it and deletes it at exit.
//
// The menus themselves (opening, the focus stack, DispatchInput's walk and
// DrawMenus) are not built yet: until they are, no menu can be open, so
// DispatchInput takes nothing (0) and DrawMenus draws nothing.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/error.h"
#include "engine/input/input.h"
#include "ui/menu_template.h"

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
  // absorbed it, -2 for Esc under a modal menu, 0 when nobody took it.
  int32_t DispatchInput(int32_t x, int32_t y, const InputState* input);
  void DrawMenus();

 private:
  void ReadMenu(int32_t section);
  void ReadIcon(int32_t section);
  void ReadLifeBar(int32_t section);
  void ReadScrollBar(int32_t section);

  std::map<int32_t, std::unique_ptr<MenuTemplate>> m_menus;
  std::map<int32_t, std::unique_ptr<IconSet>> m_icons;
  std::map<int32_t, std::unique_ptr<LifeBarTemplate>> m_lifeBars;
  std::map<int32_t, std::unique_ptr<ScrollBarTemplate>> m_scrollBars;
};

// The template with that layout id in the game's menu manager, or null.
const MenuTemplate* ui_find_menu_template(int32_t id);
// The ICON set with that id in the game's menu manager, or null.
const IconSet* ui_find_icon_set(int32_t id);
