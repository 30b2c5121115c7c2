// Map objects: sprites that stand on the stage's cell grid and walk. Each
// occupies a square footprint of cells, walks by its own path finder to a
// point, to an object it then talks to or activates, or into a region,
// follows an optional patrol route from the object data, and can have the
// view follow it. The party leader, characters, vehicles and chests are
// kinds of it; all are named by handle.
//
// Sources by concern: map_object.cpp (set-up, footprint, routes, saving),
// map_object_walk.cpp (path planning, the commands and the movement step),
// map_object_talk.cpp (talk, activate, regions, clicks, the update and its
// patrols, fades and view follow) and map_object_draw.cpp.
#pragma once
#include <cstdint>

#include "game/sprite.h"

class CAStarPath;
class CRoute;
class CStage;
class CSpriteList;

// Map flags.
enum : uint32_t {
  MAP_TALKABLE = 1u << 0,
  MAP_RED_HOVER = 1u << 1,
  MAP_ACTIVATABLE = 1u << 2,
  MAP_TURN_BACK = 1u << 3,
  MAP_WALK_CLASS_0 = 1u << 28,
};
// A sprite flag: the object neither turns to a talker nor changes its
// animation for a talk.
constexpr uint32_t SPR_NO_TALK_TURN = 1u << 10;

// Movement states.
enum : uint32_t {
  MAP_STATE_NONE = 0x80000000u,
  MAP_STATE_WALK = 1,
  MAP_STATE_TALK = 4,
  MAP_STATE_ACTIVATE = 7,
  MAP_STATE_REGION = 8,
};

// What a map object asks of the game-play process: the dialogue and the
// scene change its leader's fade-out starts. The game-play process sits above
// the model: it implements this and hands it over when it is made. Without it
// no dialogue opens and no scene starts; tests install a double.
class CMapObjectHost {
 public:
  virtual ~CMapObjectHost() = default;
  // Opens the dialogue on a role's current message; false when none opens.
  virtual bool OpenTalk(int32_t role);
  // The role the open dialogue shows, 0 when none.
  virtual int32_t DialogueRole();
  // The party walker faded out: the map is hidden until a script ends the
  // scene change.
  virtual void BeginLeaderScene();
};
CMapObjectHost* map_object_host();
void map_object_set_host(CMapObjectHost* host);  // null: none

// The throttle: one path search per update for all map objects. The
// game-play process clears it at the start of every update.
void ClearPathSearchFlag();
bool GetPathSearchFlag();

class CMapObject : public CSprite {
 public:
  CMapObject();
  bool Save(CSaveFile& file) override;
  bool Load(CSaveFile& file) override;
  ~CMapObject() override;
  void Draw() override;
  int32_t Update(const InputRecord* input) override;
  bool Init() override;
  void SetPosition(int32_t x, int32_t y) override;
  void OnRemove() override;
  void SetAction(const char* name) override;
  void ReloadShape() override;
  // Three slots nothing calls.
  virtual void Reserved1(int32_t) {}
  virtual void Reserved2(int32_t) {}
  virtual bool Reserved3(int32_t, int32_t, int32_t) { return true; }
  virtual CRoute* SetRoute(int32_t sequence, bool owns);
  virtual void WalkToAndTalk(uint32_t handle);
  virtual void WalkToAndActivate(uint32_t handle);
  virtual void WalkToRegion(int32_t region, int32_t x, int32_t y);
  virtual void OnMapClick(int32_t x, int32_t y, uint32_t handle, const InputRecord* input);

  // The chunk after the sprite's, both ways (the kinds add theirs behind).
  // False when a path finder or route could not be made.
  bool SerializeBody(SaveSerializer& s);

  void AttachRoute(CRoute* route, bool owns);
  int32_t WalkTo(int32_t x, int32_t y);
  bool TryTalk(uint32_t handle);
  void StartTalk(uint32_t talker);
  bool TryActivate(uint32_t handle);
  bool InReach(int32_t x, int32_t y, int32_t size, int32_t reach) const;
  int32_t PickApproachPoint(int32_t& x, int32_t& y, int32_t size, int32_t reach);
  void StopAndHold();
  void ReleaseHold();
  bool IsIdle() const;
  bool IsStanding() const;
  void SetViewFollow(bool on, int32_t offsetX, int32_t offsetY);
  void ChangeFlags(uint32_t set, uint32_t clear) { m_mapFlags = (m_mapFlags | set) & ~clear; }
  void SetRun(bool on) { m_run = on ? 1 : 0; }
  void RestoreSpeed() { m_speed = m_baseSpeed; }
  void SetWaypointHere(bool far);
  void PlaceAt(int32_t x, int32_t y);
  void UpdateSize();
  // Stops the command: previous state := state, state none, "Wait", still.
  void Stop();

