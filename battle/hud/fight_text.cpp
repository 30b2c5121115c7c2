#include "battle/hud/fight_text.h"

CFightText::CFightText(CBattle* battle, const char*) : m_battle(battle) {}
CFightText::CFightText(CBattle* battle, const char*, int32_t, int32_t, uint32_t) : m_battle(battle) {}
CFightText::CFightText(CBattle* battle, const char*, const char*, int32_t, int32_t, uint32_t)
    : m_battle(battle) {}
CFightText::CFightText(CBattle* battle, int32_t, int32_t) : m_battle(battle) {}
CFightText::CFightText(CBattle* battle, const char*, uint8_t r, uint8_t g, uint8_t b)
    : m_battle(battle), m_red(r), m_green(g), m_blue(b) {}
CFightText::~CFightText() { delete[] m_text; }
void CFightText::AddFrame(int32_t, const char*, int32_t, int32_t, uint32_t) {}
void CFightText::AddFrameWithAlpha(int32_t, const char*, const char*, int32_t, int32_t, uint32_t) {}
void CFightText::SetPosition(float x, float y, float z) {
  m_x = x;
  m_y = y;
  m_z = z;
}
void CFightText::SetFrameSize(int32_t, int32_t, int32_t) {}
void CFightText::SetAlpha(float a) { m_alpha = a > 1.0f ? 1.0f : a; }
void CFightText::Update() {}
void CFightText::Draw() {}
void CFightText::DrawStrip() {}
bool CFightText::IsRegistered() const { return false; }
void CFightText::Register() {}
