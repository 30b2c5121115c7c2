#include "ui/list_screen.h"

#include "engine/draw_api/draw.h"
#include "engine/screen/screen.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/player_data.h"

namespace {
constexpr int32_t kOldPageLayer = kWindowLayer + 1;  // over the page's widgets and texts
constexpr int32_t kFullLevel = 32;
}  // namespace

CListScreen::CListScreen() {
  CPlayerData* party = GetParty();
  m_current = party && party->IsInParty(0) ? 0 : 5;
  m_requested = m_current;
}

CListScreen::~CListScreen() { EndTurn(); }

void CListScreen::EndTurn() {
  m_turning = 0;
  if (m_oldPage) shape_free_built(m_oldPage);
  m_oldPage = nullptr;
  // Captures are asked for in Draw and taken by the present that follows;
  // a turn ends in an update or a close, never between the two, so a pending
  // picture left now is a stale one that must not outlive its buffer.
  if (m_capture) screen_set_pending_image(nullptr, 0);
  m_capture.reset();
}

void CListScreen::Draw() {
  if (m_turning) {
    draw_set_shade_level(-1);
    draw_shape_alpha(m_imageX, m_imageY, m_oldPage, kOldPageLayer, m_level);
  }
  if (m_requested != m_current && !m_capture) {
    const int32_t w = GetScreenWidth(), h = GetScreenHeight();
    m_capture = std::make_unique<uint16_t[]>(static_cast<size_t>(w) * h);
    screen_set_pending_image(m_capture.get(), 2 * w);
    m_turning = 1;
    m_imageX = m_imageY = 0;
    m_level = kFullLevel;
    m_oldPage = shape_from_bitmap(m_capture.get(), w - 3, h, 0, 0, 2 * w);
  }
  CSlideDialog::Draw();
}

void CListScreen::Update() {
  CSlideDialog::Update();
  if (m_turning) {
    m_imageX += m_stepX * m_direction;
    m_imageY += m_stepY * m_direction;
    if (--m_level < 1) EndTurn();
  }
  if (m_requested != m_current && m_turning) m_current = m_requested;
}
