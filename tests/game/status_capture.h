// The one-line status texts the model shows, caught in place of the
// interface's status box while the capture lives.
#pragma once
#include <string>
#include <vector>

#include "game/game_services.h"

class StatusCapture : public CGameServices {
 public:
  StatusCapture() { game_set_services(this); }
  ~StatusCapture() override {
    if (game_services() == this) game_set_services(nullptr);
  }
  StatusCapture(const StatusCapture&) = delete;
  StatusCapture& operator=(const StatusCapture&) = delete;

  // The box shows nothing for an empty text.
  void ShowStatusMessage(const char* text, int32_t, uint16_t, uint16_t) override {
    if (text && text[0]) m_texts.emplace_back(text);
  }
  // The last text shown since the last Clear, null when none was.
  const char* Last() const { return m_texts.empty() ? nullptr : m_texts.back().c_str(); }
  void Clear() { m_texts.clear(); }

 private:
  std::vector<std::string> m_texts;
};
