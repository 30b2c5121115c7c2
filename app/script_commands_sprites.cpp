// Script commands on sprites: queries and settings, animation, timed
// effects, creation and removal, and the screen sprites of menus.
#include <cmath>
#include <cstring>
#include <limits>

#include "app/game_play_process.h"
#include "app/script_commands_map.h"
#include "engine/objdef/objdef.h"
#include "engine/script/script_sched.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"

// A full turn is 256 script units, and the result holds the angle in 1/65536 units within 24 bits.
// 64 gives 0x400000. -64 gives 0xC00000, because fmod keeps the sign and the mask then wraps the
// negative value. SetFacing, CreateAt and Create all store facings made here.
int32_t ScriptFacing(float angle) {
  // NaN and infinity have no integer value to convert to, so they give facing 0.
  if (!std::isfinite(angle)) return 0;
  // Whole turns drop out of the mask, so taking them off first keeps the
  // product in range without changing the low 24 bits.
  const double a = std::fmod(static_cast<double>(angle), 256.0) * 65536.0;
  return static_cast<int32_t>(static_cast<int64_t>(a) & 0xFFFFFF);
}

namespace {

// Each command looks its handle up afresh and gets null when there is no such object, so every use
// of the result is guarded. Map sprites and screen sprites have separate lookups.
CSprite* Obj(int32_t h) { return ScriptMapSprite(h); }
CSprite* ScreenObj(int32_t h) { return ScriptScreenSprite(h); }
float ToFloat(int32_t fixed) { return ScriptFromFixed(fixed); }
// Added as unsigned words, so a position pushed past the 32-bit range wraps instead of overflowing
// a signed value.
int32_t Add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
// Whole pixels to 16.16 fixed point. The shift is made on an unsigned word so that negative input
// works too: -3 gives -196608.
int32_t Pixels(int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) << 16); }
// Red keeps its top five bits in bits 11 to 15, green its top six in 5 to 10, blue its top five in
// 0 to 4. (255, 128, 0) gives 0xF800 | 0x0400 = 0xFC00. Components are masked, not clamped, so a
// red of 256 counts as 0.
int32_t Pack565(int32_t r, int32_t g, int32_t b) {
  return static_cast<int32_t>(((static_cast<uint32_t>(r) & 248u) << 8) | ((static_cast<uint32_t>(g) & 252u) << 3) |
                              ((static_cast<uint32_t>(b) & 255u) >> 3));
}
// A timed effect of 0 or fewer updates would divide by its length: it runs
// for one update instead, reaching its end value at once.
int32_t Frames(int32_t n) { return n < 1 ? 1 : n; }

// ---- queries and settings

int32_t GetOwner() { return scr_current_owner(); }
// The position and facing getters answer 0 for a missing object, which a script cannot tell from a
// real 0.
float GetX(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_x) : 0.0f; }
float GetY(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_y) : 0.0f; }
float GetZ(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_z) : 0.0f; }
float GetFacing(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_facing) : 0.0f; }
// The three axis setters write the field directly, while the SetPosition command goes through the
// sprite's own method.
void SetX(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_x = ScriptToFixed(v); }
void SetY(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_y = ScriptToFixed(v); }
void SetZ(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_z = ScriptToFixed(v); }
void SetFacing(int32_t o, float a) { if (CSprite* s = Obj(o)) s->m_facing = ScriptFacing(a); }
// g is stored as given, without the fixed-point conversion that positions and velocities get.
void SetGravity(int32_t o, int32_t g) { if (CSprite* s = Obj(o)) s->m_gravity = g; }

// A sprite has three script variables; an index beyond them names nothing.
void SetVar(int32_t o, int32_t i, int32_t v) {
  CSprite* s = Obj(o);
  if (s && i >= 0 && i < 3) s->m_vars[i] = v;
}
int32_t GetVar(int32_t o, int32_t i) {
  CSprite* s = Obj(o);
  return s && i >= 0 && i < 3 ? s->m_vars[i] : 0;
}

void SetVelocity(int32_t o, float vx, float vy, float vz) {
  if (CSprite* s = Obj(o)) {
    s->m_velX = ScriptToFixed(vx);
    s->m_velY = ScriptToFixed(vy);
    s->m_velZ = ScriptToFixed(vz);
  }
}
// The vertical velocity is left as it was; SetVelocity replaces all three.
void SetVelocityXY(int32_t o, float vx, float vy) {
  if (CSprite* s = Obj(o)) {
    s->m_velX = ScriptToFixed(vx);
    s->m_velY = ScriptToFixed(vy);
  }
}
void SetVelocityX(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_velX = ScriptToFixed(v); }
void SetVelocityY(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_velY = ScriptToFixed(v); }
void SetVelocityZ(int32_t o, float v) { if (CSprite* s = Obj(o)) s->m_velZ = ScriptToFixed(v); }
float GetVelocityX(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_velX) : 0.0f; }
float GetVelocityY(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_velY) : 0.0f; }

