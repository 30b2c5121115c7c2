// The running stage's view: scrolling, the depth scale and walking speed,
// the pointer over the map and drawing the background and the cheat overlay.
#include <cmath>
#include <cstdio>

#include "engine/depth/zbuffer.h"
#include "engine/draw_api/draw.h"
#include "engine/input/input.h"
#include "engine/picture/background.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "game/cursor.h"
#include "game/game_settings.h"
#include "game/stage.h"

namespace {
// Not owned: SetCurrentMap only stores the pointer and nothing here deletes it, so it has to be
// changed or set to null by the time its stage is destroyed.
CStage* g_currentMap = nullptr;
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kBackgroundLayer = 0;
constexpr int32_t kOverlayLayer = 3000;  // above every sprite
constexpr int32_t kKeyRightShift = 54;
}  // namespace

void CStage::SetViewRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  m_viewRect[0] = x;
  m_viewRect[1] = y;
  m_viewRect[2] = width;
  m_viewRect[3] = height;
}

// Takes y counted upward from the bottom of the map, while the background and the depth map count
// rows downward. With a map height of 1000, y 999 becomes row 0 and y 0 becomes row 999.
void CStage::ScrollTo(int32_t x, int32_t y) {
  // An unchanged position returns early, so the offsets below are not worked out again. They
  // depend on the view rectangle too, which is why SetViewRect belongs before the ScrollTo that
  // should use it.
  if (x == m_lastScrollX && y == m_lastScrollY) return;
  m_lastScrollX = x;
  m_lastScrollY = y;
  const int32_t row = m_mapHeight - y - 1;
  if (m_background) {
    m_background->Scroll(x, row);
    // The position is read back rather than taken from the arguments, so the depth map, the
    // pointer and the overlay follow the place the background reports.
    m_scrollX = m_background->ViewX();
    m_scrollY = m_background->ViewY();
  }
  const int32_t dw = kScreenWidth - m_viewRect[2], dh = kScreenHeight - m_viewRect[3];
  // The offset pushes the picture inward when the scroll runs past the map's edge, by at most the
  // screen space the view leaves free. For a view 600 wide dw is 40: x -10 gives 10, x -100 gives
  // 40, and x 0 or more gives 0.
  m_viewOffsetX = dw != 0 && x < 0 ? (dw + x >= 0 ? -x : dw) : 0;
  m_viewOffsetY = dh != 0 && row < 0 ? (dh + row >= 0 ? -row : dh) : 0;
  if (m_depthMap) {
    // The last two arguments are the same shift that GetViewX and GetViewY add to the scroll
    // position. Change them together, or the depths no longer line up with the picture.
    m_depthMap->Scroll(m_scrollX, m_scrollY, dw - m_viewRect[0] - m_viewOffsetX, dh - m_viewRect[1] - m_viewOffsetY);
    // The display list keeps what it read of the depths that stay on the
    // screen. Otherwise a scroll can rewrite depths under row pointers that
    // stay where they were: the ring's rows come round again.
    int32_t dx = 0, dy = 0;
    if (m_depthMap->Moved(&dx, &dy)) draw_depth_scrolled(dx, dy);
    else draw_depth_changed();
  }
}

// Gives the map column that falls on screen column 0, so a map column m is drawn at m -
// GetViewX(). With scroll 100, view x 20, width 600 and no offset it is 100 - 20 + 40 = 120.
int32_t CStage::GetViewX() const { return m_scrollX - m_viewOffsetX - m_viewRect[0] + (kScreenWidth - m_viewRect[2]); }

int32_t CStage::GetViewY() const { return m_scrollY - m_viewOffsetY - m_viewRect[1] + (kScreenHeight - m_viewRect[3]); }

// Leaves the new clip in force on return, so the caller has to balance the push.
void CStage::PushViewClip() const {
  screen_push_clip();
  screen_set_clip(m_viewRect[0], m_viewRect[1], m_viewRect[2], m_viewRect[3]);
}

