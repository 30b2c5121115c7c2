/*
 * Runs a chest from stage data to opening, drawing and saving. The treasure number doubles as a
 * story flag index: SetInitData reads the number and shows the chest open if the flag is set, and
 * Activate tests the same flag before giving anything. Activate then either starts a fight or
 * leaves the opening to the party data.
 */
#include "game/treasure_box.h"

#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/draw_api/draw.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/game_services.h"
#include "game/map_object_kinds.h"
#include "game/player_data.h"
#include "game/save_file.h"
#include "game/stage.h"
#include "game/tables_items.h"
#include "game/tables_world.h"
#include "game/world.h"

namespace {
constexpr int32_t kStatusUpdates = 120;
constexpr uint16_t kStatusColour = 0xFFFF;
constexpr uint16_t kStatusShadow = 0x2104;

bool flag_set(int32_t n) {
  const CWorld* world = GetWorld();
  return world && world->GetFlag(n);
}

void show_opened() {
  game_services()->ShowStatusMessage(GetString(kTextAlreadyOpened), kStatusUpdates, kStatusColour, kStatusShadow);
}

}  // namespace

void CTreasureBox::SetInitData(const uint8_t* data) {
  if (!data) return;
  // Low byte first: the bytes 0x34 0x12 give 0x1234, or 4660.
  m_treasure = data[0] | (data[1] << 8);
  if (flag_set(m_treasure)) SetAction("Open");
}

bool CTreasureBox::Init() {
  const bool ok = CMapObject::Init();
  // A chest blocks the cells its width covers, whatever its row's scale.
  if (m_stage) {
    const int32_t cell = 1 << m_stage->m_cellShift;
    // The width is rounded up to whole cells. With cells of 32, a shifted width of 33 gives (33 +
    // 31) / 32 = 2.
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
    // The flag is set before the fight starts, so the ambush cannot be sprung a second time.
    if (CWorld* world = GetWorld()) world->SetFlag(m_treasure, true);
    int32_t area = r->Number1;
    int32_t group = r->Number2;
    // Area 0 in the record means the stage's own type, and the group is then drawn from that area
    // whatever Number2 says.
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
  // The chest changes its look only when OpenTreasure reports success; otherwise it stays closed
  // and can be tried again.
  if (party && party->OpenTreasure(m_treasure)) SetAction("Open");
}

bool CTreasureBox::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  if (!CMapObject::Save(file)) return false;
  s.Field(m_treasure);
  return s.ok();
}

// Reads in the order Save writes: 16 filler bytes, the map object, then the treasure number.
// Change both together.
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
  const DrawPlace p = GetDrawPlace();
  const int32_t bright = 3 * m_stage->m_brightness / 2;
  // At stage brightness 16, bright is 24, and an m_alpha of 32 becomes 32 * 24 / 32 = 24.
  const int32_t alpha = m_alpha * bright / 32;
  draw_set_stencil_groups(1);
  FlaggedDraw drawn = DrawFlagged(shape, p, alpha);
  // A plain result leaves the shape to be drawn here. The shade level is put back to -1 afterwards
  // so later draws do not inherit it, and the result is changed so the shadow step below applies
  // too.
  if (drawn == FlaggedDraw::kPlain) {
    dlist_set_shade_level(bright);
    draw_shape_depth_scaled(p.x, p.y, shape, p.layer, p.sx, p.sy, p.mode, p.dv);
    dlist_set_shade_level(-1);
    drawn = FlaggedDraw::kShadowed;
  }
  if (drawn == FlaggedDraw::kShadowed && (m_flags & SPR_SHADOW)) DrawShadow(p, alpha);
  draw_set_stencil_groups(0);
}
