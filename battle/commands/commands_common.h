// What the battle's command groups share: the way from a script's 32-bit
// reference to the thing it names, and back, and the colour conversions.
//
// Every resolver gives null when there is no battle (g_currentBattle) or the
// reference is 0, stale or of another kind, so a command that finds null
// does nothing and gives 0 (0.0, ""), as battle_handles.h asks.
//
// Results chosen where a record or a part of a unit is missing (one choice
// for every command):
// - a MAGIC or ITEM number without a record: 0 for every value read;
// - a unit without a weapon (every monster): weapon id 0, and reach
//   ("Distance") 1, as for a weapon without a WEAPON record;
// - a unit without a party character (every monster): owns no magic book
//   (0 slots; every slot -1, as for a character without a book) and has
//   nothing equipped (0);
// - a book slot outside the book: -1, the book's own answer.
#pragma once
#include <cstdint>

#include "engine/script/script_native.h"

class CBattle;
class CBattleObject;
class CBattleUnit;
class CPartyUnit;
class CBattleCamera;
class CLight;
class CSceneNode;
class CMeshNode;
class CAction;
class CFightText;
class CPlayerData;
struct ParticleSlot;

namespace bsc {

using Ref = uint32_t;

CBattle* battle();
// The party of the fight, null before a fight is set up.
CPlayerData* party();

CBattleObject* object(Ref r);
CBattleUnit* unit(Ref r);
// A unit with a party character behind it.
CPartyUnit* party_unit(Ref r);
// Cameras count only while the battle shows them or a script may still
// switch to them (made by 544, or handed back by 546).
CBattleCamera* camera(Ref r);
// Lights count only while they hold a slot of the battle's scene.
CLight* light(Ref r);
CSceneNode* node(Ref r);
CMeshNode* mesh(Ref r);
ParticleSlot* particle(Ref r);
CAction* action(Ref r);
// Overlays count only while they hold their slot of the overlay table.
CFightText* overlay(Ref r);

Ref ref_of(CBattleObject* o);
Ref ref_of(CBattleCamera* c);
Ref ref_of(CLight* l);
Ref ref_of(CFightText* t);
// Nodes, particles and actions go stale with what holds them.
Ref ref_node(CSceneNode* n, Ref owner);
Ref ref_particle(ParticleSlot* p, Ref owner);
Ref ref_action(CAction* a, Ref owner);

// Cameras 544 made and 546 handed back, until 545 deletes them.
void know_camera(CBattleCamera* c);
void forget_camera(CBattleCamera* c);
// A new battle object: the cameras of the last one are no longer known.
void forget_cameras();

// A colour channel given as a float: x 255, truncated, kept to 0-255 (a
// value that is no number gives 0).
uint8_t channel(float f);
// Light colour words: byte 1 red, byte 2 green, byte 3 blue.
uint32_t light_colour(uint8_t r, uint8_t g, uint8_t b);

void register_scene_commands();
void register_camera_light_commands();
void register_mesh_commands();
void register_object_commands();
void register_unit_commands();
void register_overlay_commands();
void register_data_commands();

}  // namespace bsc
