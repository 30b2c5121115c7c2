/*
 * Passes the interface's requests on to the sprite lists, cursor, sound, voice and script calls.
 * Screen sprites are known to callers only by handle, and each call looks the handle up again, so
 * a handle whose sprite is gone leads to no action, not to a stale pointer. Callers reach the
 * object through ui_services, which returns the built-in one until another is installed.
 */
#include "ui/ui_services.h"

#include "engine/objdef/objdef.h"
#include "engine/script/script_sched.h"
#include "engine/sound/sound_list.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/game_services.h"
#include "game/game_settings.h"
#include "game/map_object_kinds.h"
#include "game/sprite.h"
#include "game/sprite_list.h"

namespace {
// Null for handle 0 or without a list, so the methods below need only one test.
CSprite* find_sprite(uint32_t handle) {
  CSpriteList* list = GetUISpriteList();
  return list && handle ? list->Find(handle) : nullptr;
}
}  // namespace

uint32_t CUiServices::CreateScreenSprite(int32_t objectDef, int32_t x16, int32_t y16, int32_t layer) {
  CSpriteList* list = GetUISpriteList();
  if (!list) return 0;
  CSprite* sprite = list->Create(nullptr, 0, x16, y16, 0, objectDef);
  if (!sprite) return 0;
  // Only a CScreenSprite has the layer set; a sprite of another class is still returned by handle,
  // without it.
  if (auto* screen = dynamic_cast<CScreenSprite*>(sprite)) screen->m_layer = layer;
  return sprite->m_handle;
}

bool CUiServices::ScreenSpriteExists(uint32_t handle) { return find_sprite(handle) != nullptr; }

ShapeRecord* CUiServices::ScreenSpriteImage(uint32_t handle) {
  CSprite* sprite = find_sprite(handle);
  if (!sprite) return nullptr;
  // A set shape wins over the definition. Otherwise each link down to the first frame is checked,
  // as a definition may lack sprites or frames.
  if (sprite->m_fixedShape) return sprite->m_fixedShape;
  const ObjectDef* def = sprite->m_def;
  return def && def->sprites && def->sprites->frames ? def->sprites->frames->shape : nullptr;
}

void CUiServices::SetScreenSpriteShape(uint32_t handle, int32_t objectDef) {
  if (CSprite* sprite = find_sprite(handle)) sprite->SetShape(objectDef);
}

void CUiServices::RemoveScreenSprite(uint32_t handle) {
  if (CSpriteList* list = GetUISpriteList(); list && handle) list->Remove(handle);
}

uint32_t CUiServices::CreateChildScreenSprite(uint32_t parent, int32_t objectDef, int32_t x16, int32_t y16,
                                             int32_t layer) {
  CSpriteList* list = GetUISpriteList();
  if (!list) return 0;
  // With parent 0 this is the same call that CreateScreenSprite makes, so the sprite has no
  // parent.
  CSprite* sprite = list->Create(nullptr, parent, x16, y16, 0, objectDef);
  if (!sprite) return 0;
  if (auto* screen = dynamic_cast<CScreenSprite*>(sprite)) screen->m_layer = layer;
  return sprite->m_handle;
}

void CUiServices::MoveScreenSpriteTree(uint32_t handle, int32_t dx16, int32_t dy16) {
  if (CSprite* sprite = find_sprite(handle)) sprite->MoveTree(dx16, dy16);
}

void CUiServices::SetScreenSpriteTreeVisible(uint32_t handle, bool visible) {
  if (CSprite* sprite = find_sprite(handle)) sprite->SetVisibleTree(visible);
}

void CUiServices::SetScreenSpriteVisible(uint32_t handle, bool visible) {
  if (CSprite* sprite = find_sprite(handle)) {
    // Changes the flag on this sprite alone; SetScreenSpriteTreeVisible is the call that includes
    // the children.
    if (visible)
      sprite->m_flags &= ~SPR_HIDDEN;
    else
      sprite->m_flags |= SPR_HIDDEN;
  }
}

void CUiServices::SetScreenSpritePosition(uint32_t handle, int32_t x16, int32_t y16) {
  if (CSprite* sprite = find_sprite(handle)) sprite->SetPosition(x16, y16);
}

void CUiServices::SetScreenSpriteClip(uint32_t handle, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The cast gives null both for a missing sprite and for one that is not of the clipped class, so
  // either is ignored.
  if (auto* clipped = dynamic_cast<CClippedScreenSprite*>(find_sprite(handle)))
    clipped->SetClipRect(x, y, width, height);
}

uint32_t CUiServices::PointerHeldWord() {
  CCursor* cursor = GetCursor();
  return cursor ? cursor->TakeHeldWord() : 0;
}

// The talking characters on the map that speak for the role turn back to
// the facing they had before the talk.
void CUiServices::RestoreTalkerFacing(int32_t roleSequence) {
  CSpriteList* list = GetSpriteList();
  // Role 0 is turned away because it would match each character whose role is 0.
  if (!list || roleSequence == 0) return;
  // Slots count from 1 and the last one is included. The loop does not stop at a match, so several
  // characters with the same role all turn back.
  for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
    if (auto* npc = dynamic_cast<CNpcObject*>(list->SlotSprite(slot)))
      if (npc->m_role == roleSequence) npc->RestoreFacing();
}

void CUiServices::StopVoice() { game_services()->StopVoice(); }

int32_t CUiServices::SoundVolume() {
  const CGameSettings* settings = GetGameSettings();
  return settings ? settings->GetSoundVolume() : 255;
}
// Asks SoundVolume through the virtual call, so a subclass that overrides only the volume changes
// how these sounds play.
void CUiServices::PlaySound(int32_t index) { snd_play_index(index, SoundVolume()); }
int32_t CUiServices::CallScript(int32_t owner, const char* name, std::initializer_list<int32_t> args) {
  return scr_call_by_name(owner, name, args);
}

namespace {
CUiServices g_defaultServices;
// Starts at the defaults, and ui_set_services swaps a null for them, so callers can use the
// pointer without a check.
CUiServices* g_services = &g_defaultServices;
}  // namespace

CUiServices* ui_services() { return g_services; }
void ui_set_services(CUiServices* services) { g_services = services ? services : &g_defaultServices; }
