// The battle object and its loop.
#include "battle/core/battle.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "battle/battle.h"
#include "battle/commands/battle_commands.h"
#include "battle/core/battle_camera.h"
#include "battle/core/battle_handles.h"
#include "battle/core/battle_input.h"
#include "battle/core/battle_random.h"
#include "battle/core/battle_result.h"
#include "battle/core/battlefield.h"
#include "battle/core/handover.h"
#include "battle/hud/battle_hud.h"
#include "battle/hud/fight_menu.h"
#include "battle/hud/fight_text.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/draw/dlist.h"
#include "engine/font/font.h"
#include "engine/platform/clock.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/timing/frame.h"
#include "game/accessors.h"
#include "game/character.h"
#include "game/cursor.h"
#include "game/font_manager.h"
#include "game/player_data.h"
#include "game/tables_world.h"
#include "game/world.h"
#include "gfx3d/matrix.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene.h"
#include "gfx3d/scene_manager.h"
#include "gfx3d/scene_node.h"

// Plays one fight from start to finish on an object that is reused between fights. Run calls Load,
// which builds the stage, units and HUD and plays the intro, then loops over Update, Render, Judge
// and DispatchInput until the fight is decided or broken off, and calls End. Load and End run
// update-and-draw loops of their own, so Update and Render also work on a partly built or ending
// fight and test most pointers first. Unit slots hold indexes into the object table, and turns
// pass through a ring that QueueTurn fills and Update empties.
CBattle* g_currentBattle = nullptr;

namespace {
// Light colour words: byte 1 red, byte 2 green, byte 3 blue.
uint32_t light_colour(uint32_t r, uint32_t g, uint32_t b) { return r << 8 | g << 16 | b << 24; }

constexpr int32_t kFieldSize = 20;
constexpr int32_t kBossType = 325;
constexpr int32_t kEscKey = 1;
// Counted in updates that ran, not in frames drawn, so a slow renderer does not cut the curtain
// short.
constexpr int32_t kCurtainUpdates = 121;
constexpr int32_t kFadeOutUpdates = 60;
constexpr int32_t kFadeInUpdates = 60;
constexpr int32_t kBattleFont = 4;
constexpr uint32_t kInterlaceState = 128;
constexpr uint32_t kClearDepth = 2, kClearColourAndDepth = 3;
// Random cells AddMonster draws before it looks at every cell in turn.
constexpr int32_t kPlacementDraws = 400;

// The status pictures, one row per status kind; a null name ends a row.
const char* const kStatusTextureNames[kStatusKinds][kStatusTexturesPerKind] = {
    {"Death01"},
    {"Silence01", "Silence02", "Silence03"},
    {"Paralysis01", "Paralysis02", "Paralysis03", "Paralysis04"},
    {"Berserker01"},
    {"Confusion01", "Confusion02", "Confusion03"},
    {"Stone01", "Stone02", "Stone03"},
    {"Poison01", "Poison02", "Poison03", "Poison04", "Poison05", "Poison06", "Poison07",
     "Poison08"},
    {"Sleeping01", "Sleeping02"},
    {"Aging01"},
    {"Blindness01"},
    {"Enamor01"},
};
const char* const kDotTextures[5] = {"Texture\\Dot_r.tga", "Texture\\Dot_g.tga",
                                     "Texture\\Dot_b.tga", "Texture\\Dot_w.tga",
                                     "Texture\\Dot_dr.tga"};

// A missing object or one without a scene node counts as not shown.
bool node_shown(const CBattleObject* object) {
  return object && object->m_node && !object->m_node->m_hidden;
}

// Load calls this once and End undoes it with pop_font. Both ask for the font manager again, so it
// has to be present at both calls or absent at both; otherwise the push and the pop go to
// different stacks.
void push_font() {
  if (CFontManager* fonts = GetFontManager()) {
    fonts->PushFont();
    fonts->SelectFont(kBattleFont);
  } else {
    font_push();
    font_select(kBattleFont);
  }
}

void pop_font() {
  if (CFontManager* fonts = GetFontManager())
    fonts->PopFont();
  else
    font_pop();
}
}  // namespace

// The columns go by party slot, not by how many members are present: slot 0 stands at column 9,
// slot 1 at 6 and slot 2 at 12. For a slot out of range x and y are left untouched.
bool BattlePartyCell(int32_t slot, int32_t* x, int32_t* y) {
  static constexpr int32_t kColumns[3] = {9, 6, 12};
  if (slot < 0 || slot > 2) return false;
  *x = kColumns[slot];
  *y = 15;
  return true;
}

