// The game's one world: the current stage, the party leader and the parked
// vehicles on it, the story flags, the play clock and the routes the party
// walks by, written into save games as the world block (with the stage's
// object list and the whole map sprite list).
//
// The leader and the vehicles are map sprites held by handle: a script that
// removes one leaves a stale handle that resolves to null, never a dangling
// pointer.
#pragma once
#include <cstdint>
#include <memory>

#include "engine/core/error.h"
#include "game/save_file.h"

class CStage;
class CRoute;
class CMapObject;
class CSprite;

constexpr int32_t kStoryFlagCount = 262144;
constexpr int32_t kWorldRoutes = 7;
constexpr int32_t kWorldClockRate = 60;  // updates a second
extern const char kWorldSourceFile[];

struct VehicleRecord {
  int32_t stage = -1;
  int32_t x = 0, y = 0;  // 16.16
  int32_t facing = 0;
};

class CWorld : public CEngineObject, public CSaveable {
 public:
  CWorld();
  ~CWorld() override;
  CWorld(const CWorld&) = delete;
  CWorld& operator=(const CWorld&) = delete;

  // Flags outside 0 to 262143 are not there: setting one does nothing and
  // reading one gives false.
  void SetFlag(int32_t i, bool on);
  bool GetFlag(int32_t i) const;

  void NewGame();
  void Clear();
  void DeleteStage();
  void RememberLeaderFacing();
  // The stage change with the party. False with the error recorded; a stage
  // that did not load is not kept.
  bool ChangeStage(int32_t stage, int32_t arrivalKey);
  bool EnterStage(int32_t stage, int32_t enterHook);
  void SetVehicle(int32_t i, int32_t stage, int32_t x, int32_t y, int32_t facing);
  void SetPartyMode(int32_t mode, int32_t x, int32_t y);
  bool CanLandAircraft() const;
  int32_t GetLandingStage() const;
  bool CanLaunchAircraft() const;
  // One update of play time.
  void TickClock();

  bool Save(CSaveFile& file) override;
  bool Load(CSaveFile& file) override { return Load(file, true); }
  // restoreStage false reads the stage block without bringing a stage back:
  // the game as it stood with none (the load screen opened from the title).
  bool Load(CSaveFile& file, bool restoreStage);

  CStage* GetStage() const { return m_stage.get(); }
  // Null once the sprite is gone.
  CMapObject* GetLeader() const;
  CSprite* GetVehicle(int32_t i) const;
  uint32_t GetLeaderHandle() const { return m_leader; }
  // Removes the leader from the map and forgets it.
  void RemoveLeader();
  CRoute* GetRoute(int32_t i) const { return i >= 0 && i < kWorldRoutes ? m_routes[i].get() : nullptr; }
  const uint8_t* Flags() const { return m_flags.get(); }

  int32_t m_leaderForm = 0;
  int32_t m_routeIndex = -1;
  int32_t m_viewRect[4] = {0, 0, 640, 480};
  VehicleRecord m_vehicles[2];
  int32_t m_partyMode = -1;
  int32_t m_overrideX = -1, m_overrideY = -1;
  int32_t m_clockUpdates = 0;
  int32_t m_clockSeconds = 0;
  uint8_t m_reserved = 0;
  int32_t m_rememberedFacing = -1;

 private:
  void MakeLeader(int32_t x, int32_t y);
  void MakeVehicles();
  // A stage is about to go: sprites still on the map let go of it.
  void DetachSprites(const CStage* stage);
  // The new stage takes the sprites that were let go.
  void AttachSprites();
  void InstallStage(CStage* stage);
  void DropStage();

  uint32_t m_leader = 0;
  uint32_t m_vehicleSprites[2] = {0, 0};
  std::unique_ptr<CStage> m_stage;
  std::unique_ptr<CRoute> m_routes[kWorldRoutes];
  std::unique_ptr<uint8_t[]> m_flags;
};
