// The update's safe point.
#include <utility>
#include <vector>

#include "app/game_play_process.h"

namespace {
std::vector<std::function<void()>> g_pending;
}  // namespace

void game_defer(std::function<void()> action) {
  if (action) g_pending.push_back(std::move(action));
}

// The one place where what would delete the running script, stage, object
// or process is done. Scripts run at once from inside object methods (a
// stage's enter and exit functions inside its load and unload, an object's
// Init inside the object file's reading, a default event inside a pointer
// event, a launch inside the sprite list's update, a loading function inside
// a load), so a command that changes the stage, clears the map, removes a
// sprite, switches the process, saves or loads never does it there: it
// queues the action, and the game-play update runs the queue here, after the
// script and the method that ran it have returned (after the scripts' tick
// and at the start of the next update). Every such command goes through
// game_defer; nothing else carries such actions out.
void game_apply_pending() {
  if (g_pending.empty()) return;
  std::vector<std::function<void()>> now;
  now.swap(g_pending);
  for (auto& action : now) action();
}

void game_clear_pending() { g_pending.clear(); }
int32_t game_pending_count() { return static_cast<int32_t>(g_pending.size()); }
