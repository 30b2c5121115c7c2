// The party's walker with its encounters, the characters that can be talked
// to, and the aircraft.
#include "game/map_object_kinds.h"

#include <cstring>

#include "engine/input/input.h"
#include "engine/objdef/objdef.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/timing/random.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/game_settings.h"
#include "game/input_record.h"
#include "game/player_data.h"
#include "game/roles.h"
#include "game/save_file.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/tables_world.h"
#include "game/world.h"

namespace {
CEncounterHost g_defaultEncounterHost;
CEncounterHost* g_encounterHost = nullptr;

// Tells whether the object survived the step just run. Only the pointer is compared, never
// followed, so it may already be deleted; the handle must be a copy taken beforehand.
bool still_there(uint32_t handle, const CSprite* self) {
  CSpriteList* list = GetSpriteList();
  return list && list->Find(handle) == self;
}

constexpr int32_t kNpcHighlight = 2047;
constexpr int32_t kAircraftHighlight = 10239;
constexpr int32_t kBlimp = 4020;
constexpr int32_t kAirship = 4021;
constexpr int32_t kAirshipLarge = 4022;
constexpr int32_t kAircraftScale = 56797;  // 16.16
}  // namespace

// Never null: without a host the default one answers, which allows no battles, so callers need no
// check.
CEncounterHost* encounter_host() { return g_encounterHost ? g_encounterHost : &g_defaultEncounterHost; }
void encounter_set_host(CEncounterHost* host) { g_encounterHost = host; }

// ---- without the game-play process

bool CEncounterHost::BattleAllowed() { return false; }
void CEncounterHost::EnterFight(int32_t, int32_t) {}
bool CEncounterHost::MapFrozen() { return false; }

// ---- the party's walker

bool CPlayerObject::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  // The base opens its own serializer on the same file, so its chunk falls between the 16 bytes
  // above and the two counters below. Load has to follow the same order.
  if (!CMapObject::Save(file)) return false;
  s.Field(m_encounterCountdown);
  s.Field(m_encounterSteps);
  return s.ok();
}

bool CPlayerObject::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  s.Zeros(16);
  if (!s.ok() || !CMapObject::Load(file)) return false;
  s.Field(m_encounterCountdown);
  s.Field(m_encounterSteps);
  return s.ok();
}

bool CPlayerObject::Init() {
  if (!CMapObject::Init()) return false;
  // Standing in a region from the start does not fire its entry events.
  m_lastRegion = m_stage ? m_stage->FindRegionAt(CellX(), CellY(), m_footprint) : 0;
  return true;
}

void CPlayerObject::RunDecision(const InputRecord* input) {
  // Without an input record the live key state decides.
  const uint32_t keys = input ? input->keyBits : input_state()->keyBits;
  bool run = (keys & INPUT_KEY_SHIFT) != 0;
  const CGameSettings* settings = GetGameSettings();
  // The setting swaps the meaning of Shift: at 1 the party runs by default and walks while Shift
  // is held.
  if (settings && settings->GetWalk() == 1) run = !run;
  SetRun(run);
}

// Runs whatever the keys and the setting say, since RunDecision is skipped.
void CPlayerObject::WalkRunning(int32_t x, int32_t y) {
  SetRun(true);
  WalkTo(x, y);
}

void CPlayerObject::WalkToAndTalk(uint32_t handle) {
  RunDecision();
  CMapObject::WalkToAndTalk(handle);
}

void CPlayerObject::WalkToAndActivate(uint32_t handle) {
  RunDecision();
  CMapObject::WalkToAndActivate(handle);
}

void CPlayerObject::WalkToRegion(int32_t region, int32_t x, int32_t y) {
  RunDecision();
  CMapObject::WalkToRegion(region, x, y);
}

void CPlayerObject::OnMapClick(int32_t x, int32_t y, uint32_t handle, const InputRecord* input) {
  // A click on an object goes through the walks above, which decide.
  if (!handle) RunDecision(input);
  CMapObject::OnMapClick(x, y, handle, input);
}

bool CPlayerObject::CanEncounter() const { return encounter_host()->BattleAllowed(); }