  int32_t GetWalkClass() const { return (m_mapFlags & MAP_WALK_CLASS_0) ? 0 : 1; }
  int32_t CellX() const;
  int32_t CellY() const;
  CAStarPath* GetPath() const { return m_path; }
  CRoute* GetRoute() const { return m_route; }
  // The footprint size at map row y (whole pixels).
  int32_t FootprintAt(int32_t y) const;
  void MarkFootprint();
  void ReleaseFootprint();
  bool FootprintFreeAt(int32_t x, int32_t y) const;  // 16.16
  void RunRegionEvents(int32_t region, int32_t kind);

  int32_t m_speed;
  int32_t m_objDataSeq;
  uint32_t m_mapFlags;
  // The key the stage lists the object under (0: none); not saved, the
  // stage's own list is.
  uint16_t m_stageKey = 0;
  uint8_t m_held;
  CAStarPath* m_path;
  uint8_t m_pathActive;
  int32_t m_waypointX, m_waypointY;
  int32_t m_lastStep;
  int32_t m_lastFreeX, m_lastFreeY;
  uint8_t m_viewFollows;
  int32_t m_viewOffsetX, m_viewOffsetY;
  uint32_t m_state;
  uint32_t m_prevState;
  uint32_t m_targetHandle;
  int32_t m_targetX, m_targetY;
  uint32_t m_reserved1;
  int32_t m_targetRegion;
  uint32_t m_reserved2;
  int32_t m_startX, m_startY;
  uint32_t m_reserved3;
  int32_t m_wanderX, m_wanderY;
  uint32_t m_reserved4[4];
  uint8_t m_reserved5;
  uint32_t m_reserved6[3];
  uint32_t m_lock;
  uint8_t m_walkFlags[3];
  int32_t m_retryTimer;
  int32_t m_footprint;
  uint64_t m_footprintMask;
  uint8_t m_ownsRoute;
  CRoute* m_route;
  uint8_t m_reserved7;
  uint32_t m_watched;
  uint32_t m_reserved8;  // 30
  uint32_t m_reserved9;
  int32_t m_lastRegion;
  int32_t m_failedTries;
  int32_t m_baseSizeX, m_baseSizeZ, m_baseSizeY;
  int32_t m_baseSpeed;
  int32_t m_waypointMisses;
  uint8_t m_run;
  int32_t m_reach;
  // The cell the footprint was marked at (not saved: the load marks anew).
  int32_t m_markedX = 0, m_markedY = 0, m_markedSize = 0;

 protected:
  // Where the object draws this frame, from the stage under it: screen
  // position, layer, the depth scale of its row, its scales and the depth
  // test's mode and value.
  struct DrawPlace {
    int32_t x, y, layer, depth, sx, sy, mode, dv;
  };
  DrawPlace GetDrawPlace() const;
  // What the flags chose to draw in place of the plain draw.
  enum class FlaggedDraw { kPlain, kUnshadowed, kShadowed };
  // Queues the kinds the flags choose over the plain draw (additive or
  // subtractive, alpha map, highlighted, shaded, displaced) at the given
  // translucency. kPlain: none applies and the plain draw is the caller's;
  // else whether the kind drawn is one a shadow goes under.
  FlaggedDraw DrawFlagged(ShapeRecord* shape, const DrawPlace& p, int32_t alpha) const;
  // The round shadow under the object, 13/10 of its scale, at the level.
  static void DrawShadow(const DrawPlace& p, int32_t level);

  // PlanPath: the search to (x, y) in whole pixels; true when a path was found.
  bool PlanPath(int32_t x, int32_t y);
  // The failure handling of a search; moveTarget moves the destination to a
  // free cell nearby first (walks and regions).
  void SearchFailed(bool moveTarget);
  void ApproachFor(int32_t state, uint32_t handle, int32_t x, int32_t y);
  void StepState();
  void StepMovement();
  void FetchWaypoint(bool* got, int32_t* distance);
  void OnBlocked();
  // The patrol step of the update; the player's walker has none.
  void StepPatrol();
  // The fade step; true when the object removed itself (this is gone).
  bool StepFade();
  void StepRetry();
  void StepAirborne();
  void StepViewFollow();
  void StepAnimation();
  void TalkPose();
  CSprite* FindOnMap(uint32_t handle) const;
};

// The map object behind a sprite, or null when it is none.
CMapObject* AsMapObject(CSprite* sprite);
const CMapObject* AsMapObject(const CSprite* sprite);
