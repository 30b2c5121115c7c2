#include "battle/hud/battle_hud.h"

#include "battle/core/battle.h"

uint16_t battle_text_colour(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

void CBattle::SetTextColor(int32_t r, int32_t g, int32_t b) { m_textColor = battle_text_colour(r, g, b); }
void CBattle::DrawText(int32_t, int32_t, int32_t, const char*) {}
void CBattle::DrawTextF(int32_t, int32_t, int32_t, const char*, ...) {}
void CBattle::TakeScreenshot() {}

CShpPicture::CShpPicture(CBattle* battle, const char*) : m_battle(battle) {}
void CShpPicture::Draw(int32_t, int32_t) {}

CSpriteElement::CSpriteElement(CBattle* battle, int32_t x, int32_t y, const char*)
    : m_left(x), m_top(y), m_right(x), m_bottom(y), m_battle(battle) {}
CSpriteElement::~CSpriteElement() { delete m_picture; }
void CSpriteElement::Update() {}
void CSpriteElement::Draw() {}

CBattleMessageBox::CBattleMessageBox(CBattle* battle) : CSpriteElement(battle, 136, 200, nullptr) {}
void CBattleMessageBox::Show(const char*, int32_t) {}
void CBattleMessageBox::Update() {}
void CBattleMessageBox::Draw() {}

CStatusPanel::CStatusPanel(CBattle* battle, int32_t x, int32_t y) : m_battle(battle), m_x(x), m_y(y) {}
void CStatusPanel::Draw() {}
