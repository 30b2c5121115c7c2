/*
 * Holds the state of a running game: story flags, clock, current stage, leader, vehicles and the
 * party's routes. Sprites live in a separate list and are remembered here by handle, so they are
 * looked up again at each use. A stage change drops the old stage, loads the new one, attaches
 * sprites that have no stage, and then creates the leader and the vehicles parked there. Save and
 * Load pass the same blocks in the same order, whether or not a stage or sprite list exists.
 */
#include "game/world.h"

#include <cstring>

#include "engine/core/mem_exception.h"
#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/shape/shape.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/route.h"
#include "game/sprite_list.h"
#include "game/stage.h"

const char kWorldSourceFile[] = "World";

namespace {
constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;
constexpr int32_t kFlagBytes = kStoryFlagCount / 8;
constexpr int32_t kLocalPoolReserve = 0xF00000;
constexpr int32_t kVehicleDefs[2] = {4021, 4022};
}  // namespace

// The trailing parentheses zero the array, so every flag starts off.
CWorld::CWorld() : m_flags(new uint8_t[kFlagBytes]()) {}

CWorld::~CWorld() {
  Clear();
}

// ---- flags and clock --------------------------------------------------------

void CWorld::SetFlag(int32_t i, bool on) {
  if (i < 0 || i >= kStoryFlagCount) return;
  // Eight flags share a byte. Flag 235 is byte 235 / 8 = 29, bit 235 & 7 = 3.
  const uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
  if (on)
    m_flags[i / 8] |= bit;
  else
    m_flags[i / 8] &= static_cast<uint8_t>(~bit);
}

bool CWorld::GetFlag(int32_t i) const {
  if (i < 0 || i >= kStoryFlagCount) return false;
  return (m_flags[i / 8] >> (i & 7)) & 1;
}

void CWorld::TickClock() {
  // Keeps m_clockUpdates below kWorldClockRate, the range Head accepts when it reads the counter
  // back.
  if (++m_clockUpdates >= kWorldClockRate) {
    m_clockUpdates = 0;
    ++m_clockSeconds;
  }
}

// ---- leader, vehicles, stage ------------------------------------------------

CMapObject* CWorld::GetLeader() const {
  // Null when the handle finds no sprite, or when the sprite is not a map object, so callers must
  // test the result.
  CSpriteList* list = GetSpriteList();
  return list ? AsMapObject(list->Find(m_leader)) : nullptr;
}

CSprite* CWorld::GetVehicle(int32_t i) const {
  CSpriteList* list = GetSpriteList();
  // Vehicles are numbered 1 and 2 for callers but stored at 0 and 1.
  return list && (i == 1 || i == 2) ? list->Find(m_vehicleSprites[i - 1]) : nullptr;
}

void CWorld::RemoveLeader() {
  const uint32_t h = m_leader;
  m_leader = 0;
  if (CSpriteList* list = GetSpriteList()) list->Remove(h);
}

// Sprites can outlive their stage. Their pointers to it are cleared before it is deleted, and the
// footprint mask is zeroed because it described cells of that stage.
void CWorld::DetachSprites(const CStage* stage) {
  CSpriteList* list = GetSpriteList();
  if (!list || !stage) return;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i) {
    CSprite* s = list->SlotSprite(i);
    if (!s || s->m_stage != stage) continue;
    s->m_stage = nullptr;
    if (CMapObject* o = AsMapObject(s)) o->m_footprintMask = 0;
  }
}

void CWorld::AttachSprites() {
  CSpriteList* list = GetSpriteList();
  if (!list || !m_stage) return;
  for (uint32_t i = 1; i <= kSpriteListSlots; ++i) {
    CSprite* s = list->SlotSprite(i);
    // A sprite that already has a stage is left alone; only those without one are adopted and mark
    // their cells anew.
    if (!s || s->m_stage) continue;
    s->m_stage = m_stage.get();
    if (CMapObject* o = AsMapObject(s)) o->MarkFootprint();
  }
}

void CWorld::InstallStage(CStage* stage) {
  // This deletes any stage still held, so DropStage must run first or sprites would keep pointers
  // to it.
  m_stage.reset(stage);
  SetCurrentMap(stage);
}

void CWorld::DropStage() {
  if (!m_stage) return;
  DetachSprites(m_stage.get());
  // The global current map is a plain pointer, so it is cleared before the stage goes, but only if
  // it still points to this stage.
  if (GetCurrentMap() == m_stage.get()) SetCurrentMap(nullptr);
  m_stage.reset();
}

void CWorld::DeleteStage() { DropStage(); }