bool BattleMonsterCell(const GroupRecord& group, int32_t k, int32_t* x, int32_t* y) {
  if (k < 0 || k > 2) return false;
  // Room for all 3 x 5 positions, so a group that gives every position to one monster still fits.
  int32_t candidates[15];
  int32_t n = 0;
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 5; ++c)
      if (group.Pos[r][c] == k + 1) candidates[n++] = r * 5 + c;
  // Used when no position carries k + 1: column 2 and row 1 give cell (9, 8), and no random number
  // is drawn.
  int32_t column = 2, row = 1;
  if (n > 0) {
    // Each candidate is packed as row * 5 + column. A 2 stored at row 2, column 3 is candidate 13
    // for k = 1; 13 / 5 gives row 2 and 13 % 5 column 3, so the monster stands at (12, 6).
    const int32_t pick = candidates[battle_rand() % n];
    row = pick / 5;
    column = pick % 5;
  }
  *x = 3 * column + 3;
  *y = 2 * (5 - row);
  return true;
}

CBattle::CBattle() {
  // Set before the field and the camera are made, so the global already points here while their
  // constructors run.
  g_currentBattle = this;
  m_display = g_battleDisplay;
  m_renderer = g_battleRenderer;
  m_sceneManager = g_sceneManager;
  m_mouseButtons = g_battleMouse.buttons;
  m_keys = g_battleKeys;
  m_assets.Attach(m_renderer, m_sceneManager);
  m_field = new CBattleField(this);
  if (m_sceneManager) m_scene = m_sceneManager->CreateScene();
  m_camera = new CBattleCamera(this);
  // While locked, the camera ignores the keys and does not follow the active unit in Update. Load
  // locks it again for each fight and unlocks it after the preview.
  m_camera->m_locked = 1;
  m_camera->SetPosition(0, 300, 400);
  m_camera->LookAt(0, 100, 0);
  if (m_scene) {
    m_scene->AddLight(LIGHT_AMBIENT, light_colour(127, 127, 127), 0);
    m_pointLight = m_scene->AddLight(LIGHT_POINT, light_colour(207, 207, 207), 0);
    if (m_pointLight) m_pointLight->Move(0, 2000, 0);
  }
  RegisterBattleCommands();
}

CBattle::~CBattle() {
  // A fight not ended (End empties the tables) still has objects in the
  // scene: they go before it, and every reference into it goes stale.
  DeleteFightObjects();
  battle_handles().Clear();
  delete m_camera;
  m_camera = nullptr;
  if (m_scene && m_sceneManager) m_sceneManager->DestroyScene(m_scene);
  m_scene = nullptr;
  delete m_field;
  m_field = nullptr;
  // The global is cleared only if it still names this battle; a battle created later keeps its own
  // entry.
  if (g_currentBattle == this) g_currentBattle = nullptr;
}

CBattleUnit* CBattle::GetUnit(int32_t unitSlot) const {
  if (unitSlot < 0 || unitSlot >= kBattleUnitSlots) return nullptr;
  // An empty slot holds -1, for which GetObject returns null, and the cast of null is null again.
  // An object that is not a unit gives null too, so callers need only one test.
  return dynamic_cast<CBattleUnit*>(GetObject(m_unitSlots[unitSlot]));
}

CBattleHost* CBattle::Host() const {
  return m_setup && m_setup->gameWindow ? m_setup->gameWindow : GetBattleHost();
}

// ---- the loop

void CBattle::Idle() {
  // Ticks of 1/1024 s to whole milliseconds, rounded up, at least one.
  const int32_t ticks = frame_ticks_until_due();
  // 1000/1024 reduces to 125/128, and adding 127 rounds up. Ten ticks give (1250 + 127) / 128 = 10
  // ms. With zero or negative ticks it still sleeps 1 ms.
  os_sleep(ticks <= 0 ? 1u : static_cast<uint32_t>((static_cast<int64_t>(ticks) * 125 + 127) / 128));
}

bool CBattle::StepFrame() {
  bool stepped = false;
  if (frame_is_due()) {
    Update();
    stepped = true;
  }
  if (frame_should_draw()) {
    if (m_renderer) m_renderer->Clear(kClearDepth);
    Render();
    if (m_renderer) m_renderer->Present();
  }
  // Sleeps only when no update ran, so a loop that is behind catches up without waiting.
  if (!stepped) Idle();
  return stepped;
}

