/*
 * Keeps a sprite's state and carries it from one update to the next: the timed effect first, then
 * movement and gravity, then the animation. A definition supplies chains of frames; SetShape,
 * SetAction and PlayOnce choose where a chain begins, and EnterFrame puts the sprite on a frame
 * with its picture, sound and script call. CurrentShape turns the frame and the facing into the
 * picture to show. Other sprites are reached by handle through a sprite list, so a handle that no
 * longer resolves is passed over. One routine both writes and reads the save chunk, and after
 * reading it finds the definition and frame pointers again.
 */
#include "game/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/error.h"
#include "engine/objdef/objdef.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/sound/sound_list.h"
#include "game/game_settings.h"
#include "game/sprite_list.h"
#include "game/stage.h"

namespace {

// A chain of frames of duration 0 that closes into a ring would otherwise
// be followed for ever.
constexpr int32_t kMaxZeroFrames = 4096;

// The whole array is zeroed first because SetAction compares all 12 bytes with memcmp. Names are
// cut to 11 characters, and null becomes an empty name.
void CopyName(char (&to)[kSpriteActionSize], const char* from) {
  std::memset(to, 0, sizeof to);
  if (from) std::strncpy(to, from, sizeof to - 1);
}

int32_t SoundVolume() {
  const CGameSettings* settings = GetGameSettings();
  return settings ? settings->GetSoundVolume() : 0;
}

// The value a timed effect reaches with c updates of len left, from `from`
// to `to`; a length of 0 gives the end value at once.
int32_t Lerp(int32_t from, int32_t to, int32_t c, int32_t len) {
  if (len == 0) return to;
  // The product of the distance and c is taken in 128 bits so that it cannot overflow. From 0 to
  // 100 with 3 of 4 updates left gives 100 - 100 x 3 / 4 = 25, and c = 0 gives exactly the end
  // value.
  __int128 v = static_cast<__int128>(to) - static_cast<__int128>(static_cast<int64_t>(to) - from) * c / len;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

}  // namespace

// One layer for every 8 map pixels: y 0 is layer 2100, y 800 is layer 2000, and from y 16800
// upward it is 0. A smaller y gives a higher layer, drawn nearer.
int32_t SpriteLayerForY(int32_t y) { return std::clamp(2100 - ((y >> 16) >> 3), 0, kSpriteTopLayer); }

int32_t GetFacingAngle(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // atan2 gives -128 to 128 units, and the mask brings negative ones into 0 to 255: straight down
  // is -64, which becomes 192. The slightly short pi puts exact quarter turns just past the whole
  // number, so truncation does not lose a unit. Equal points give 0.
  double a = std::atan2(static_cast<double>(y1) - y0, static_cast<double>(x1) - x0) / 3.1415926535 * 128.0;
  int32_t units = static_cast<int32_t>(std::trunc(a));
  return (units & 255) << 16;
}

CSprite::CSprite()
    : m_defId(0), m_type(0), m_handle(0), m_parent(0), m_x(0), m_y(0), m_z(0), m_sizeX(0), m_sizeY(0),
      m_sizeZ(0), m_velX(0), m_velY(0), m_velZ(0), m_gravity(0x8000), m_hitTestable(0), m_effectKind(0),
      m_effectCount(0), m_fadeLength(0), m_fadeLevel(0), m_moveMark(0), m_moveLength(0), m_moveFromX(0),
      m_moveFromY(0), m_moveToX(0), m_moveToY(0), m_scaleLength(0), m_scaleFromX(0), m_scaleFromY(0),
      m_scaleToX(0), m_scaleToY(0), m_flags(0), m_alpha(16), m_scaleX(0x10000), m_scaleY(0x10000),
      m_displacement(3), m_highlightColour(0xF800), m_highlightStrength(32), m_highlightStep(-1),
      m_tintColour(0xFFFF), m_def(nullptr), m_frame(nullptr), m_frameShapes(nullptr), m_fixedShape(nullptr),
      m_stage(nullptr), m_action{}, m_lastAction{}, m_oneShot{}, m_frameTime(0), m_facing(0), m_vars{},
      m_directionStep(8) {}

CSprite::~CSprite() {}

// --- animation ---

void CSprite::EnterFrame(ObjFrame* frame, bool effects) {
  // The frame, its shapes and its time are all set before the effects, so the sound and the script
  // call come when the sprite already stands on the new frame.
  m_frame = frame;
  m_frameShapes = frame->shape;
  m_frameTime = frame->duration;
  if (!effects) return;
  if (frame->sound > 0) snd_queue(frame->sound, SoundVolume());
  // The script gets the handle, not a pointer, and looks the sprite up for itself.
  if (frame->scriptFunction) scr_call_by_name(static_cast<int32_t>(m_handle), frame->scriptFunction);
}

void CSprite::SetAction(const char* name) {
  char cut[kSpriteActionSize];
  CopyName(cut, name);
  // Asking for the action already set does nothing, so callers may repeat it every update without
  // restarting the animation. Names that agree in their first 11 characters count as the same
  // action.
  if (std::memcmp(cut, m_action, sizeof cut) == 0) return;
  std::memcpy(m_lastAction, cut, sizeof cut);
  std::memcpy(m_action, cut, sizeof cut);
  if (!m_def) return;
  if (ObjFrame* first = objdef_sprite_id(m_def, cut)) EnterFrame(first, true);
}

// Leaves m_action alone, so Update can return to it afterwards. A filled m_oneShot is what makes
// AdvanceFrame report -1 at the end of the chain. Unlike SetAction, the same name starts again
// from its first frame.
void CSprite::PlayOnce(const char* name) {
  CopyName(m_oneShot, name);
  if (!m_def) return;
  if (ObjFrame* first = objdef_sprite_id(m_def, m_oneShot)) EnterFrame(first, true);
}

void CSprite::SetShape(int32_t id) {
  ObjectDef* def = objdef_find(id);
  // An unknown id leaves the sprite as it was.
  if (!def) return;
  m_defId = id;
  m_sizeX = def->spaceX;
  m_sizeY = def->spaceY;
  m_sizeZ = def->spaceZ;
  // Replaces the whole word: bits set since the last call, such as SPR_HIDDEN, are lost unless the
  // definition has them.
  m_flags = def->flags;
  m_def = def;
  if (ObjFrame* first = objdef_sprite_id(def, m_action)) EnterFrame(first, true);
}

// Takes sizes, flags and frames from the definition again, and restarts the current action with
// its sound and script call.
void CSprite::ReloadShape() { SetShape(m_defId); }

int32_t CSprite::AdvanceFrame() {
  if (!m_frame) return 1;
  // A frame entered with duration 0 counts down below zero and holds.
  m_frameTime = static_cast<int32_t>(static_cast<uint32_t>(m_frameTime) - 1u);
  if (m_frameTime != 0) return 1;
  // Frames of duration 0 are passed through within one update, each still giving its sound and
  // script call, until one with a duration is reached.
  for (int32_t steps = 0; steps < kMaxZeroFrames; ++steps) {
    ObjFrame* next = m_frame->next;
    // The sprite stays on the last frame. Its time is 0 here, so the next update takes it below
    // zero and the end is reported only once.
    if (!next) return m_oneShot[0] ? -1 : 0;
    EnterFrame(next, true);
    if (m_frame->duration != 0) return 1;
  }
  return 1;
}

// Searches forward from the current frame by ordinal and leaves the frame unchanged when the
// number is not found. The search stops at the end of the chain or on coming back to its starting
// ordinal. Frame time, sound and script are left alone, which SerializeChunk needs because it has
// already read the remaining time.
void CSprite::SetFrameNumber(int32_t n) {
  if (!m_frame) return;
  uint16_t want = static_cast<uint16_t>(n);
  uint16_t start = m_frame->ordinal;
  ObjFrame* f = m_frame;
  for (int32_t steps = 0; f && steps < 65536; ++steps) {
    if (f->ordinal == want) {
      m_frame = f;
      m_frameShapes = f->shape;
      return;
    }
    f = f->next;
    if (f && f->ordinal == start) return;
  }
}

// The fixed shape overrides the animation in CurrentShape; when the load yields null, the frame's
// shapes show again.
void CSprite::SetFixedShape(const char* name) { m_fixedShape = shape_load(name); }

void CSprite::FaceToward(const CSprite* other) {
  if (other) m_facing = GetFacingAngle(m_x >> 16, m_y >> 16, other->m_x >> 16, other->m_y >> 16);
}

int32_t CSprite::GetDirectionIndex() const {
  if (!m_frame) return 0;
  // s is the width of one direction in facing units: 256 / 8 = 32, and so on.
  uint32_t s;
  switch (m_frame->blockCode) {
    case OBJ_BLOCK_8: s = 32; break;
    case OBJ_BLOCK_16: s = 16; break;
    case OBJ_BLOCK_32: s = 8; break;
    default: return 0;
  }
  // Half a width is added so that each direction is centred on its angle. With 8 directions,
  // facing 20 gives (20 + 16) / 32 = 1, while 250 wraps to 10 and gives 0.
  uint32_t v = (((s / 2) << 16) + static_cast<uint32_t>(m_facing)) & 0xFFFFFF;
  return static_cast<int32_t>((v / s) >> 16);
}

ShapeRecord* CSprite::CurrentShape() const {
  if (m_fixedShape) return m_fixedShape;
  if (!m_frame || !m_frameShapes) return nullptr;
  if (m_frame->blockCode == OBJ_BLOCK_1) return m_frameShapes;
  int32_t index = GetDirectionIndex();
  // A block that runs past the end of the shape table shows its first shape.
  int32_t count = shape_count();
  if (count <= 0) return m_frameShapes;
  ShapeRecord* last = shape_record(count - 1);
  // The block's shapes lie one after another in the shape table, so the distance to the last
  // record tells whether the index still fits.
  if (m_frameShapes > last || last - m_frameShapes < index) return m_frameShapes;
  return m_frameShapes + index;
}

// --- children ---

void CSprite::AddChild(uint32_t handle) { m_children.push_back(handle); }

void CSprite::RemoveChild(uint32_t handle) {
  // Removes the first match only; a handle added twice stays once.
  auto it = std::find(m_children.begin(), m_children.end(), handle);
  if (it != m_children.end()) m_children.erase(it);
}

namespace {

// Children lists come from the program, but a cycle among them must not
// recurse without end.
constexpr int kMaxTreeDepth = 64;

// The sprite itself moves even without a list or at the depth limit; only the descent stops. A
// child reached by two paths moves twice. The sums are unsigned so that overflow wraps.
void MoveTreeAt(CSprite* s, int32_t dx, int32_t dy, int depth) {
  s->m_x = static_cast<int32_t>(static_cast<uint32_t>(s->m_x) + static_cast<uint32_t>(dx));
  s->m_y = static_cast<int32_t>(static_cast<uint32_t>(s->m_y) + static_cast<uint32_t>(dy));
  CSpriteList* list = GetUISpriteList();
  if (!list || depth >= kMaxTreeDepth) return;
  for (uint32_t h : s->m_children)
    if (CSprite* c = list->Find(h)) MoveTreeAt(c, dx, dy, depth + 1);
}

// Sets the same state on every sprite reached, so a child hidden on its own account is shown again
// with its parent.
void VisibleTreeAt(CSprite* s, bool visible, int depth) {
  if (visible)
    s->m_flags &= ~SPR_HIDDEN;
  else
    s->m_flags |= SPR_HIDDEN;
  CSpriteList* list = GetUISpriteList();
  if (!list || depth >= kMaxTreeDepth) return;
  for (uint32_t h : s->m_children)
    if (CSprite* c = list->Find(h)) VisibleTreeAt(c, visible, depth + 1);
}

}  // namespace

void CSprite::MoveTree(int32_t dx, int32_t dy) { MoveTreeAt(this, dx, dy, 0); }
void CSprite::SetVisibleTree(bool visible) { VisibleTreeAt(this, visible, 0); }

void CSprite::PulseOutline() {
  // The strength swings between 0 and 28 by one a call. The initial 32 with step -1 first falls to
  // 0 before the regular swing begins. A new direction takes effect on the next call.
  m_highlightStrength = static_cast<int32_t>(static_cast<uint32_t>(m_highlightStrength) +
                                             static_cast<uint32_t>(m_highlightStep));
  if (m_highlightStrength >= 28)
    m_highlightStep = -1;
  else if (m_highlightStrength <= 0)
    m_highlightStep = 1;
}

// --- update ---

bool CSprite::StepEffect(CSpriteList* list, bool screen) {
  if (m_effectKind == 0) return false;
  // Counting down first makes c the number of updates left, so a count of n ends on the nth
  // update. With level 32 and length 8, six updates left give alpha 32 x 6 / 8 = 24 fading out and
  // 32 - 24 = 8 fading in.
  m_effectCount = static_cast<int32_t>(static_cast<uint32_t>(m_effectCount) - 1u);
  int32_t c = m_effectCount;
  // Move and scale are separate bits and may run together; the fades below are compared as whole
  // values and so run alone.
  if (screen && m_effectKind > 0) {
    if (m_effectKind & SPR_EFFECT_MOVE) {
      m_x = Lerp(m_moveFromX, m_moveToX, c, m_moveLength);
      m_y = Lerp(m_moveFromY, m_moveToY, c, m_moveLength);
    }
    if (m_effectKind & SPR_EFFECT_SCALE) {
      m_scaleX = Lerp(m_scaleFromX, m_scaleToX, c, m_scaleLength);
      m_scaleY = Lerp(m_scaleFromY, m_scaleToY, c, m_scaleLength);
    }
  }
  // A fade whose length is 0 (a loaded sprite keeps none) is at its end.
  if (m_effectKind == SPR_EFFECT_FADE_OUT)
    m_alpha = m_fadeLength == 0 ? 0 : static_cast<int32_t>(static_cast<int64_t>(m_fadeLevel) * c / m_fadeLength);
  else if (m_effectKind == SPR_EFFECT_FADE_IN)
    m_alpha = m_fadeLength == 0
                  ? 32
                  : static_cast<int32_t>(32 - static_cast<int64_t>(m_fadeLevel) * c / m_fadeLength);
  if (c > 0) return false;
  if (m_effectKind < 0) {
    // Cleared before the removal, since no member may be touched once the list has deleted the
    // sprite.
    m_effectKind = 0;
    // Only a list that really holds this sprite under its handle may remove it. Otherwise the
    // effect just ends and the sprite lives on.
    if (list && list->Find(m_handle) == this) {
      list->Remove(m_handle);
      return true;
    }
    return false;
  }
  if (m_effectKind == SPR_EFFECT_FADE_IN) m_flags &= ~SPR_SHADED;
  m_effectKind = 0;
  return false;
}

int32_t CSprite::Update(const InputRecord*) {
  // Must come first, because everything below uses members. This 0 looks the same as that of a
  // finished action, so the result does not tell a caller that the sprite is gone.
  if (StepEffect(GetSpriteList(), false)) return 0;  // removed: this is gone
  m_x = static_cast<int32_t>(static_cast<uint32_t>(m_x) + static_cast<uint32_t>(m_velX));
  m_y = static_cast<int32_t>(static_cast<uint32_t>(m_y) + static_cast<uint32_t>(m_velY));
  m_z = static_cast<int32_t>(static_cast<uint32_t>(m_z) + static_cast<uint32_t>(m_velZ));
  // Height moves by the old velocity before gravity lowers it. With the initial gravity of half a
  // pixel, an upward velocity of 2.0 from the ground rises to 5.0 and lands on the ninth update.
  // SPR_AIRBORNE stays set after landing; without it there is neither gravity nor a floor at 0.
  if (m_flags & SPR_AIRBORNE) {
    if (m_z <= 0) {
      m_z = 0;
      m_velZ = 0;
    } else {
      m_velZ = static_cast<int32_t>(static_cast<uint32_t>(m_velZ) - static_cast<uint32_t>(m_gravity));
    }
  }
  int32_t r = AdvanceFrame();
  if (r == -1) {
    char action[kSpriteActionSize];
    std::memcpy(action, m_action, sizeof action);
    // PlayOnce returns to the interrupted action because SetAction would see the same name and do
    // nothing. It also fills m_oneShot, which must then be cleared or the resumed action would
    // count as a one-shot itself.
    PlayOnce(action);
    std::memset(m_oneShot, 0, sizeof m_oneShot);
  } else if (r == 0) {
    // If the action is already "Wait", this changes nothing and the sprite holds its last frame.
    SetAction("Wait");
  }
  return r;
}

void CSprite::SetPosition(int32_t x, int32_t y) {
  m_x = x;
  m_y = y;
}

bool CSprite::HitTest(int32_t px, int32_t py) {
  if (m_hitTestable != 1 || (m_flags & SPR_NO_HIT) || !m_stage) return false;
  int32_t sx = (m_x >> 16) - m_stage->GetViewX();
  // Map y grows upward and screen y downward, hence the flip: height 480, y 100 and view 200 give
  // 480 - 100 - 1 - 200 = 179.
  int32_t sy = m_stage->GetMapHeight() - (m_y >> 16) - 1 - m_stage->GetViewY();
  // The box reaches m_sizeX to either side, m_sizeY up and m_sizeZ down; its left and top edges
  // count, its right and bottom edges do not. The height m_z plays no part.
  return sx - (m_sizeX >> 16) <= px && px < sx + (m_sizeX >> 16) && sy - (m_sizeY >> 16) <= py &&
         py < sy + (m_sizeZ >> 16);
}

// --- save chunk ---

void CSprite::SerializeChunk(SaveSerializer& s) {
  // The order and width of these calls are the file format in both directions, so moving or
  // resizing one makes existing saves unreadable.
  s.Zeros(16);
  if (!s.Tag("NSPR") && s.loading()) dbg_printf("Loading...error\n");
  s.Field(m_defId);
  s.Field(m_type);
  s.Field(m_handle);
  s.Field(m_parent);
  s.Field(m_x);
  s.Field(m_y);
  s.Field(m_z);
  s.Field(m_sizeX);
  s.Field(m_sizeY);
  s.Field(m_sizeZ);
  s.Field(m_velX);
  s.Field(m_velY);
  s.Field(m_velZ);
  s.Field(m_gravity);
  s.Field(m_hitTestable);
  s.Field(m_effectKind);
  // The fade's length and level are not in the chunk. A new sprite loaded in mid-fade therefore
  // shows the end value at its next update, while the count still decides when the effect ends.
  s.Field(m_effectCount);
  s.Field(m_moveMark);
  s.Field(m_moveLength);
  s.Field(m_moveFromX);
  s.Field(m_moveFromY);
  s.Field(m_moveToX);
  s.Field(m_moveToY);
  s.Field(m_flags);
  s.Field(m_alpha);
  s.Field(m_scaleX);
  s.Field(m_scaleY);
  s.Field(m_displacement);
  s.Field(m_highlightColour);
  s.Field(m_highlightStrength);
  s.Field(m_highlightStep);
  s.Field(m_tintColour);
  s.Text(m_action, sizeof m_action);
  s.Text(m_lastAction, sizeof m_lastAction);
  s.Text(m_oneShot, sizeof m_oneShot);
  s.Field(m_frameTime);
  s.Field(m_facing);

  // The fixed shape by name: its length with the terminating zero, then the
  // name. No fixed shape is a length of 0 and no name bytes at all (no other
  // saves exist to follow, so the reading of "a single 0" is ours).
  char name[kSpriteShapeNameMax + 1] = {};
  uint32_t length = 0;
  if (s.saving() && m_fixedShape && m_fixedShape->name) {
    size_t n = std::strlen(m_fixedShape->name);
    if (n <= static_cast<size_t>(kSpriteShapeNameMax)) {
      std::memcpy(name, m_fixedShape->name, n);
      length = static_cast<uint32_t>(n + 1);
    } else {
      // A name the reader would refuse: the sprite cannot be saved.
      s.Fail();
    }
  }
  // The length includes the terminating zero: "tree" is stored as 5, and the longest name allowed
  // as 64.
  s.Count(length, kSpriteShapeNameMax + 1, 1);
  if (length > 0) {
    s.Raw(name, length);
    // Ends the name whatever bytes were read, so the lookup cannot run past it.
    name[length - 1] = 0;
  }
  if (s.loading()) m_fixedShape = length > 1 ? shape_find(name) : nullptr;

  uint32_t children = static_cast<uint32_t>(m_children.size());
  s.Count(children, kSpriteListSlots, 4);
  if (s.loading()) {
    // Without this, loading into a sprite already in use would add to its old children.
    m_children.clear();
    for (uint32_t i = 0; i < children && s.ok(); ++i) {
      uint32_t h = 0;
      s.Field(h);
      AddChild(h);
    }
  } else {
    for (uint32_t& h : m_children) s.Field(h);
  }
  s.Fields(m_vars);
  // An ordinal above 32767 is written as a negative number, 65535 as -1; SetFrameNumber cuts it
  // back to 16 bits and so finds the same frame.
  int32_t ordinal = m_frame ? static_cast<int16_t>(m_frame->ordinal) : 0;
  s.Field(ordinal);
  s.Field(m_directionStep);

  // Pointers are found again from the definition id and the action name. This avoids SetShape and
  // EnterFrame, which would overwrite the loaded flags, sizes and frame time and set off sounds
  // and scripts. If the ordinal is not in the action's chain, the first frame stays.
  if (s.loading() && s.ok()) {
    m_def = objdef_find(m_defId);
    m_frame = nullptr;
    m_frameShapes = nullptr;
    if (m_def) {
      if (ObjFrame* first = objdef_sprite_id(m_def, m_action)) {
        m_frame = first;
        m_frameShapes = first->shape;
        SetFrameNumber(ordinal);
      }
    }
  }
}

bool CSprite::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  SerializeChunk(s);
  return s.ok();
}

bool CSprite::Load(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  SerializeChunk(s);
  // The chunk does not hold m_stage; until it is set, HitTest answers false.
  return s.ok() && m_def != nullptr;
}