void CWorld::Clear() {
  if (CSpriteList* list = GetSpriteList()) {
    RemoveLeader();
    list->Clear();
  }
  m_leader = 0;
  m_vehicleSprites[0] = m_vehicleSprites[1] = 0;
  DropStage();
  // Routes go last: the leader walks on a route owned by the world, so the sprites using it must
  // be gone first.
  for (auto& r : m_routes) r.reset();
}

void CWorld::NewGame() {
  Clear();
  m_viewRect[0] = 0;
  m_viewRect[1] = 0;
  m_viewRect[2] = 640;
  m_viewRect[3] = 480;
  for (VehicleRecord& v : m_vehicles) v = VehicleRecord{};
  // No vehicle mode, so MakeLeader picks route 0. The override position of -1, -1 likewise means
  // none.
  m_partyMode = -1;
  m_overrideX = m_overrideY = -1;
  m_clockUpdates = m_clockSeconds = 0;
  m_reserved = 0;
  std::memset(m_flags.get(), 0, kFlagBytes);
  m_routeIndex = 0;
  m_leaderForm = 0;
  m_rememberedFacing = -1;
  const int32_t records[3] = {1, 4019, 4020};
  for (int32_t i = 0; i < 3; ++i) {
    m_routes[i].reset(CRoute::CreateFromObjData(records[i]));
    // The party's mark goes in the route's spare first word, which nothing
    // else uses: the class stays the object data's, whose bits the walking
    // rules read.
    if (m_routes[i]) m_routes[i]->m_playerRoute = 1;
  }
}

void CWorld::RememberLeaderFacing() {
  if (CMapObject* l = GetLeader()) m_rememberedFacing = l->m_facing;
}

void CWorld::MakeLeader(int32_t x, int32_t y) {
  m_leader = 0;
  CSpriteList* list = GetSpriteList();
  if (!list || !m_stage) return;
  m_routeIndex = m_partyMode == 1 || m_partyMode == 2 ? m_partyMode : 0;
  // Mode 1 gives object 4019 on route 1 and mode 2 gives 4020 on route 2. Any other mode walks on
  // route 0, as object 2 when m_leaderForm is 1 and as object 1 otherwise.
  const int32_t def = m_routeIndex == 1 ? 4019 : m_routeIndex == 2 ? 4020 : m_leaderForm == 1 ? 2 : 1;
  CSprite* s = list->Create(m_stage.get(), 0, x, y, 0, def);
  if (!s) return;
  m_leader = s->m_handle;
  // A starting value only; ChangeStage replaces it with the arrival object's facing.
  s->m_facing = 0x400000;
  if (CMapObject* o = AsMapObject(s)) {
    o->AttachRoute(m_routes[m_routeIndex].get(), false);
    o->PlaceAt(x, y);
  }
}

void CWorld::MakeVehicles() {
  CSpriteList* list = GetSpriteList();
  for (int32_t i = 0; i < 2; ++i) {
    // Reset first, so a vehicle parked on another stage, or one that could not be created, reads
    // as absent.
    m_vehicleSprites[i] = 0;
    const VehicleRecord& v = m_vehicles[i];
    if (!list || !m_stage || v.stage != m_stage->GetStageNumber()) continue;
    CSprite* s = list->Create(m_stage.get(), 0, v.x, v.y, 0, kVehicleDefs[i]);
    if (!s) continue;
    m_vehicleSprites[i] = s->m_handle;
    s->m_facing = v.facing & 0xFFFFFF;
    if (CMapObject* o = AsMapObject(s)) o->PlaceAt(v.x, v.y);
  }
}

