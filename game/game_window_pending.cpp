// Stand-ins for the modules not here yet (see game_window_pending.h). Each is
// weak, so the real one replaces it the moment its module defines the name.
#include "game/game_window_pending.h"

// A normal definition of the same name takes precedence over a weak one at link time without a
// duplicate-symbol error. The parameter types must match exactly, because C++ makes them part of
// the linked name.
#define SV_PENDING __attribute__((weak))

SV_PENDING bool InitScriptSystem() { return true; }
SV_PENDING bool PathPoolsInit() { return true; }
SV_PENDING void PathPoolsShutdown() {}

// No world is made, so callers get null. The world functions below never read their world argument
// and therefore accept that null.
SV_PENDING CWorld* CreateWorld() { return nullptr; }
SV_PENDING void DestroyWorld(CWorld*) {}
SV_PENDING void WorldNewGame(CWorld*) {}
SV_PENDING bool WorldChangeStage(CWorld*, int32_t, int32_t) { return false; }
SV_PENDING void WorldSetFlag(CWorld*, int32_t, int32_t) {}
SV_PENDING int32_t WorldGetFlag(CWorld*, int32_t) { return 0; }
// Both outputs are written although the result is false, so a caller that reads them finds 0, 0.
// Neither pointer may be null.
SV_PENDING bool WorldLeaderPosition(CWorld*, int32_t* x, int32_t* y) {
  *x = 0;
  *y = 0;
  return false;
}

SV_PENDING int32_t StageNumber(CStage*) { return 0; }
SV_PENDING int32_t StageBattleArea(CStage*) { return 0; }
SV_PENDING int32_t StageBattleAt(CStage*, int32_t, int32_t) { return 0; }
SV_PENDING void StageSetOccupancyMarking(CStage*, bool) {}

// As with the world, the result is null, and the party calls below ignore it and drop their
// changes.
SV_PENDING CPlayerData* CreatePlayerData() { return nullptr; }
SV_PENDING void DestroyPlayerData(CPlayerData*) {}
SV_PENDING void PartyJoin(CPlayerData*, int32_t) {}
SV_PENDING void PartyLeave(CPlayerData*, int32_t) {}
SV_PENDING void PartyAddItem(CPlayerData*, int32_t) {}
SV_PENDING void PartyRemoveItem(CPlayerData*, int32_t) {}
SV_PENDING void PartySetMagicLearned(CPlayerData*, int32_t) {}
SV_PENDING void PartyAddGold(CPlayerData*, int32_t) {}
// Unlike WorldLeaderPosition, this leaves its outputs untouched on false, so the result must be
// tested before they are read.
SV_PENDING bool PartyGetCharacter(CPlayerData*, int32_t, CharacterBase*, int32_t*) { return false; }
SV_PENDING void PartySetCharacterBase(CPlayerData*, int32_t, const CharacterBase&) {}
SV_PENDING void PartySetExperience(CPlayerData*, int32_t, int32_t) {}
SV_PENDING void PartyApplyLevelUps(CPlayerData*, int32_t) {}
SV_PENDING void PartySetEquipment(CPlayerData*, int32_t, const int32_t*) {}

SV_PENDING bool CursorIsVisible() { return false; }
SV_PENDING void CursorSetVisible(bool) {}