void SetScale(int32_t o, float sx, float sy) {
  if (CSprite* s = Obj(o)) {
    s->m_scaleX = ScriptToFixed(sx);
    s->m_scaleY = ScriptToFixed(sy);
  }
}
// A missing object reads as scale 1, the neutral value, not 0.
float GetScaleX(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_scaleX) : 1.0f; }
float GetScaleY(int32_t o) { CSprite* s = Obj(o); return s ? ToFloat(s->m_scaleY) : 1.0f; }

void SetFlag30(int32_t o, int32_t on) {
  if (CSprite* s = Obj(o)) s->m_flags = on ? (s->m_flags | SPR_SCRIPT_MARK) : (s->m_flags & ~SPR_SCRIPT_MARK);
}
void ChangeSpriteFlags(int32_t o, int32_t set, int32_t clear) {
  // Setting comes before clearing, so a bit named in both ends up clear: flags 1 with set 6 and
  // clear 2 give 7, then 5.
  if (CSprite* s = Obj(o)) s->m_flags = (s->m_flags | static_cast<uint32_t>(set)) & ~static_cast<uint32_t>(clear);
}
int32_t GetSpriteFlags(int32_t o) { CSprite* s = Obj(o); return s ? static_cast<int32_t>(s->m_flags) : 0; }
void SetAlpha(int32_t o, int32_t a) {
  if (CSprite* s = Obj(o)) {
    // The sprite is marked shaded along with its alpha, as StartFade does too. The mark stays on
    // whatever alpha is given, 0 included.
    s->m_flags |= SPR_SHADED;
    s->m_alpha = a;
  }
}
int32_t GetAlpha(int32_t o) { CSprite* s = Obj(o); return s ? s->m_alpha : 0; }
void SetTintColour(int32_t o, int32_t r, int32_t g, int32_t b) { if (CSprite* s = Obj(o)) s->m_tintColour = Pack565(r, g, b); }
void SetHighlightColour(int32_t o, int32_t r, int32_t g, int32_t b) {
  if (CSprite* s = Obj(o)) s->m_highlightColour = Pack565(r, g, b);
}
void SetDisplacement(int32_t o, int32_t a, int32_t b) {
  // Two values share one word, b in the upper 16 bits and a in the lower: a = 3 and b = 2 give
  // 0x20003.
  if (CSprite* s = Obj(o)) s->m_displacement = (static_cast<uint32_t>(b) << 16) | static_cast<uint32_t>(a);
}
// Only exactly 1 turns this on, whereas SetFlag30 accepts any value but 0.
void SetClickable(int32_t o, int32_t on) { if (CSprite* s = Obj(o)) s->m_hitTestable = on == 1 ? 1 : 0; }
int32_t GetObjectNumber(int32_t o) { CSprite* s = Obj(o); return s ? s->m_defId : 0; }
float GetDepthScaleOf(int32_t o) {
  CSprite* s = Obj(o);
  CStage* stage = GetCurrentMap();
  // Without the object or a current stage the scale is 1. DepthScaleAt answers 0 when there is no
  // stage, so the two differ in that case.
  if (!s || !stage) return 1.0f;
  // The stage is asked by whole pixel row, so the fraction of y is dropped first.
  return ToFloat(stage->GetScaleAt(s->m_y >> 16));
}
float DepthScaleAt(float y) {
  CStage* stage = GetCurrentMap();
  return stage ? ToFloat(stage->GetScaleAt(ScriptToFixed(y) >> 16)) : 0.0f;
}

// ---- creation and life