// Moves the party to a stage, placing it at the object whose key is arrivalKey. Returns false if
// loading fails, the arrival object is not found or memory runs out.
bool CWorld::ChangeStage(int32_t number, int32_t arrivalKey) {
  try {
    DropStage();
    InstallStage(new CStage);
    if (!m_stage->Load(number, 1)) {
      // A stage that did not load is not kept as the current one: whatever
      // its object file made goes with it.
      if (CSpriteList* list = GetSpriteList()) list->Clear();
      m_leader = 0;
      m_vehicleSprites[0] = m_vehicleSprites[1] = 0;
      DropStage();
      return false;
    }
    AttachSprites();
    CStage& st = *m_stage;
    st.SetViewRect(m_viewRect[0], m_viewRect[1], m_viewRect[2], m_viewRect[3]);
    // Half the view size when the view matches the screen: (1280 - 640) / 2 = 320 across and (960
    // - 480) / 2 = 240 down.
    const int32_t cx = (2 * kScreenWidth - m_viewRect[2]) / 2;
    const int32_t cy = (2 * kScreenHeight - m_viewRect[3]) / 2;
    int32_t index = st.FindObjectIndex(static_cast<uint32_t>(arrivalKey));
    CSpriteList* list = GetSpriteList();
    CSprite* arrival = index >= 0 && list ? list->Find(st.GetObjectHandle(index)) : nullptr;
    if (!arrival) {
      err_set_file(1, ERR_BAD_DATA, 376, kWorldSourceFile);
      return false;
    }
    int32_t x = arrival->m_x, y = arrival->m_y;
    // A position from SetPartyMode beats the arrival object's, provided neither coordinate is -1.
    // It is used once and then cleared, so the next change uses the arrival object again. The
    // facing still comes from that object.
    if (m_overrideX != -1 && m_overrideY != -1) {
      x = m_overrideX;
      y = m_overrideY;
      m_overrideX = m_overrideY = -1;
    }
    const int32_t facing = arrival->m_facing & 0xFFFFFF;
    MakeLeader(x, y);
    if (CSprite* l = list->Find(m_leader)) l->m_facing = facing;
    MakeVehicles();
    if (CMapObject* l = GetLeader()) {
      l->SetViewFollow(true, cx, cy);
      // Positions carry 16 fraction bits, removed by the shift. A leader at 500, 300 scrolls the
      // stage to 500 - 320 = 180 and 300 + 240 = 540.
      st.ScrollTo((l->m_x >> 16) - cx, (l->m_y >> 16) + cy);
    }
    return true;
  } catch (CMemException*) {
    err_set_file(1, ERR_OUT_OF_MEMORY, 358, kWorldSourceFile);
    return false;
  }
}

// Unlike ChangeStage, this creates no leader or vehicles and looks for no arrival object; the view
// simply starts at 0, 0.
bool CWorld::EnterStage(int32_t number, int32_t enterHook) {
  // When the local pool has under 0xF00000 (15728640) bytes free, the draw list and the local
  // shapes are released before the new stage loads.
  if (lmem_free_space() < kLocalPoolReserve) {
    dlist_reset();
    shape_release_local();
  }
  DropStage();
  InstallStage(new CStage);
  if (!m_stage->Load(number, enterHook)) {
    DropStage();
    return false;
  }
  AttachSprites();
  m_stage->SetViewRect(m_viewRect[0], m_viewRect[1], m_viewRect[2], m_viewRect[3]);
  m_stage->ScrollTo(0, 0);
  return true;
}

void CWorld::SetVehicle(int32_t i, int32_t stage, int32_t x, int32_t y, int32_t facing) {
  if (i != 1 && i != 2) return;
  // Only the record changes here. The sprite follows when MakeVehicles next runs for that stage.
  m_vehicles[i - 1] = VehicleRecord{stage, x, y, facing};
}

void CWorld::SetPartyMode(int32_t mode, int32_t x, int32_t y) {
  // Takes effect at the next ChangeStage, where MakeLeader reads the mode. Passing -1 for a
  // coordinate keeps the arrival object's position.
  m_partyMode = mode;
  m_overrideX = x;
  m_overrideY = y;
}

int32_t CWorld::GetLandingStage() const {
  const CMapObject* l = GetLeader();
  if (!l || !m_stage) return 0;
  const int32_t code = m_stage->GetTerrainCode(l->CellX(), l->CellY());
  // Terrain codes 1 to 6 map to stages 900 to 905. Codes 7 and 8 do not continue that run, so they
  // are listed separately; any other code means no landing.
  if (code >= 1 && code <= 6) return 899 + code;
  if (code == 7) return 911;
  if (code == 8) return 910;
  return 0;
}

bool CWorld::CanLandAircraft() const {
  if (!m_stage) return false;
  const int32_t n = m_stage->GetStageNumber();
  return (n == 910 || n == 920) && GetLandingStage() != 0;
}

bool CWorld::CanLaunchAircraft() const {
  return m_stage && m_stage->GetStageNumber() == 910 && m_partyMode == 2 && GetFlag(235);
}

// ---- the world block --------------------------------------------------------

namespace {

// Serves both directions, so the field order stated once here is the file's order. Stage and
// module are references because loading fills them in for the caller.
void Head(SaveSerializer& s, CWorld& w, int32_t& stage, int32_t& module) {
  s.Zeros(12);
  s.Field(w.m_leaderForm);
  s.Field(w.m_routeIndex);
  for (VehicleRecord& v : w.m_vehicles) {
    s.Field(v.stage);
    s.Field(v.x);
    s.Field(v.y);
    s.Field(v.facing);
  }
  s.Field(w.m_partyMode);
  s.Field(w.m_overrideX);
  s.Field(w.m_overrideY);
  s.Field(w.m_clockSeconds);
  s.Bounded(w.m_clockUpdates, 0, kWorldClockRate - 1);
  s.Field(stage);
  s.Field(module);
}

}  // namespace

