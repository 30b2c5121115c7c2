// Sprites: everything that lives in a sprite list, the characters and things
// of a stage map and the animated pictures of menus. A sprite is built from
// an object definition, plays its named animations (actions) frame by frame,
// moves with a velocity, runs timed effects, queues itself into the display
// list and writes itself into save games. Sprites name each other by handle
// only (serial << 16 | slot), resolved through the list.
//
// Positions, sizes, velocities and scales are 16.16 map pixels; map y grows
// upward, z is the height above the ground. A facing is 16.16 with 256 units
// a turn: 0 along +x, 64 along +y.
#pragma once
#include <cstdint>
#include <vector>

#include "game/save_file.h"

struct ObjectDef;
struct ObjFrame;
struct ShapeRecord;
struct InputRecord;
class CStage;
class CSpriteList;
class SaveSerializer;

// Flag bits (the definition's Flags).
enum : uint32_t {
  SPR_HIDDEN = 1u << 0,
  SPR_ADDITIVE = 1u << 1,
  SPR_SUBTRACTIVE = 1u << 2,
  SPR_SHADED = 1u << 3,
  SPR_AIRBORNE = 1u << 4,
  SPR_HIGHLIGHTED = 1u << 5,
  SPR_DISPLACED = 1u << 6,
  SPR_TINTED = 1u << 7,
  SPR_ALPHA_MAP = 1u << 8,
  SPR_RANDOM_START = 1u << 9,
  SPR_SHADOW = 1u << 11,
  SPR_SCRIPT_MARK = 1u << 30,
  SPR_NO_HIT = 1u << 31,
};

// Timed effects.
enum : int32_t {
  SPR_EFFECT_REMOVE = static_cast<int32_t>(0x80000001u),
  SPR_EFFECT_FADE_OUT = static_cast<int32_t>(0x80000002u),
  SPR_EFFECT_MOVE = 4,   // screen sprites
  SPR_EFFECT_SCALE = 8,  // screen sprites
  SPR_EFFECT_FADE_IN = 16,
};

constexpr int32_t kSpriteActionSize = 12;
constexpr int32_t kSpriteShapeNameMax = 63;
// The highest layer of the display list.
constexpr int32_t kSpriteTopLayer = 4095;

class CSprite : public CSaveable {
 public:
  CSprite();
  // Writes the sprite chunk; false when it could not be written whole (or
  // names a fixed shape too long for any reader).
  bool Save(CSaveFile& file) override;
  // Reads the sprite chunk whole; false when it is damaged or its definition
  // no longer exists.
  bool Load(CSaveFile& file) override;
  ~CSprite() override;
  virtual void Draw();
  // One update. A sprite whose timed removal ends here is deleted by its
  // list before this returns: the caller must not touch it afterwards.
  virtual int32_t Update(const InputRecord* input);
  virtual bool Init() { return true; }
  virtual bool HitTest(int32_t px, int32_t py);
  virtual void SetPosition(int32_t x, int32_t y);
  virtual bool Collide(CSprite* /*other*/) { return false; }
  virtual void OnRemove() {}
  virtual void Activate(CSprite* /*activator*/) {}
  virtual void SetAction(const char* name);
  virtual void SetInitData(const uint8_t* /*data*/) {}
  virtual void ReloadShape();

  void SetShape(int32_t id);
  void PlayOnce(const char* name);
  // -1 when a one-shot action ended, 0 when a non-looping action ended, else 1.
  int32_t AdvanceFrame();
  void SetFrameNumber(int32_t n);
  void SetFixedShape(const char* name);
  void FaceToward(const CSprite* other);
  int32_t GetDirectionIndex() const;
  void AddChild(uint32_t handle);
  void RemoveChild(uint32_t handle);
  // Screen sprites: the sprite and its children, found in the screen list.
  void MoveTree(int32_t dx, int32_t dy);
  void SetVisibleTree(bool visible);
  void PulseOutline();

  // The shape Draw shows: the fixed shape, the frame's shape for the facing,
  // or null.
  ShapeRecord* CurrentShape() const;
  // The frame as SetAction starts it: shapes and duration, and with effects
  // its sound and script function.
  void EnterFrame(ObjFrame* frame, bool effects);
  // The save chunk, in the serializer's direction.
  void SerializeChunk(SaveSerializer& s);

  int32_t m_defId;
  int32_t m_type;
  uint32_t m_handle;
  uint32_t m_parent;
  int32_t m_x, m_y, m_z;
  int32_t m_sizeX, m_sizeY, m_sizeZ;
  int32_t m_velX, m_velY, m_velZ;
  int32_t m_gravity;
  uint8_t m_hitTestable;
  int32_t m_effectKind;
  int32_t m_effectCount;
  int32_t m_fadeLength;
  int32_t m_fadeLevel;
  uint8_t m_moveMark;
  int32_t m_moveLength;
  int32_t m_moveFromX, m_moveFromY, m_moveToX, m_moveToY;
  int32_t m_scaleLength;
  int32_t m_scaleFromX, m_scaleFromY, m_scaleToX, m_scaleToY;
  uint32_t m_flags;
  int32_t m_alpha;
  int32_t m_scaleX, m_scaleY;
  uint32_t m_displacement;
  int32_t m_highlightColour;
  int32_t m_highlightStrength;
  int32_t m_highlightStep;
  int32_t m_tintColour;
  ObjectDef* m_def;
  ObjFrame* m_frame;
  ShapeRecord* m_frameShapes;
  ShapeRecord* m_fixedShape;
  CStage* m_stage;
  char m_action[kSpriteActionSize];
  char m_lastAction[kSpriteActionSize];
  char m_oneShot[kSpriteActionSize];
  int32_t m_frameTime;
  int32_t m_facing;
  std::vector<uint32_t> m_children;
  int32_t m_vars[3];
  int32_t m_directionStep;

 protected:
  // Steps the timed effect; true when a negative effect ended and the sprite
  // was removed from list (this is gone).
  bool StepEffect(CSpriteList* list, bool screen);
};

// The angle from (x0, y0) to (x1, y1) (whole pixels), 256 units a turn, in
// the integer part of a 16.16 value.
int32_t GetFacingAngle(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Type 1: a picture in screen pixels and its own layer; not saved.
class CScreenSprite : public CSprite {
 public:
  bool Save(CSaveFile&) override { return true; }
  bool Load(CSaveFile&) override { return true; }
  void Draw() override;
  int32_t Update(const InputRecord* input) override;
  void SetPosition(int32_t x, int32_t y) override;

  int32_t m_layer = 0;

 protected:
  void DrawAt(int32_t x, int32_t y, int32_t layer);
};

// Type 4: a screen sprite drawn inside its clip rectangle.
class CClippedScreenSprite : public CScreenSprite {
 public:
  void Draw() override;
  void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);

  int32_t m_clip[4] = {0, 0, 0, 0};  // x, y, width, height
};

// Type 7: on the ground, layer 2, hidden where the scenery covers it.
class CGroundSprite : public CSprite {
 public:
  void Draw() override;
};

// Type 8: under everything, layer 1, no depth test.
class CUnderlaySprite : public CSprite {
 public:
  void Draw() override;
};

// Type 11: on the ground at its own scale.
class CScaledGroundSprite : public CSprite {
 public:
  void Draw() override;
};

// Type 17: map-independent, placed on the screen by x and y + z.
class CScreenFixedSprite : public CSprite {
 public:
  void Draw() override;
};

// The layer of a map sprite at map y (16.16): nearer sprites lie higher.
int32_t SpriteLayerForY(int32_t y);
