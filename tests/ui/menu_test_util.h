// Shared pieces of the control.ini menu tests: a listener that records what
// it hears and a builder of small MENU templates.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "tests/support/ui_harness.h"
#include "ui/menu.h"

struct HeardEvent {
  CMenuWidget* widget;
  int32_t id;
  int32_t event;
  MenuItem* item;
  uintptr_t owner;
};

class RecordingListener : public CMenuListener {
 public:
  int32_t OnMenuEvent(CMenuWidget* widget, int32_t id, int32_t event, MenuItem* item, uintptr_t owner) override {
    heard.push_back({widget, id, event, item, owner});
    if (onEvent) onEvent(heard.back());
    return 0;
  }
  std::vector<int32_t> Events() const {
    std::vector<int32_t> e;
    for (const HeardEvent& h : heard) e.push_back(h.event);
    return e;
  }
  std::vector<HeardEvent> heard;
  std::function<void(const HeardEvent&)> onEvent;
};

// An item of id at (x1, y1)-(x2, y2) relative to the menu.
inline settingmake::Control item_control(int id, int x1, int y1, int x2, int y2, const std::string& text = "",
                                         int icon = 0) {
  settingmake::Control c;
  c.id = std::to_string(id);
  c.x1 = x1;
  c.y1 = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.text = text;
  c.icon = icon;
  return c;
}

inline settingmake::Menu menu_template(int id, std::array<int, 4> range, const std::string& style,
                                       std::vector<settingmake::Control> controls) {
  settingmake::Menu m;
  m.id = std::to_string(id);
  m.range = range;
  m.style = style;
  m.normal = {{255, 255, 255}};
  m.focus = {{0, 255, 255}};
  m.down = {{255, 0, 0}};
  m.disable = {{128, 128, 128}};
  m.controls = std::move(controls);
  return m;
}