// The order of the tests decides ties. With no enemy left the fight is won even if the whole party
// fell in the same pass, but a party that can no longer fight comes before the boss test.
FightOutcome CBattle::Judge() {
  int32_t enemies = 0, able = 0;
  bool boss = false;
  for (int32_t s = 0; s < kBattleUnitSlots; ++s) {
    CBattleUnit* unit = GetUnit(s);
    if (!unit) continue;
    // An enemy counts as long as it occupies a unit slot, whatever its status; a party member
    // counts only without death or stone. A sleeping member is still able, so a party fully asleep
    // is not defeated.
    if (unit->IsEnemy())
      ++enemies;
    else if (!(unit->GetStatus() & (STATUS_DEATH | STATUS_STONE)))
      ++able;
    if (unit->m_type == kBossType) boss = true;
  }
  if (enemies == 0) return FightOutcome::Won;
  if (able == 0) return m_escaped ? FightOutcome::Escaped : FightOutcome::Defeated;
  // Once the boss has left its slot, other monsters still standing do not prolong the fight.
  if (m_bossFight && !boss) return FightOutcome::Won;
  return FightOutcome::Going;
}

// Returns true only when Esc ends a fight in debug mode; victory, defeat, escape and quitting all
// return false. Every exit after Load goes through End, which releases what Load made.
bool CBattle::Run(BattleSetup* setup) {
  if (!setup) return false;
  CBattleHost* host = setup->gameWindow ? setup->gameWindow : GetBattleHost();
  if (m_display)
    m_display->SetPresentMode(host && host->IsFullScreen() ? PRESENT_FLIP : PRESENT_BLIT);
  Load(setup);
  m_quitRequest = 0;
  if (!DispatchInput()) {
    End();
    return false;
  }
  bool defeated = false;
  for (;;) {
    if (m_quitRequest) {
      End();
      return false;
    }
    if (host && host->IsDebugMode() && m_keys[kEscKey]) {
      End();
      return true;
    }
    bool stepped = false;
    if (frame_is_due()) {
      Update();
      stepped = true;
    }
    if (frame_should_draw()) {
      Render();
      if (m_renderer) m_renderer->Present();
    }
    const FightOutcome outcome = Judge();
    if (outcome == FightOutcome::Defeated) {
      // A zero result makes End skip the victory music and the results screen.
      m_result = 0;
      defeated = true;
      break;
    }
    // Won and Escaped both leave here and end with m_result 1.
    if (outcome != FightOutcome::Going) break;
    if (!DispatchInput()) {
      End();
      return false;
    }
    if (!stepped) Idle();
  }
  if (!defeated) m_result = 1;
  m_apFrozen = 1;
  End();
  return false;
}