// Takes 16.16 fixed-point map coordinates with y upward, and turns y over before comparing. The
// 200-pixel margin lies on the left and top only: with a view column of 120, columns -80 to 760
// pass.
bool CStage::IsNearView(int32_t x, int32_t y) const {
  const int64_t vx = GetViewX(), vy = GetViewY();
  const int64_t sx = x >> 16, sy = static_cast<int64_t>(m_mapHeight) - (y >> 16) - 1;
  return sx >= vx - 200 && sx <= vx + kScreenWidth && sy >= vy - 200 && sy <= vy + kScreenHeight;
}

int32_t CStage::GetScaleAt(int32_t y) const {
  // In 64 bits: a tall map and a steep scale overflow 32.
  const int64_t span = static_cast<int64_t>(m_topScale) - m_bottomScale;
  // Linear from m_bottomScale at y 0 to m_topScale at y m_mapHeight. Bottom 100, top 50 and height
  // 400 give 100 - 50 * 200 / 400 = 75 at y 200. A map without height has the bottom scale
  // everywhere.
  const int64_t scale = m_mapHeight != 0 ? m_bottomScale + span * y / m_mapHeight : m_bottomScale;
  if (scale < 0) return 0;
  return scale > INT32_MAX ? INT32_MAX : static_cast<int32_t>(scale);
}

// The whole part of facing counts 256 steps to a full turn, and the factor is the length of the
// direction vector stretched by the two speeds. With speeds 1.0 and 0.5, step 0 gives 1.0, step 64
// gives 0.5 and step 32 about 0.79.
float CStage::GetSpeedFactor(int32_t facing) const {
  if (m_speedX == m_speedY) return m_speedX;
  const double a = (facing >> 16) * 0.02454369260546875;
  const double cx = std::cos(a) * m_speedX, sy = std::sin(a) * m_speedY;
  return static_cast<float>(std::sqrt(cx * cx + sy * sy));
}

CEventList* CStage::GetEventList(int32_t id) const { return m_events ? m_events->Find(id) : nullptr; }

void CStage::PointerEvent(int32_t px, int32_t py, bool clicked) {
  m_cursorKind = 0;
  if (!m_rows) return;
  // Shifting keeps points left of or above the map negative, so the test below rejects them; a
  // division would round -1 to cell 0.
  const int64_t column = (static_cast<int64_t>(px) + GetViewX()) >> m_cellShift;
  const int64_t row = (static_cast<int64_t>(py) + GetViewY()) >> m_cellShift;
  if (column < 0 || row < 0 || column >= m_gridWidth || row >= m_gridHeight) return;
  const StageCell& cell = m_rows[row][column];
  // Stays in force on a click or where the cell has no event list; otherwise the list's type
  // replaces it when the pointer only hovers.
  if (cell.level & CELL_IMPASSABLE) m_cursorKind = 4;
  const int32_t region = cell.region;
  if (region == 0) return;
  CEventList* list = GetEventList(region);
  if (!list) return;
  if (clicked) {
    // By index, the list looked up again after each run: a script may change
    // the events or unload the stage.
    for (size_t i = 0;; ++i) {
      list = GetEventList(region);
      if (!list || i >= list->Count()) return;
      // A copy, since the script run below may free the list that holds the record.
      const EventRecord r = list->Record(i);
      if (r.kind != 3) continue;
      m_regionClicked = 1;
      char name[32];
      std::snprintf(name, sizeof name, "DefaultEvent%03d", r.number);
      if (!RunScript(0, name, r.args, 5)) return;
    }
    return;
  }
  // The kind names one of the pointer's shapes; a value from the file outside
  // them shows the plain pointer.
  const int32_t type = list->GetType();
  m_cursorKind = type >= 0 && type < kCursorKinds ? type : 0;
  for (size_t i = 0; i < list->Count(); ++i) {
    const EventRecord& r = list->Record(i);
    if (r.kind != 2) continue;
    char name[32];
    std::snprintf(name, sizeof name, "DefaultEvent%03d", r.number);
    scr_call_by_name(0, name, r.args, 5);
  }
}

