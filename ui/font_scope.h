// One font for a group of texts, and the font before it back afterwards, on
// every way out.
#pragma once
#include <cstdint>

#include "game/accessors.h"
#include "game/font_manager.h"

class FontScope {
 public:
  explicit FontScope(int32_t font) : m_fonts(GetFontManager()) {
    if (m_fonts) {
      m_fonts->PushFont();
      m_fonts->SelectFont(font);
    }
  }
  ~FontScope() {
    if (m_fonts) m_fonts->PopFont();
  }
  FontScope(const FontScope&) = delete;
  FontScope& operator=(const FontScope&) = delete;

 private:
  CFontManager* m_fonts;
};