int32_t CreateAt(int32_t def, int32_t other, float dz, float facing) {
  CSpriteList* list = GetSpriteList();
  CSprite* o = Obj(other);
  // The other object supplies the position, so nothing is created without it.
  if (!list || !o) return 0;
  // The new sprite starts at the other's x and y, with dz added to its z. The second argument is
  // 0, where Create passes its parent handle.
  CSprite* s = list->Create(GetCurrentMap(), 0, o->m_x, o->m_y, Add(o->m_z, ScriptToFixed(dz)), def);
  if (!s) return 0;
  s->m_facing = ScriptFacing(facing);
  return static_cast<int32_t>(s->m_handle);
}
int32_t Create(int32_t def, int32_t parent, float x, float y, float z, float facing) {
  CSpriteList* list = GetSpriteList();
  if (!list) return 0;
  // The parent handle is passed on as the script gave it; it is not looked up here first.
  CSprite* s = list->Create(GetCurrentMap(), static_cast<uint32_t>(parent), ScriptToFixed(x), ScriptToFixed(y),
                            ScriptToFixed(z), def);
  if (!s) return 0;
  // The list's Create takes no facing, so it is set on the new sprite afterwards.
  s->m_facing = ScriptFacing(facing);
  return static_cast<int32_t>(s->m_handle);
}
// The object may be the one whose method runs this script, or the leader a
// walk of the world's is about: the removal waits for the update's safe
// point. 1 when the object was there to be removed.
int32_t Remove(int32_t o) {
  if (!Obj(o)) return 0;
  // The deferred step keeps the handle, not the pointer, and fetches the list again when it runs,
  // since either may be gone by then. Until that point the object is still in the list, so code
  // after this call can still meet it.
  const uint32_t h = static_cast<uint32_t>(o);
  game_defer([h] {
    if (CSpriteList* list = GetSpriteList()) list->Remove(h);
  });
  return 1;
}
int32_t Exists(int32_t o) {
  CSpriteList* list = GetSpriteList();
  return list && list->IsValid(static_cast<uint32_t>(o)) ? 1 : 0;
}

// ---- animation and shape

void SetShape(int32_t o, int32_t def) { if (CSprite* s = Obj(o)) s->SetShape(def); }
void SetAction(int32_t o, const char* name) { if (CSprite* s = Obj(o)) s->SetAction(name); }
// The script gets its own copy: the sprite may change its action or be gone
// before the script reads the text.
const char* GetAction(int32_t o) {
  // One buffer serves every call, so the next GetAction overwrites the text; a caller must be done
  // with it or have copied it by then. The extra byte holds a terminator even when the action
  // fills its whole field.
  static char copy[kSpriteActionSize + 1];
  // A missing object gives an empty text, never null.
  copy[0] = 0;
  if (CSprite* s = Obj(o)) {
    std::memcpy(copy, s->m_action, kSpriteActionSize);
    copy[kSpriteActionSize] = 0;
  }
  return copy;
}
void PlayOnce(int32_t o, const char* name) { if (CSprite* s = Obj(o)) s->PlayOnce(name); }
int32_t GetFrameNumber(int32_t o) {
  CSprite* s = Obj(o);
  // A missing object answers 1, while an object that has no frame answers 0.
  if (!s) return 1;
  return s->m_frame ? static_cast<int32_t>(s->m_frame->ordinal) : 0;
}
void SetFrameNumber(int32_t o, int32_t n) { if (CSprite* s = Obj(o)) s->SetFrameNumber(n); }
ScriptResult WaitAction(CScriptThread*, const ScriptArg* a, int32_t n) {
  // This command reads the raw argument list, so it must allow for a short one: a missing handle
  // becomes 0 and a missing name an empty text.
  const int32_t o = n > 0 ? a[0].Int() : 0;
  const char* name = n > 1 ? a[1].Str() : "";
  // Nothing blocks here: the call only files the wait with its two values and returns. The object
  // goes in as a handle, not a pointer, and is not looked up at this point.
  scr_wait(WAIT_ACTION, 2, {ScriptWaitValue::Int(o), ScriptWaitValue::Text(name)});
  return ScriptResult::None();
}
void SetFixedShape(int32_t o, const char* name) { if (CSprite* s = Obj(o)) s->SetFixedShape(name); }

// ---- timed effects