bool CBattle::Load(BattleSetup* setup) {
  battle_srand(os_tick_count());
  push_font();

  m_setup = setup;
  m_activeUnit = nullptr;
  m_ringRead = m_ringWrite = 0;
  m_result = 1;
  m_escaped = 0;
  m_magicEffect = setup->magicEffect;
  m_interlace = setup->interlace != 0;
  m_shadows = setup->shadow != 0;
  m_sceneModels = setup->scene != 0;
  if (m_renderer) {
    if (m_interlace)
      m_renderer->Enable(kInterlaceState);
    else
      m_renderer->Disable(kInterlaceState);
  }
  m_assets.m_readPieceSize = 0x7FFFFFFF;
  // Lets updates and drawing go on between pieces of asset reading. When it runs inside Load,
  // tables and HUD pointers may still be empty, so what Update and Render touch has to be null or
  // complete at each step.
  m_assets.m_pieceStep = [this] {
    if (frame_is_due()) Update();
    if (frame_should_draw()) {
      Render();
      if (m_renderer) m_renderer->Present();
    }
  };
  m_apFrozen = 1;
  // The units and the command menu join the chain as they are made.
  m_listeners = nullptr;

  // End leaves these pointers null, and deleting null does nothing; the deletes matter only if an
  // earlier fight's pieces are still there.
  delete m_cursor;
  m_cursor = new CCursor();
  m_cursor->SetKind(0);
  m_cursor->SetVisible(true);
  m_menu = nullptr;
  m_field->Reset();

  delete m_apBar;
  delete m_apBorder;
  delete m_messageBox;
  m_apBar = new CShpPicture(this, "Fight\\APBar.shp");
  m_apBorder = new CShpPicture(this, "Fight\\APBorder.shp");
  m_messageBox = new CBattleMessageBox(this);

  m_camera->m_locked = 1;
  m_camera->SetPosition(0, 300, 400);
  m_camera->LookAt(0, 100, 0);
  m_lookAt[0] = 0;
  m_lookAt[1] = 100;
  m_lookAt[2] = 0;

  // The entries are dropped without being deleted. This relies on DeleteFightObjects having
  // emptied the tables at the end of the fight before.
  for (CBattleObject*& o : m_objects) o = nullptr;
  for (CFightText*& o : m_overlays) o = nullptr;
  static constexpr int32_t kPanelY[kStatusPanels] = {416, 352, 288};
  for (int32_t i = 0; i < kStatusPanels; ++i) {
    delete m_panels[i];
    m_panels[i] = new CStatusPanel(this, 532, kPanelY[i]);
    m_panels[i]->m_shown = 1;
  }

  char file[160], alpha[160];
  for (int32_t row = 0; row < kStatusKinds; ++row) {
    int32_t count = 0;
    while (count < kStatusTexturesPerKind && kStatusTextureNames[row][count]) ++count;
    // The count stored beside the array is what End passes to DeleteTextures, so the two must
    // change together.
    delete[] m_statusTextures[row];
    m_statusTextures[row] = new int32_t[count];
    m_statusTextureCounts[row] = count;
    for (int32_t i = 0; i < count; ++i) {
      // Each picture comes as a pair, the alpha file having an extra "o": Death01 loads
      // Texture\Status\Death01.tga with Texture\Status\Death01o.tga.
      std::snprintf(file, sizeof file, "Texture\\Status\\%s.tga", kStatusTextureNames[row][i]);
      std::snprintf(alpha, sizeof alpha, "Texture\\Status\\%so.tga", kStatusTextureNames[row][i]);
      m_statusTextures[row][i] = LoadTextureWithAlpha(file, alpha, 5);
    }
  }

  for (int32_t& slot : m_unitSlots) slot = -1;

  for (int32_t i = 0; i < 5; ++i) {
    m_dotMaterials[i] =
        m_sceneManager ? m_sceneManager->AddMaterial(0, 0x3F3F3F3F, 0xFFFFFFFF, 0xFFFFFFFF, 0.3f, 1.0f)
                       : -1;
    LoadMaterialTexture(kDotTextures[i], 9, m_dotMaterials[i]);
  }

  // An area without a record plays no music and builds no scene models:
  // the fight goes on over an empty stage.
  CAreaTable* areas = setup->areas;
  CBattleHost* host = Host();
  if (const char* music = areas ? areas->GetMusic(setup->area) : nullptr)
    if (host) host->PlayMusic(music, 1, 40);

  // Listed in reverse: object 0 gets GetScene3, object 1 GetScene2 and object 2 GetScene1. Render
  // tests objects 1 and 2 by these indexes.
  const char* scenes[3] = {areas ? areas->GetScene3(setup->area) : nullptr,
                           areas ? areas->GetScene2(setup->area) : nullptr,
                           areas ? areas->GetScene1(setup->area) : nullptr};
  for (int32_t i = 0; i < 3; ++i) {
    // Made even when there is no model to load, so that objects 0 to 2 stay taken by the scene and
    // units can start at index 3.
    auto* object = new CBattleObject(this);
    m_objects[i] = object;
    if (scenes[i] && *scenes[i]) {
      std::snprintf(file, sizeof file, "Model\\Scene\\%s", scenes[i]);
      object->LoadModel(file);
    }
    // The stage and the first backdrop are lit evenly from above.
    if (i < 2 && object->m_mesh) {
      object->m_mesh->SetEditFrame(0);
      for (int32_t v = 0; v < object->m_mesh->VertexCount(); ++v)
        object->m_mesh->SetNormal(v, 0, 1, 0);
    }
    // Object 0 is always shown; the other two are hidden when scene models are switched off.
    if (object->m_node) object->m_node->m_hidden = i > 0 && !m_sceneModels;
  }

  // Keeps Update from starting turns while the curtain and the preview run.
  m_intro = 1;

  // Numbers party members and monsters in one sequence: unit slot n refers to object 3 + n. With
  // two party members, the first monster gets slot 2 and object 5.
  int32_t made = 0;
  for (int32_t slot = 0; slot < 3; ++slot) {
    const int32_t c = setup->partySlots[slot];
    if (c < 0 || c > 5) continue;
    auto* unit = new CPartyUnit(this, c, made);
    m_objects[3 + made] = unit;
    m_unitSlots[made] = 3 + made;
    ++made;
    unit->m_flags &= ~UNIT_ENEMY;
    int32_t x = 0, y = 0;
    // Uses the party slot and not the running number, so a gap in the party leaves its cell empty
    // instead of moving the others.
    BattlePartyCell(slot, &x, &y);
    unit->PlaceAt(x, y);
    unit->SetRotation(0, 0, 0);
    unit->FadeIn(kFadeInUpdates);
  }

  // A group without a record brings no monsters, so the fight is won at
  // once, as with a group of three empty places.
  m_bossFight = 0;
  const GroupRecord* group = setup->groups ? setup->groups->Find(setup->group) : nullptr;
  for (int32_t k = 0; group && k < 3; ++k) {
    const int32_t type = group->Mob[k];
    if (type == 0) continue;
    auto* unit = new CBattleUnit(this, type, made);
    m_objects[3 + made] = unit;
    m_unitSlots[made] = 3 + made;
    ++made;
    // Judge needs this flag to tell a boss that is gone from a group that never had one.
    if (type == kBossType) m_bossFight = 1;
    int32_t x = 0, y = 0;
    BattleMonsterCell(*group, k, &x, &y);
    unit->m_flags |= UNIT_ENEMY;
    unit->PlaceAt(x, y);
    unit->SetRotation(0, 1, 0);
    unit->FadeIn(kFadeInUpdates);
  }

  for (LootEntry& e : m_loot) e = LootEntry{};
  m_lootCount = m_expTotal = m_goldTotal = 0;
  // Keys and buttons still recorded from before the fight must not act in it. The records belong
  // to the hand-over, so they are cleared in place, not replaced.
  std::memset(m_keys, 0, 256);
  std::memset(m_mouseButtons, 0, 3);
  m_menu = new CFightMenu(this);

  const int32_t curtain = scr_call_by_name(kBattleScriptOwner, "Curtain001");
  // Only passes in which an update ran are counted, since scr_tick in Update is what moves the
  // curtain script on.
  for (int32_t updates = 0; updates < kCurtainUpdates;)
    if (StepFrame()) ++updates;
  // The curtain script is stopped after its fixed time whether or not it has finished.
  scr_kill_thread(curtain);

  for (int32_t i = 0; i < 3; ++i)
    if (m_objects[i] && m_objects[i]->m_node) m_objects[i]->m_node->SetAlpha(1.0f);
  // Unlike the curtain, the preview has no time limit: Load goes on only when its script thread
  // has ended.
  const int32_t preview = scr_call_by_name(kBattleScriptOwner, "Preview001");
  while (scr_thread_exists(preview)) StepFrame();

  m_camera->m_locked = 0;
  if (m_renderer) m_renderer->SetClearColor(0, 0, 0);
  // With m_intro and m_ending at zero, Update may take turns from the ring from here on.
  m_intro = m_apFrozen = m_ending = m_fullClear = 0;
  return true;
}

