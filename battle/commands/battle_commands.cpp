#include "battle/commands/battle_commands.h"

#include "battle/commands/commands_common.h"
#include "engine/script/script_native.h"

void RegisterBattleCommands() {
  // The battle's numbers are the battle's alone: the ones without a command
  // are left empty, whatever they held before.
  for (int32_t n = 512; n <= 833; ++n) scr_register_native(n, nullptr);
  bsc::forget_cameras();
  bsc::register_scene_commands();
  bsc::register_camera_light_commands();
  bsc::register_mesh_commands();
  bsc::register_object_commands();
  bsc::register_unit_commands();
  bsc::register_overlay_commands();
  bsc::register_data_commands();
}