// Called once per update in which the walker moves. The countdown gives a quiet stretch after each
// fight, then every call draws for a new one.
void CPlayerObject::EncounterStep() {
  --m_encounterCountdown;
  // The countdown goes on falling while battles are not allowed, so drawing can begin on the first
  // step after they are allowed again.
  if (m_encounterCountdown >= 1 || !CanEncounter() || !m_stage || m_stage->m_type == 0) return;
  const CGameSettings* settings = GetGameSettings();
  if (settings && (settings->GetFlags() & GW_NO_ENCOUNTERS)) return;
  int32_t area = m_stage->m_type;
  // On such a stage the area depends on the cell the walker stands on.
  if (area == kAreaFromCells) area = m_stage->GetBattleAt(CellX(), CellY());
  if (area == 0) return;
  // An area the tables lack, or one that never meets anybody, starts no
  // fight (a Rate of 0 would otherwise draw 0 every time and fight at once).
  const CAreaTable* areas = GetAreaTable();
  const AreaRecord* record = areas ? areas->Find(area) : nullptr;
  if (!record || record->Rate <= 0) return;
  int32_t rate = record->Rate;
  CPlayerData* party = GetParty();
  // A doubled rate halves the chance of a fight; the bound keeps the doubling from overflowing.
  if (party && party->PartyHasEquipped(kItemEncounterCharm) && rate <= INT32_MAX / 2) rate *= 2;
  // A fight starts with a chance of 1 in rate, or for certain once m_encounterSteps runs out.
  // After a fight at rate 40 the countdown is 20, so the first draw comes on the 20th moving
  // update, and the 80th miss in a row forces a fight.
  if (rand_range(static_cast<uint32_t>(rate)) != 0) {
    if (--m_encounterSteps > 0) return;
  }
  // Both counters restart even when no group is picked below, so the next draw is put off all the
  // same.
  m_encounterSteps = rate <= INT32_MAX / 2 ? rate * 2 : INT32_MAX;
  m_encounterCountdown = rate / 2;
  const int32_t group =
      areas->PickGroup(area, party ? party->GetActiveLevelSum() : 0, party ? party->GetActiveLevelAverage() : 0);
  if (group == 0) return;
  encounter_host()->EnterFight(area, group);
  Stop();
}

int32_t CPlayerObject::UpdateAsWalker() {
  // Copied now because a step may delete this object, after which m_handle could no longer be
  // read. A return of 0 tells the caller that the object is gone.
  const uint32_t self = m_handle;
  if (StepFade()) return 0;  // removed: this is gone
  StepRetry();
  if (!still_there(self, this)) return 0;
  StepState();
  if (!still_there(self, this)) return 0;
  StepMovement();
  StepAirborne();
  StepViewFollow();
  const int32_t r = AdvanceFrame();
  if (r == -1) {
    // The name is copied so that PlayOnce does not receive a pointer into the object it is
    // changing.
    char action[kSpriteActionSize];
    std::memcpy(action, m_action, sizeof action);
    PlayOnce(action);
    std::memset(m_oneShot, 0, sizeof m_oneShot);
  } else if (r == 0) {
    SetAction("Wait");
  }
  // Standing still brings no encounter closer; vertical movement counts as moving too.
  if (m_velX != 0 || m_velY != 0 || m_velZ != 0) EncounterStep();
  if (CPlayerData* party = GetParty())
    for (int32_t c = 0; c < kPartyCharacters; ++c)
      if (party->IsInParty(c)) party->GetCharacter(c)->MapStep();
  if (m_flags & SPR_HIGHLIGHTED) PulseOutline();
  return 1;
}

// Replaces the base update completely, so the walker has no patrol step, and the input record is
// not used.
int32_t CPlayerObject::Update(const InputRecord*) { return UpdateAsWalker(); }

// ---- characters

namespace {
// Shape i of the block that starts at first; the first when the block runs
// past the shape table.
ShapeRecord* block_shape(ShapeRecord* first, int32_t i) {
  const int32_t count = shape_count();
  if (!first || count <= 0) return first;
  ShapeRecord* last = shape_record(count - 1);
  // With 100 shapes and first at index 98, i = 1 gives shape 99 and i = 2 falls back to first.
  if (first > last || last - first < i) return first;
  return first + i;
}

// The animation's name as SetAction picks it for the stage's viewport.
ObjFrame* animation_for_viewport(const ObjectDef* def, const CStage* stage, const char* name) {
  const int32_t viewport = stage ? stage->m_viewport : 1;
  if (viewport == 2 || viewport == 3) {
    char variant[kSpriteActionSize + 2];
    std::snprintf(variant, sizeof variant, "%s%d", name, viewport);
    if (ObjFrame* f = objdef_sprite_id(def, variant)) return f;
  }
  return objdef_sprite_id(def, name);
}

// Every frame of an animation once, whether it loops or ends.
template <class Each>
void for_each_frame(ObjFrame* first, Each each) {
  ObjFrame* f = first;
  // A list that loops back to its first frame ends at the test below. The guard ends one that
  // loops back to a later frame, which would never meet that test.
  for (int32_t guard = 0; f && guard < 4096; ++guard) {
    each(f);
    f = f->next;
    if (f == first) break;
  }
}
}  // namespace