void RemoveAfter(int32_t o, int32_t n) {
  if (CSprite* s = Obj(o)) {
    // The effect kind is replaced whole, so a fade, move or zoom that was set before is dropped.
    // The count is stored as given, without passing through Frames.
    s->m_effectKind = SPR_EFFECT_REMOVE;
    s->m_effectCount = n;
  }
}
// Shared by Fade and FadeScreenSprite, which hand over their lookup result unchecked; hence the
// null test.
void StartFade(CSprite* s, int32_t out, int32_t frames) {
  if (!s) return;
  frames = Frames(frames);
  s->m_flags |= SPR_SHADED;
  // Count and length start from the same bounded number, so they agree when the effect begins.
  s->m_effectCount = frames;
  s->m_fadeLength = frames;
  // out both picks the direction and gives the starting level. An out of 20 sets alpha to 20 and
  // fades out from there; 0 sets alpha to 0 and fades in with level 32.
  if (out != 0) {
    s->m_effectKind = SPR_EFFECT_FADE_OUT;
    s->m_fadeLevel = out;
    s->m_alpha = out;
  } else {
    s->m_effectKind = SPR_EFFECT_FADE_IN;
    s->m_fadeLevel = 32;
    s->m_alpha = 0;
  }
}
void Fade(int32_t o, int32_t out, int32_t frames) { StartFade(Obj(o), out, frames); }
void FaceObject(int32_t o, int32_t other) {
  CSprite* s = Obj(o);
  CSprite* t = Obj(other);
  if (s && t) s->FaceToward(t);
}
void FacePoint(int32_t o, float x, float y) {
  // Both points are cut to whole pixels before the angle is taken, and the result is held to the
  // same 24 bits as ScriptFacing.
  if (CSprite* s = Obj(o))
    s->m_facing = GetFacingAngle(s->m_x >> 16, s->m_y >> 16, ScriptToFixed(x) >> 16, ScriptToFixed(y) >> 16) & 0xFFFFFF;
}
void PlaceAround(int32_t o, int32_t other, float angle, float distance, float height) {
  CSprite* s = Obj(o);
  CSprite* t = Obj(other);
  if (!s || !t) return;
  // 256 script units make a turn, so pi / 128 turns them into radians. Angle 64 is a quarter turn:
  // with distance 10 the object lands 10 pixels further along y and level in x. Its facing is not
  // changed.
  const double a = static_cast<double>(angle) * M_PI / 128.0;
  s->m_x = Add(t->m_x, ScriptToFixed(static_cast<float>(std::cos(a) * distance)));
  s->m_y = Add(t->m_y, ScriptToFixed(static_cast<float>(std::sin(a) * distance)));
  s->m_z = Add(t->m_z, ScriptToFixed(height));
}
void MoveBy(int32_t o, float dx, float dy, float dz) {
  if (CSprite* s = Obj(o)) {
    s->m_x = Add(s->m_x, ScriptToFixed(dx));
    s->m_y = Add(s->m_y, ScriptToFixed(dy));
    s->m_z = Add(s->m_z, ScriptToFixed(dz));
  }
}
void SetPosition(int32_t o, float x, float y) { if (CSprite* s = Obj(o)) s->SetPosition(ScriptToFixed(x), ScriptToFixed(y)); }

// ---- screen sprites

void ZoomScreenSprite(int32_t o, int32_t sx0, int32_t sy0, int32_t sx1, int32_t sy1, int32_t frames) {
  CSprite* s = ScreenObj(o);
  if (!s) return;
  frames = Frames(frames);
  // These scales are already fixed point, 65536 for 1.0, and are stored without conversion;
  // SetScale takes floats instead.
  s->m_scaleFromX = sx0;
  s->m_scaleFromY = sy0;
  s->m_scaleToX = sx1;
  s->m_scaleToY = sy1;
  s->m_scaleLength = frames;
  // The starting scale is applied at once, so the sprite does not keep its old size until its next
  // update.
  s->m_scaleX = sx0;
  s->m_scaleY = sy0;
  // Effect kinds combine as bits, so a move or fade already set stays on beside the zoom; a kind
  // of 0 or less counts as none. StartFade replaces the kind, so to combine a fade with a zoom or
  // move, the fade must be started first.
  s->m_effectKind = (s->m_effectKind > 0 ? s->m_effectKind : 0) | SPR_EFFECT_SCALE;
  // Combined effects share this one count, so the latest call sets it for all of them, while each
  // keeps a length of its own.
  s->m_effectCount = frames;
}
int32_t CreateScreenSprite(int32_t def, int32_t x, int32_t y) {
  CSpriteList* list = GetUISpriteList();
  if (!list) return 0;
  // Screen sprites live in the interface's list and belong to no stage. x and y are whole pixels
  // here, unlike in MoveScreenSprite.
  CSprite* s = list->Create(nullptr, 0, Pixels(x), Pixels(y), 0, def);
  return s ? static_cast<int32_t>(s->m_handle) : 0;
}
void FadeScreenSprite(int32_t o, int32_t out, int32_t frames) { StartFade(ScreenObj(o), out, frames); }
void MoveScreenSprite(int32_t o, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t frames) {
  CSprite* s = ScreenObj(o);
  if (!s) return;
  frames = Frames(frames);
  s->m_moveFromX = x1;
  s->m_moveFromY = y1;
  s->m_moveToX = x2;
  s->m_moveToY = y2;
  s->m_moveLength = frames;
  // The sprite jumps to the start point at once. These coordinates are fixed point already, so 100
  // pixels is 6553600.
  s->SetPosition(x1, y1);
  s->m_effectKind = (s->m_effectKind > 0 ? s->m_effectKind : 0) | SPR_EFFECT_MOVE;
  s->m_effectCount = frames;
}

}  // namespace

