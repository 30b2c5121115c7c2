// What the game window asks of the battle.
#pragma once

// True while a battle runs.
bool IsInBattle();
