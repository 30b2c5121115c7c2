/*
 * Draws the flat pieces over the battle scene and prepares the texts they show. The text colour is
 * battle state: SetTextColor stores a 16-bit value that stays in force for later DrawText and
 * DrawTextF calls, so a drawer sets it before its own text. An element owns its picture and takes
 * its rectangle from the picture's size. The message box adds a text that its Update counts down,
 * while a status panel keeps only an object index and looks the unit up at every Draw.
 */
#include "battle/hud/battle_hud.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "battle/core/battle.h"
#include "battle/units/battle_unit.h"
#include "engine/draw_api/draw.h"
#include "engine/font/font.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "gfx3d/display_device.h"

namespace {
constexpr int32_t kPictureLayer = 1;
constexpr int32_t kTextLayer = 2;
constexpr int32_t kScreenshotWidth = 640;
constexpr int32_t kScreenshotHeight = 480;
}  // namespace

// The masks drop the low bits, so the three fields cannot overlap: (75, 255, 255) gives 0x4800 |
// 0x07E0 | 0x001F = 0x4FFF.
uint16_t battle_text_colour(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

size_t battle_text_cut(const char* text, size_t limit) {
  size_t n = 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (p[n]) {
    // A byte with the high bit set takes the next one with it, unless that is the terminator. With
    // limit 255, 254 single bytes and then a two-byte character stop at 254.
    const size_t width = (p[n] & 0x80) && p[n + 1] ? 2 : 1;
    if (n + width > limit) break;
    n += width;
  }
  return n;
}

// ---- text -------------------------------------------------------------------

void CBattle::SetTextColor(int32_t r, int32_t g, int32_t b) { m_textColor = battle_text_colour(r, g, b); }

void CBattle::DrawText(int32_t x, int32_t y, int32_t shadow, const char* text) {
  if (!text) return;
  // The first pass lays a black copy one pixel down and right under the
  // coloured one, so the text reads on any backdrop.
  const auto shadowColour = static_cast<uint16_t>(shadow);
  font_draw_text(text, x + 1, y + 1, kTextLayer, 0, shadowColour);
  font_draw_text(text, x, y, kTextLayer, m_textColor, shadowColour);
}

void CBattle::DrawTextF(int32_t x, int32_t y, int32_t shadow, const char* format, ...) {
  if (!format) return;
  va_list ap;
  va_start(ap, format);
  // Longer text is cut to the buffer and still terminated. The buffer belongs to the battle, so
  // the next call overwrites it.
  std::vsnprintf(m_textBuffer, sizeof m_textBuffer, format, ap);
  va_end(ap);
  DrawText(x, y, shadow, m_textBuffer);
}

// ---- the screenshot -------------------------------------------------------------

void CBattle::TakeScreenshot() {
  if (!m_display) return;
  void* pixels = nullptr;
  int32_t pitch = 0;
  if (!m_display->LockBackBuffer(&pixels, &pitch)) return;
  // The back buffer's rows may lie further apart than a row of the picture;
  // the file wants them packed, so they are copied one by one.
  constexpr size_t kRowBytes = kScreenshotWidth * 2;
  std::vector<uint16_t> picture;
  // A null pointer or too short a pitch leaves the picture empty; the code still goes on to the
  // unlock, and no file is written.
  if (pixels && pitch >= static_cast<int32_t>(kRowBytes)) {
    picture.resize(static_cast<size_t>(kScreenshotWidth) * kScreenshotHeight);
    const auto* rows = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < kScreenshotHeight; ++y)
      std::memcpy(picture.data() + static_cast<size_t>(y) * kScreenshotWidth,
                  rows + static_cast<size_t>(y) * static_cast<size_t>(pitch), kRowBytes);
  }
  m_display->UnlockBackBuffer();
  if (!picture.empty()) screen_save_tga(kScreenshotWidth, kScreenshotHeight, picture.data());
}

// ---- pictures and elements ----------------------------------------------------

CShpPicture::CShpPicture(CBattle* battle, const char* shapeName) : m_battle(battle) {
  if (!shapeName) return;
  m_shape = shape_load(shapeName);
  if (!m_shape) return;
  m_width = shape_width(m_shape);
  m_height = shape_height(m_shape);
}

void CShpPicture::Draw(int32_t x, int32_t y) { draw_shape(x, y, m_shape, kPictureLayer); }