// The gaps in these ids, such as 303 to 308 and 313 to 315, are filled by
// RegisterMapObjectCommands; a new id must be free in both blocks.
void RegisterSpriteCommands() {
  scr_register_native(256, scr_native<&GetOwner>);
  scr_register_native(257, scr_native<&GetX>);
  scr_register_native(258, scr_native<&GetY>);
  scr_register_native(259, scr_native<&GetZ>);
  scr_register_native(260, scr_native<&GetFacing>);
  scr_register_native(261, scr_native<&SetX>);
  scr_register_native(262, scr_native<&SetY>);
  scr_register_native(263, scr_native<&SetZ>);
  scr_register_native(264, scr_native<&SetFacing>);
  scr_register_native(265, scr_native<&SetGravity>);
  scr_register_native(266, scr_native<&CreateAt>);
  scr_register_native(267, scr_native<&Create>);
  scr_register_native(268, scr_native<&Remove>);
  scr_register_native(269, scr_native<&Exists>);
  scr_register_native(270, scr_native<&SetVar>);
  scr_register_native(271, scr_native<&GetVar>);
  scr_register_native(272, scr_native<&SetVelocity>);
  scr_register_native(273, scr_native<&SetVelocityXY>);
  scr_register_native(278, scr_native<&ZoomScreenSprite>);
  scr_register_native(279, scr_native<&SetScale>);
  scr_register_native(280, scr_native<&SetShape>);
  scr_register_native(281, scr_native<&SetAction>);
  scr_register_native(282, scr_native<&GetAction>);
  scr_register_native(283, scr_native<&PlayOnce>);
  scr_register_native(284, scr_native<&SetFlag30>);
  scr_register_native(285, scr_native<&ChangeSpriteFlags>);
  scr_register_native(286, scr_native<&SetAlpha>);
  scr_register_native(287, scr_native<&RemoveAfter>);
  scr_register_native(288, scr_native<&Fade>);
  scr_register_native(289, scr_native<&FaceObject>);
  scr_register_native(290, scr_native<&GetVelocityX>);
  scr_register_native(291, scr_native<&GetVelocityY>);
  scr_register_native(292, scr_native<&GetScaleX>);
  scr_register_native(293, scr_native<&GetScaleY>);
  scr_register_native(294, scr_native<&PlaceAround>);
  scr_register_native(295, scr_native<&MoveBy>);
  scr_register_native(297, scr_native<&SetTintColour>);
  scr_register_native(298, scr_native<&SetPosition>);
  scr_register_native(299, scr_native<&GetFrameNumber>);
  scr_register_native(300, scr_native<&SetFrameNumber>);
  // Registered without the scr_native wrapper, because WaitAction already takes the thread and the
  // raw arguments itself.
  scr_register_native(301, WaitAction);
  scr_register_native(302, scr_native<&FacePoint>);
  scr_register_native(309, scr_native<&SetHighlightColour>);
  scr_register_native(310, scr_native<&SetFixedShape>);
  scr_register_native(311, scr_native<&SetDisplacement>);
  scr_register_native(312, scr_native<&GetAlpha>);
  scr_register_native(316, scr_native<&SetClickable>);
  scr_register_native(318, scr_native<&GetSpriteFlags>);
  scr_register_native(319, scr_native<&SetVelocityX>);
  scr_register_native(320, scr_native<&SetVelocityY>);
  scr_register_native(321, scr_native<&SetVelocityZ>);
  scr_register_native(322, scr_native<&GetObjectNumber>);
  scr_register_native(323, scr_native<&GetDepthScaleOf>);
  scr_register_native(324, scr_native<&DepthScaleAt>);
  scr_register_native(411, scr_native<&CreateScreenSprite>);
  scr_register_native(412, scr_native<&FadeScreenSprite>);
  scr_register_native(414, scr_native<&MoveScreenSprite>);
}