void CStage::Draw() {
  if (m_viewRect[2] == 0) return;
  // The screen position of the background's first pixel, equal to m_scrollX - GetViewX(). Pointer
  // hits and drawing agree only while both use this formula.
  const int32_t ox = m_viewRect[0] - (kScreenWidth - m_viewRect[2]) + m_viewOffsetX;
  const int32_t oy = m_viewRect[1] - (kScreenHeight - m_viewRect[3]) + m_viewOffsetY;
  const CBackground* bg = m_background.get();
  if (!m_backgroundHidden && bg && bg->Pixels()) {
    // Up to four pieces: the background may keep its picture wrapped.
    const int32_t fw = bg->FirstWidth(), sw = bg->SecondWidth(), fh = bg->FirstHeight(), sh = bg->SecondHeight();
    const int32_t len = bg->BufferRowLength();
    if (fw > 0 && fh > 0)
      draw_image_part(ox, oy, fw, fh, bg->SourceX(), bg->SourceY(), len, bg->Pixels(), kBackgroundLayer);
    // The second pieces carry on from column or row 0 of the buffer. With FirstWidth 500 and
    // SecondWidth 140, the last 140 screen columns start at ox + 500 and are read from column 0.
    if (sw > 0 && fh > 0) draw_image_part(ox + fw, oy, sw, fh, 0, bg->SourceY(), len, bg->Pixels(), kBackgroundLayer);
    if (fw > 0 && sh > 0) draw_image_part(ox, oy + fh, fw, sh, bg->SourceX(), 0, len, bg->Pixels(), kBackgroundLayer);
    if (sw > 0 && sh > 0) draw_image_part(ox + fw, oy + fh, sw, sh, 0, 0, len, bg->Pixels(), kBackgroundLayer);
  }
  const CGameSettings* settings = GetGameSettings();
  if (!m_rows || !settings || !(settings->GetFlags() & GW_CHEAT) || !kbd_is_held(kKeyRightShift)) return;
  const int32_t size = 1 << m_cellShift;
  // Starts at the cell under the scroll corner, which may be partly cut off: scroll 100 with
  // 16-pixel cells gives column 6, drawn 4 pixels left of ox.
  const int32_t firstColumn = m_scrollX >> m_cellShift, firstRow = m_scrollY >> m_cellShift;
  for (int32_t r = firstRow; r < m_gridHeight && (r << m_cellShift) - m_scrollY < kScreenHeight; ++r) {
    if (r < 0) continue;
    for (int32_t c = firstColumn; c < m_gridWidth && (c << m_cellShift) - m_scrollX < kScreenWidth; ++c) {
      if (c < 0) continue;
      const StageCell& cell = m_rows[r][c];
      // The first match wins: occupied, then region, then open ground, and other cells stay
      // unpainted. Colours are 5-6-5 bits, and the region number is spread over red and green to
      // tell neighbours apart: region 1 gives 0x1760.
      uint16_t colour;
      if (cell.flags & CELL_OCCUPIED)
        colour = 0xF800;
      else if (cell.region)
        colour = static_cast<uint16_t>(((-8 - cell.region * 128) & 0x7E0) | ((cell.region << 12) & 0xF800));
      else if (!(cell.flags & CELL_STRICT_CLOSED) && cell.level != 128)
        colour = 0x001F;
      else
        continue;
      draw_blend_rect(ox + (c << m_cellShift) - m_scrollX, oy + (r << m_cellShift) - m_scrollY, size, size, colour,
                      kOverlayLayer);
    }
  }
}

CStage* GetCurrentMap() { return g_currentMap; }
void SetCurrentMap(CStage* stage) { g_currentMap = stage; }