bool CNpcObject::Init() {
  CMapObject::Init();
  // Makes the shapes the character will need resident ahead of time: "Wait" for its present
  // facing, "Walk" for every direction. A frozen map skips this.
  if (!encounter_host()->MapFrozen() && m_def) {
    for_each_frame(animation_for_viewport(m_def, m_stage, "Wait"), [this](ObjFrame* f) {
      // The facing it stands in: its own image only.
      if (f->blockCode == OBJ_BLOCK_1) {
        shape_make_resident(f->shape);
        return;
      }
      // GetDirectionIndex works on the current frame, so f is put in its place for the call and
      // the real frame restored right after.
      ObjFrame* saved = m_frame;
      m_frame = f;
      const int32_t index = GetDirectionIndex();
      m_frame = saved;
      shape_make_resident(block_shape(f->shape, index));
    });
    for_each_frame(animation_for_viewport(m_def, m_stage, "Walk"), [](ObjFrame* f) {
      const int32_t n = objdef_block_size(f->blockCode);
      for (int32_t i = 0; i < n; ++i) {
        ShapeRecord* s = block_shape(f->shape, i);
        // Getting the first shape back for a later index means the block runs past the table, so
        // the rest is skipped.
        if (i > 0 && s == f->shape) break;  // past the table
        shape_make_resident(s);
      }
    });
  }
  return true;
}

// The sequence passed in is ignored in favour of m_defId.
CRoute* CNpcObject::SetRoute(int32_t, bool owns) {
  // A character's object data and role are both named by its definition;
  // the role is held by Sequence.
  CRoute* route = CMapObject::SetRoute(m_defId, owns);
  const RoleRecord* role = FindRole(m_defId);
  // 0 stands for no role; such a character is not made talkable here.
  m_role = role ? role->Sequence : 0;
  if (role) {
    m_hitTestable = 1;
    // Set after the base call, so this colour replaces the one the base chose from the map flags.
    m_highlightColour = kNpcHighlight;
    m_highlightStep = 0;
    m_mapFlags |= MAP_TALKABLE;
    // The facing at this moment is the one RestoreFacing returns to after a talk.
    m_rememberedFacing = m_facing;
  }
  return route;
}

void CNpcObject::RestoreFacing() {
  if (m_mapFlags & MAP_TURN_BACK) m_facing = m_rememberedFacing;
}

// ---- type 5

bool CDepthlessMapObject::Init() {
  // Stands even without its path finder.
  CMapObject::Init();
  return true;
}

// ---- the aircraft

bool CAircraftObject::Init() {
  CMapObject::Init();
  // Only these two can be activated, and they sit 5 pixels above the ground; any other aircraft
  // flies at 40.
  if (m_defId == kAirship || m_defId == kAirshipLarge) {
    m_hitTestable = 1;
    m_highlightColour = kAircraftHighlight;
    m_mapFlags |= MAP_ACTIVATABLE;
    m_highlightStep = 0;
    m_z = 5 << 16;
  } else {
    m_z = 40 << 16;
  }
  // The factor is about 0.867 of full size.
  if (m_defId == kBlimp || m_defId == kAirshipLarge) m_scaleX = m_scaleY = kAircraftScale;
  return true;
}

int32_t CAircraftObject::Update(const InputRecord* input) {
  // After a 0 the object is gone, so no member may be touched.
  if (CMapObject::Update(input) == 0) return 0;
  // The aircraft never blocks cells.
  ReleaseFootprint();
  return 1;
}

void CAircraftObject::Activate(CSprite*) {
  int32_t kind = 0;
  if (m_defId == kAirship) kind = 1;
  if (m_defId == kAirshipLarge) kind = 2;
  // Any other aircraft, the blimp included, starts no script.
  if (kind == 0) return;
  const int32_t stage = m_stage ? m_stage->GetStageNumber() : 0;
  int32_t lx = 0, ly = 0;
  if (CWorld* world = GetWorld()) {
    if (const CMapObject* leader = world->GetLeader()) {
      lx = leader->m_x >> 16;
      ly = leader->m_y >> 16;
    }
  }
  // The script gets the kind, the current stage, a second stage number (920 from stage 911, 910
  // from anywhere else) and the leader's position in whole pixels, which is 0, 0 without a leader.
  const int32_t thread = scr_call_by_name(0, "AircraftLaunching", {kind, stage, stage == 911 ? 920 : 910, lx, ly});
  // A thread of 0 means there is nothing to run.
  if (thread) scr_run_thread(thread);
}
