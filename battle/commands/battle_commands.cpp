#include "battle/commands/battle_commands.h"

void RegisterBattleCommands() {}