CSpriteElement::CSpriteElement(CBattle* battle, int32_t x, int32_t y, const char* pictureName)
    : m_left(x), m_top(y), m_right(x), m_bottom(y), m_battle(battle) {
  // Without a picture the rectangle stays empty, so Contains is false for every point.
  if (!pictureName) return;
  m_picture = new CShpPicture(battle, pictureName);
  m_right = x + m_picture->m_width;
  m_bottom = y + m_picture->m_height;
}

CSpriteElement::~CSpriteElement() { delete m_picture; }

void CSpriteElement::Update() {}

void CSpriteElement::Draw() {
  if (m_visible && m_picture) m_picture->Draw(m_left, m_top);
}

// Visibility plays no part here: the fight menu hit-tests its scroll buttons while they are
// hidden.
bool CSpriteElement::Contains(int32_t x, int32_t y) const {
  return x >= m_left && x < m_right && y >= m_top && y < m_bottom;
}

// ---- the message box ------------------------------------------------------------

CBattleMessageBox::CBattleMessageBox(CBattle* battle)
    : CSpriteElement(battle, 136, 200, "Fight\\MessageBox.shp") {}

// A new text replaces the old one and restarts the count. With updates at 0 or below, Update never
// hides the box and it stays until SetVisible(0).
void CBattleMessageBox::Show(const char* text, int32_t updates) {
  if (!text) return;
  m_visible = 1;
  m_countdown = updates;
  // Cut at a character boundary: half a Big5 character would draw nothing
  // anyway, and the byte after it must stay the terminator.
  const size_t n = battle_text_cut(text, sizeof m_text - 1);
  std::memcpy(m_text, text, n);
  m_text[n] = 0;
}

void CBattleMessageBox::Update() {
  if (m_countdown <= 0) return;
  if (--m_countdown == 0) m_visible = 0;
}

void CBattleMessageBox::Draw() {
  CSpriteElement::Draw();
  if (!m_visible || !m_battle) return;
  m_battle->SetTextColor(255, 255, 255);
  m_battle->DrawText(144, 206, 1, m_text);
}

// ---- the status panels ------------------------------------------------------------

CStatusPanel::CStatusPanel(CBattle* battle, int32_t x, int32_t y) : m_battle(battle), m_x(x), m_y(y) {}

void CStatusPanel::Draw() {
  if (!m_shown || m_unit == -1 || !m_battle) return;
  // The cast also turns away an index whose object is not a unit.
  auto* unit = dynamic_cast<CBattleUnit*>(m_battle->GetObject(m_unit));
  if (!unit) return;
  const int32_t x = m_x, y = m_y;

  if (m_battle->m_apBorder) m_battle->m_apBorder->Draw(x + 4, y + 56);
  screen_push_clip();
  screen_set_clip(x + 4, y + 56, 95, 4);
  // The bar slides in from the left as the gauge fills: empty puts it 94
  // pixels left of the border, full exactly on it.
  const int64_t max = unit->m_actionPointMax;
  // The product is taken in 64 bits, and a maximum of 0 counts as empty. At 50 of 200 points
  // filled is 23, so the bar is drawn at x - 67; the clip hides what sticks out on the left.
  const int64_t filled = max != 0 ? 94 * static_cast<int64_t>(unit->m_actionPoints) / max : 0;
  if (m_battle->m_apBar) m_battle->m_apBar->Draw(x - 90 + static_cast<int32_t>(filled), y + 56);
  screen_pop_clip();

  if (unit == m_battle->m_activeUnit) m_battle->SetTextColor(75, 255, 255);
  else m_battle->SetTextColor(255, 255, 255);
  m_battle->DrawText(x + 4, y + 4, 1, unit->GetName());
  m_battle->DrawTextF(x + 4, y + 22, 1, "HP");
  m_battle->DrawTextF(x + 4, y + 38, 1, "MP %d/%d", unit->GetMP(), unit->GetMaxMP());
  const int32_t hp = unit->GetHP(), maxHp = unit->GetMaxHP();
  // Only the numbers turn red, as the labels are already drawn. With a maximum of 99 the limit is
  // 19, so 18 is red and 19 is not.
  if (hp < static_cast<int64_t>(maxHp) * 20 / 100) m_battle->SetTextColor(255, 0, 0);
  m_battle->DrawTextF(x + 28, y + 22, 1, "%d/%d", hp, maxHp);
}