void CBattle::Update() {
  // Scripts run before the objects, so what a script changes or creates is seen by the object
  // updates of the same pass.
  scr_tick();
  // By index: an update may delete its own object or others.
  for (int32_t i = 0; i < kBattleObjects; ++i)
    if (m_objects[i]) m_objects[i]->Update();
  for (int32_t i = 0; i < kBattleOverlays; ++i)
    if (m_overlays[i]) m_overlays[i]->Update();

  if (m_camera && !m_camera->m_locked) {
    if (m_keys[203]) m_camera->Orbit(m_lookAt[0], m_lookAt[1], m_lookAt[2], 0.01f);
    if (m_keys[205]) m_camera->Orbit(m_lookAt[0], m_lookAt[1], m_lookAt[2], -0.01f);
    if (m_keys[200] || m_keys[208]) {
      float d[3] = {m_lookAt[0] - m_camera->m_x, m_lookAt[1] - m_camera->m_y,
                    m_lookAt[2] - m_camera->m_z};
      // Measured before d is normalized, because afterwards its length is 1. The limits are tested
      // before a step of 5, so the camera can pass them slightly: from 301 it still moves in to
      // 296.
      const float distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      vec3_normalize(d);
      if (m_keys[200] && distance > 300) m_camera->Move(d[0] * 5, d[1] * 5, d[2] * 5);
      if (m_keys[208] && distance < 1000) m_camera->Move(-d[0] * 5, -d[1] * 5, -d[2] * 5);
    }
  }

  if (m_activeUnit) {
    if (m_camera && !m_camera->m_locked) {
      // The camera shifts by the same x and z as its look-at point, which keeps the viewing angle
      // and distance chosen with the keys. If the unit moves from x 100 to 130, both move by 30;
      // for a unit standing still the shift is 0.
      m_camera->Move(m_activeUnit->m_x - m_lookAt[0], 0, m_activeUnit->m_z - m_lookAt[2]);
      m_lookAt[0] = m_activeUnit->m_x;
      m_lookAt[1] = m_activeUnit->m_y + 100;
      m_lookAt[2] = m_activeUnit->m_z;
    }
  } else if (m_ringRead % kTurnRing != m_ringWrite % kTurnRing && !m_intro && !m_ending) {
    m_ringRead %= kTurnRing;
    // Null entries are turns withdrawn by RemoveFromTurnQueue. At most one entry is taken per
    // update, so a null or a lost turn uses up that update.
    m_activeUnit = m_turnRing[m_ringRead];
    if (m_activeUnit) {
      if (m_activeUnit->GetStatus() & STATUS_LOSES_TURN)
        m_activeUnit = nullptr;
      else
        m_activeUnit->BeginTurn();
    }
    // The entry is consumed whether or not a turn began; a unit that lost its turn must be queued
    // again.
    m_ringRead = (m_ringRead + 1) % kTurnRing;
  }

  if (m_messageBox) m_messageBox->Update();
  if (m_menu) m_menu->Update();
  if (m_cursor) m_cursor->Update();

  frame_tick_inc();
  // The world's clock also runs during a fight, by one tick for each update.
  if (CWorld* world = GetWorld()) world->TickClock();
  frame_done();
}