bool CWorld::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  int32_t stage = m_stage ? m_stage->GetStageNumber() : 0;
  int32_t module = m_stage ? m_stage->GetScriptModule() : -1;
  Head(s, *this, stage, module);
  bool ok = s.ok();
  if (m_stage) {
    // The call stands left of && so the block is written even after an earlier failure; the other
    // order would skip it.
    ok = m_stage->Save(file) && ok;
  } else {
    // An empty stage is written in place of a missing one, so the blocks after it are still where
    // Load expects them.
    CStage none;
    ok = none.Save(file) && ok;
  }
  CSpriteList* list = GetSpriteList();
  if (list) {
    ok = list->Save(file) && ok;
  } else {
    CSpriteList empty;
    ok = empty.Init() && empty.Save(file) && ok;
  }
  for (auto& r : m_routes) {
    // All presence bytes come before the first route, and Load reads them in that grouping.
    uint8_t has = r ? 1 : 0;
    s.Field(has);
  }
  for (auto& r : m_routes)
    if (r) r->Serialize(s);
  s.Field(m_reserved);
  s.Raw(m_flags.get(), kFlagBytes);
  return ok && s.ok();
}

bool CWorld::Load(CSaveFile& file, bool restoreStage) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  Clear();
  int32_t stage = 0, module = -1;
  Head(s, *this, stage, module);
  if (!s.ok()) return false;
  bool ok = true;
  if (restoreStage) {
    try {
      dlist_reset();
      shape_release_local();
      InstallStage(new CStage);
      ok = m_stage->Restore(stage, module);
    } catch (CMemException*) {
      err_set_file(1, ERR_OUT_OF_MEMORY, 146, kWorldSourceFile);
      ok = false;
    }
  }
  if (m_stage) m_stage->SetViewRect(m_viewRect[0], m_viewRect[1], m_viewRect[2], m_viewRect[3]);
  // The stage block and the list follow whether or not the stage came back.
  CStage scratch;
  // With no stage installed, a scratch stage reads the block, which moves the file on to the
  // sprite list.
  ok = (m_stage ? m_stage->LoadSaved(file) : scratch.LoadSaved(file)) && ok;
  CSpriteList* list = GetSpriteList();
  if (list) {
    ok = list->Load(file) && ok;
  } else {
    CSpriteList dropped;
    ok = dropped.Init() && dropped.Load(file) && ok;
  }
  uint8_t has[kWorldRoutes] = {};
  for (uint8_t& h : has) {
    s.Field(h);
    if (h > 1) s.Fail();
  }
  for (int32_t i = 0; i < kWorldRoutes && s.ok(); ++i) {
    if (!has[i]) continue;
    std::unique_ptr<CRoute> route(new CRoute);
    route->Serialize(s);
    if (!s.ok()) break;
    // Only the route the leader was using can also be carried by a sprite; the others go straight
    // to the world.
    if (i != m_routeIndex) {
      m_routes[i] = std::move(route);
      continue;
    }
    CMapObject* leader = list ? AsMapObject(list->FindByRoute(route.get())) : nullptr;
    if (!leader || !leader->GetRoute()) {
      // No walker carries it: the world keeps what was read.
      m_routes[i] = std::move(route);
      continue;
    }
    m_leader = leader->m_handle;
    // The world owns the leader's route, as it did before the save.
    leader->m_ownsRoute = 0;
    // The world takes the walker's own route object, so both share one. The copy read from this
    // block is freed at the end of the pass.
    m_routes[i].reset(leader->GetRoute());
    if (m_stage)
      m_stage->ScrollTo((leader->m_x >> 16) - leader->m_viewOffsetX, (leader->m_y >> 16) + leader->m_viewOffsetY);
  }
  if (list) {
    // The vehicle handles are not among the saved fields, so they are found again by object id
    // once the list is loaded.
    CSprite* v1 = list->FindByObjectId(kVehicleDefs[0]);
    CSprite* v2 = list->FindByObjectId(kVehicleDefs[1]);
    m_vehicleSprites[0] = v1 ? v1->m_handle : 0;
    m_vehicleSprites[1] = v2 ? v2->m_handle : 0;
  }
  s.Field(m_reserved);
  s.Raw(m_flags.get(), kFlagBytes);
  // A failed read may have filled only part of the flags, so all are cleared rather than left
  // mixed.
  if (!s.ok()) std::memset(m_flags.get(), 0, kFlagBytes);
  return ok && s.ok();
}
