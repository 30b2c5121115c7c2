// The battle's script commands, 512 to 833 of the script machine's table:
// the scripts reach the battle only through them. Every object, unit,
// camera, light, node, particle, action and overlay they hand out or take
// back is a reference of the battle's handle table.
#pragma once
#include <cstdint>

// Fills slots 512-833 (the numbers without a command stay empty); the game's
// own commands (1-418) are left as they are.
void RegisterBattleCommands();