// Draws the 3D scene, then the HUD, then the queued 2D drawing on top. It does not present the
// frame; that is left to the callers.
void CBattle::Render() {
  if (!m_renderer) return;
  // Clearing depth alone leaves the previous colours wherever nothing is drawn, so colour is
  // cleared as well when scene models are off or a full clear is asked for.
  if (node_shown(m_objects[1]) && node_shown(m_objects[2]))
    m_renderer->Clear(kClearDepth);
  else
    m_renderer->Clear(m_fullClear || !m_sceneModels ? kClearColourAndDepth : kClearDepth);

  // Units behind the camera are hidden while the scene draws.
  const CProjection* projection = m_camera ? m_camera->m_projection : nullptr;
  for (int32_t s = 0; s < kBattleUnitSlots; ++s) {
    CBattleObject* unit = GetObject(m_unitSlots[s]);
    if (!unit || !unit->m_node) continue;
    if (unit->m_node->m_hidden) {
      // Marks a unit that was hidden already, so that the loop after the scene does not reveal it.
      unit->m_shownBeforeCulling = 0;
      continue;
    }
    unit->m_shownBeforeCulling = 1;
    if (projection) {
      // The third row of the view matrix gives the depth along the view axis. With a row of (0, 0,
      // 1, -400), a unit at z 300 has depth -100 and is hidden, while one at z 360 has -40 and
      // stays, as the margin of 50 keeps units just behind the camera.
      const float* row = projection->m_view.m + 8;
      const float depth = row[0] * unit->m_x + row[1] * unit->m_y + row[2] * unit->m_z + row[3];
      if (depth < -50) unit->m_node->m_hidden = true;
    }
  }

  if (m_renderer->BeginScene()) {
    if (m_scene && projection) m_scene->Render(projection);
    // During the ending the scene itself is still rendered, so the fade-out shows, but the
    // objects' own Draw calls, the overlays and the field are left out.
    if (!m_ending) {
      for (CFightText* overlay : m_overlays)
        if (overlay) overlay->Draw();
      for (CBattleObject* object : m_objects)
        if (object) object->Draw();
      if (m_field) m_field->Draw();
    }
    m_renderer->EndScene();
  }
  // Shown again whether or not the scene could begin, so that a failed
  // frame never leaves a unit hidden for good.
  for (int32_t s = 0; s < kBattleUnitSlots; ++s) {
    CBattleObject* unit = GetObject(m_unitSlots[s]);
    if (unit && unit->m_node && unit->m_shownBeforeCulling) unit->m_node->m_hidden = false;
  }

  int32_t panel = 0;
  for (int32_t s = 0; s < kBattleUnitSlots && panel < kStatusPanels; ++s) {
    CBattleUnit* unit = GetUnit(s);
    if (!unit || unit->IsEnemy() || !m_panels[panel]) continue;
    // The panel takes the object-table index, not the unit slot. Panels are handed out in slot
    // order to party units only, so a unit that leaves moves the later ones up a panel.
    m_panels[panel]->SetUnit(m_unitSlots[s]);
    m_panels[panel]->Draw();
    ++panel;
  }
  if (m_menu) m_menu->Draw();
  if (m_messageBox) m_messageBox->Draw();
  if (m_cursor) m_cursor->Draw();

  if (m_renderer->Type() == RENDERER_SOFTWARE) {
    screen_render_into(m_renderer->GetFrameBuffer(), 640 * 2);
  } else {
    void* pixels = nullptr;
    int32_t pitch = 0;
    // The back buffer may be written only between lock and unlock, and its row pitch comes from
    // the lock, unlike the fixed 1280 bytes of the software frame buffer.
    if (m_display && m_display->LockBackBuffer(&pixels, &pitch)) {
      screen_render_into(pixels, pitch);
      m_display->UnlockBackBuffer();
    } else {
      // Not drawn this frame; the queue must not carry into the next.
      dlist_reset();
    }
  }
  frame_clear_count();
}

