#include "game/treasure_box.h"

#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/game_window.h"
#include "game/map_object_kinds.h"
#include "game/player_data.h"
#include "game/save_file.h"
#include "game/stage.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "ui/message_box.h"

namespace {
constexpr int32_t kStatusUpdates = 120;
constexpr uint16_t kStatusColour = 0xFFFF;
constexpr uint16_t kStatusShadow = 0x2104;

bool flag_set(int32_t n) {
  const CWorld* world = GetWorld();
  return world && world->GetFlag(n);
}

void show_opened() { ShowStatusMessage(GetString(kTextAlreadyOpened), kStatusUpdates, kStatusColour, kStatusShadow); }

ShapeRecord* shadow_shape() {
  static ShapeRecord* shadow = nullptr;
  if (!shadow) shadow = shape_load_global("\\char\\Shadow");
  return shadow;
}
}  // namespace

void CTreasureBox::SetInitData(const uint8_t* data) {
  if (!data) return;
  m_treasure = data[0] | (data[1] << 8);
  if (flag_set(m_treasure)) SetAction("Open");
}

bool CTreasureBox::Init() {
  const bool ok = CMapObject::Init();
  // A chest blocks the cells its width covers, whatever its row's scale.
  if (m_stage) {
    const int32_t cell = 1 << m_stage->m_cellShift;
    m_footprint = ((m_baseSizeX >> 15) + cell - 1) / cell;
    MarkFootprint();
  }
  m_hitTestable = 1;
  m_highlightColour = kTreasureHighlight;
  m_highlightStep = 0;
  m_mapFlags |= MAP_ACTIVATABLE;
  (void)ok;
  return true;
}

void CTreasureBox::Activate(CSprite*) {
  if (flag_set(m_treasure)) {
    show_opened();
    return;
  }
  CTreasureTable* table = GetTreasureTable();
  const TreasureRecord* r = table ? table->Find(m_treasure) : nullptr;
  if (r && r->Item == -1) {
    SetAction("Open");
    if (CWorld* world = GetWorld()) world->SetFlag(m_treasure, true);
    int32_t area = r->Number1;
    int32_t group = r->Number2;
    if (area == 0) {
      area = m_stage ? m_stage->m_type : 0;
      group = 0;
      if (area == 0) {
        show_opened();
        return;
      }
    }
    if (group == 0) {
      const CPlayerData* party = GetParty();
      const CAreaTable* areas = GetAreaTable();
      group = areas ? areas->PickGroup(area, party ? party->GetActiveLevelSum() : 0,
                                       party ? party->GetActiveLevelAverage() : 0)
                    : 0;
    }
    // An area without groups has nobody to spring the ambush.
    if (group != 0) encounter_host()->EnterFight(area, group);
    return;
  }
  CPlayerData* party = GetParty();
  if (party && party->OpenTreasure(m_treasure)) SetAction("Open");
}

bool CTreasureBox::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  if (!CMapObject::Save(file)) return false;
  s.Field(m_treasure);
  return s.ok();
}

bool CTreasureBox::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  s.Zeros(16);
  if (!s.ok() || !CMapObject::Load(file)) return false;
  s.Field(m_treasure);
  return s.ok();
}

// The map object's draw, a little brighter (3/2 of the stage's brightness
// where map objects take twice it), and the shadow under the highlighted,
// shaded and plain draws.
void CTreasureBox::Draw() {
  ShapeRecord* shape = CurrentShape();
  if (!shape || (m_flags & SPR_HIDDEN) || !m_stage) return;
  const CStage& st = *m_stage;
  const int32_t x = (m_x >> 16) - st.GetViewX();
  const int32_t y = st.GetMapHeight() - (m_y >> 16) - 1 - (st.GetViewY() + (m_z >> 16));
  const int32_t layer = SpriteLayerForY(m_y);
  const int32_t depth = st.GetScaleAt(m_y >> 16);
  const int32_t sx = static_cast<int32_t>(static_cast<int64_t>(m_scaleX >> 8) * (depth >> 8));
  const int32_t sy = static_cast<int32_t>(static_cast<int64_t>(m_scaleY >> 8) * (depth >> 8));
  int32_t mode = st.GetDepthMode();
  if (mode == 0 && g_gameWnd) mode = g_gameWnd->GetMask();
  const int32_t dv = m_y >> 16;
  const int32_t bright = 3 * st.m_brightness / 2;
  const int32_t alpha = m_alpha * bright / 32;
  const uint32_t f = m_flags;
  bool shadow = false;
  draw_set_stencil_groups(1);
  if (f & (SPR_ADDITIVE | SPR_SUBTRACTIVE)) {
    if (f & SPR_SHADED) dlist_set_shade_level(alpha);
    if (f & SPR_ADDITIVE)
      draw_shape_add_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    else
      draw_shape_sub_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    dlist_set_shade_level(-1);
  } else if (f & SPR_ALPHA_MAP) {
    draw_shape_alpha_map_scaled(x, y, shape, layer, sx, sy, static_cast<uint16_t>(m_tintColour));
  } else if (f & SPR_HIGHLIGHTED) {
    dlist_set_shade_level(std::min(m_highlightStrength, 32));
    const uint16_t c = static_cast<uint16_t>(m_highlightColour);
    draw_shape_fill_depth_scaled(x + 1, y, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x, y - 1, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x - 1, y, shape, layer, sx, sy, c, mode, dv);
    draw_shape_fill_depth_scaled(x, y + 1, shape, layer, sx, sy, c, mode, dv);
    dlist_set_shade_level(-1);
    draw_shape_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    shadow = true;
  } else if (f & SPR_SHADED) {
    draw_shape_alpha_depth_scaled(x, y, shape, layer, sx, sy, alpha, mode, dv);
    shadow = true;
  } else if (f & SPR_DISPLACED) {
    draw_shape_displace_shifted_scaled(x, y, shape, layer, sx, sy, m_displacement & 0xFFFF, m_displacement >> 16);
  } else {
    dlist_set_shade_level(bright);
    draw_shape_depth_scaled(x, y, shape, layer, sx, sy, mode, dv);
    dlist_set_shade_level(-1);
    shadow = true;
  }
  if (shadow && (f & SPR_SHADOW)) {
    if (ShapeRecord* s = shadow_shape()) {
      dlist_set_shade_level(alpha);
      const int32_t shx = static_cast<int32_t>(static_cast<int64_t>(sx) * 13 / 10);
      const int32_t shy = static_cast<int32_t>(static_cast<int64_t>(sy) * 13 / 10);
      draw_shape_sub_depth_scaled(x, y, s, 3, shx, shy, mode, dv);
      dlist_set_shade_level(-1);
    }
  }
  draw_set_stencil_groups(0);
}