void CBattle::End() {
  CBattleHost* host = Host();
  // Set before the fade, whose updates would otherwise still start queued turns.
  m_ending = 1;
  if (m_result == 1 && host) host->PlayMusic("Track06.wav", 1, 40);
  for (CStatusPanel* panel : m_panels)
    if (panel) panel->m_shown = 0;
  if (m_menu) m_menu->SetActive(false);
  // Battle scripts are stopped before the fade, because Update goes on calling scr_tick and they
  // could still act on the fight.
  scr_kill_owner_threads(kBattleScriptOwner);

  // Runs from 60 down to below zero, which makes 61 updates.
  for (int32_t counter = kFadeOutUpdates; counter >= 0;) {
    bool stepped = false;
    if (frame_is_due()) {
      Update();
      --counter;
      stepped = true;
    }
    if (frame_should_draw() && m_renderer) {
      m_renderer->Clear(kClearDepth);
      // The scene's brightness follows the counter: 30 gives 0.5. The last update leaves the
      // counter at -1 before this draw, hence the clamp to 0.
      if (m_scene && m_scene->Root())
        m_scene->Root()->SetAllFactors(static_cast<float>(counter < 0 ? 0 : counter) /
                                       kFadeOutUpdates);
      Render();
      m_renderer->Present();
    }
    if (!stepped) Idle();
  }

  // Deleted only after the fade, since Update and Render use the menu on each pass.
  delete m_menu;
  m_menu = nullptr;

  if (m_result == 1) {
    auto* results = new CBattleResult(this);
    // The results screen takes over the input while it runs. The chain is emptied before the
    // screen is deleted, so no listener is left dangling.
    SetInputListener(results);
    results->Run();
    m_listeners = nullptr;
    delete results;
  }

  // The fallen get up with 1 HP (never above their MaxHP, never below 0).
  CPlayerData* party = m_setup ? m_setup->party : nullptr;
  // Covers all six party slots, although only the first three are placed on the field; members in
  // reserve are treated the same.
  for (int32_t slot = 0; party && slot < 6; ++slot) {
    const int32_t c = m_setup->partySlots[slot];
    CCharacter* ch = c == -1 ? nullptr : party->GetCharacter(c);
    if (!ch) continue;
    if (ch->m_hp < 1) {
      int32_t hp = 1;
      if (hp > ch->m_maxHP) hp = ch->m_maxHP;
      if (hp < 0) hp = 0;
      ch->m_hp = hp;
    }
    // Removes death, silence, paralysis, berserker, sleeping and blindness (0x28F). Confusion,
    // stone, poison, aging and enamor last beyond the fight.
    ch->m_status &= ~STATUS_CLEARED_AFTER_FIGHT;
  }

  // Objects go before the scene pool is reset and the materials and textures are dropped, so their
  // destructors still find these in place.
  DeleteFightObjects();

  for (int32_t row = kStatusKinds - 1; row >= 0; --row) {
    // The ids must be handed to the renderer before the array that holds them is freed.
    if (m_statusTextures[row] && m_renderer)
      m_renderer->DeleteTextures(m_statusTextureCounts[row], m_statusTextures[row]);
    delete[] m_statusTextures[row];
    m_statusTextures[row] = nullptr;
    m_statusTextureCounts[row] = 0;
  }
  for (CStatusPanel*& panel : m_panels) {
    delete panel;
    panel = nullptr;
  }

  if (m_scene) m_scene->ResetPool();
  // Every reference a script kept of this fight goes stale with the pool.
  battle_handles().Clear();
  if (m_sceneManager) m_sceneManager->ClearMaterials();
  if (m_renderer) {
    m_renderer->DeleteAllTextures();
    m_renderer->EvictTextures();
  }

  delete m_messageBox;
  m_messageBox = nullptr;
  delete m_apBorder;
  m_apBorder = nullptr;
  delete m_apBar;
  m_apBar = nullptr;
  delete m_cursor;
  m_cursor = nullptr;
  pop_font();
  if (host) host->FadeOutMusic(70);
}

void CBattle::DeleteFightObjects() {
  for (int32_t i = kBattleOverlays - 1; i >= 0; --i) {
    CFightText* overlay = m_overlays[i];
    // The entry is cleared before the delete, so code reached from the destructor finds null in
    // the table and not a half-destroyed object.
    m_overlays[i] = nullptr;
    delete overlay;
  }
  for (int32_t i = kBattleObjects - 1; i >= 0; --i) {
    CBattleObject* object = m_objects[i];
    m_objects[i] = nullptr;
    delete object;
  }
  // Party units that left the field are no longer in the table.
  for (CBattleUnit*& unit : m_departed) {
    delete unit;
    unit = nullptr;
  }
  for (int32_t& slot : m_unitSlots) slot = -1;
  m_activeUnit = nullptr;
  // The listeners were units and the menu, all gone now; the next fight
  // builds its chain afresh.
  m_listeners = nullptr;
}

// ---- the turn ring

void CBattle::QueueTurn(CBattleUnit* unit) {
  const uint32_t write = m_ringWrite % kTurnRing;
  // One place stays unused so that a full ring differs from an empty one: with read at 3 and write
  // at 2, (2 + 1) % 16 equals 3 and the turn is dropped.
  if ((write + 1) % kTurnRing == m_ringRead % kTurnRing) return;  // full: dropped
  m_turnRing[write] = unit;
  m_ringWrite = (write + 1) % kTurnRing;
}

void CBattle::RemoveFromTurnQueue(CBattleUnit* unit) {
  for (uint32_t i = m_ringRead % kTurnRing; i != m_ringWrite % kTurnRing; i = (i + 1) % kTurnRing) {
    if (m_turnRing[i] == unit) {
      // The entry is blanked in place, which keeps the order and both indexes valid; Update passes
      // over it. Only the first entry of the unit is removed.
      m_turnRing[i] = nullptr;
      return;
    }
  }
}

// ---- monsters a script adds

CBattleUnit* CBattle::AddMonster(int32_t type) {
  int32_t object = -1, slot = -1;
  for (int32_t i = 0; i < kBattleObjects && object < 0; ++i)
    if (!m_objects[i]) object = i;
  for (int32_t i = 0; i < kBattleUnitSlots && slot < 0; ++i)
    if (m_unitSlots[i] == -1) slot = i;
  if (object < 0 || slot < 0) return nullptr;
  auto* unit = new CBattleUnit(this, type, slot);
  m_objects[object] = unit;
  m_unitSlots[slot] = object;

  // A unit as wide as the field (or of a nonsense size) has no place on it,
  // and a full field is given up after a bounded search: the monster is not
  // added and the fight goes on without it.
  const int32_t w = unit->m_width, h = unit->m_height;
  bool placed = false;
  int32_t x = 0, y = 0;
  if (w >= 0 && w < kFieldSize && h >= 0 && h < kFieldSize) {
    for (int32_t i = 0; i < kPlacementDraws && !placed; ++i) {
      // The range leaves room for the unit's size: with a width of 2, x runs from 0 to 17. It also
      // explains the size test above, since a width of 20 would divide by zero.
      x = battle_rand() % (kFieldSize - w);
      y = battle_rand() % (kFieldSize - h);
      placed = m_field->IsAreaFree(x, y, w, h);
    }
    // The sweep goes row by row over the same range of corners. With width and height 2 there are
    // 18 columns, so cell 40 is x 4, y 2.
    for (int32_t cell = 0; cell < (kFieldSize - w) * (kFieldSize - h) && !placed; ++cell) {
      x = cell % (kFieldSize - w);
      y = cell / (kFieldSize - w);
      placed = m_field->IsAreaFree(x, y, w, h);
    }
  }
  if (!placed) {
    // Both table entries are taken back before the delete, so neither Update nor GetUnit can reach
    // the discarded unit.
    m_objects[object] = nullptr;
    m_unitSlots[slot] = -1;
    delete unit;
    return nullptr;
  }
  unit->m_flags |= UNIT_ENEMY;
  unit->PlaceAt(x, y);
  unit->SetRotation(0, 1, 0);
  unit->FadeIn(kFadeInUpdates);
  return unit;
}
