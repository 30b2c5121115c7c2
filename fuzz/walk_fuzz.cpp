// Save blocks of the walkers: the input is a map sprite-list block over a
// grid stage, then after "\n#--\n" a path block, then after another a world
// block. The list's map objects are sent walking, updated with the one-search
// throttle, saved, loaded and saved again; the path's points are handed out;
// the world block is read over a folder without stages (so its stage does
// not come back and the rest is read all the same) and written again.
#include <cstdint>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/sprite_world.h"
#include "fuzz/support/walk_world.h"
#include "game/accessors.h"
#include "game/map_object.h"
#include "game/path.h"
#include "game/save_file.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"

namespace {

std::vector<uint8_t> g_shp;
std::vector<uint8_t> g_map;
volatile uint32_t g_sink;

void ignore_fatal(const char*) {}

std::vector<uint8_t> SaveList(CSpriteList& list) {
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  list.Save(f);
  f.Finish();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_shp = fuzz::sprite_shape();
  g_map = fuzz::walk_map();
  if (!dlist_init(DL_FORMAT_565, 1 << 18)) return 1;
  if (!PathPoolsInit()) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  fuzz::fresh_game_folder();
  fuzz::put_file("setting\\things.obd", fuzz::sprite_things());
  fuzz::put_file("walk.map", g_map.data(), g_map.size());
  for (const std::string& s : fuzz::sprite_shape_names()) fuzz::put_file(s, g_shp.data(), g_shp.size());

  set_fatal_hook(ignore_fatal);
  fuzz::pools_begin(1 << 20, 1 << 16);
  fuzz::sprite_world_begin();

  CStage stage;
  stage.m_mapWidth = 24 * 16;
  stage.m_mapHeight = 16 * 16;
  stage.ReadMap("walk.map");
  stage.ReadMapEvents("walk.map");
  SetCurrentMap(&stage);
  CSpriteList map, screen;
  map.Init();
  screen.Init();
  SetSpriteLists(&map, &screen);
  uint32_t sum = 0;

  CSaveFile in;
  in.OpenInMemory(reinterpret_cast<const uint8_t*>(parts[0].data()), parts[0].size());
  if (map.Load(in)) {
    int32_t k = 0;
    for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
      if (CMapObject* o = AsMapObject(map.SlotSprite(slot))) {
        o->WalkTo(40 + 37 * k, 30 + 23 * k);
        ++k;
      }
    for (int i = 0; i < 12; ++i) {
      ClearPathSearchFlag();
      map.UpdateAll(nullptr);
    }
    map.DrawAll();
    std::vector<uint8_t> again = SaveList(map);
    map.Clear();
    stage.ReadMap("walk.map");
    CSaveFile back;
    back.OpenInMemory(again.data(), again.size());
    if (map.Load(back)) sum += SaveList(map) == again ? 1 : 2;
  }
  dlist_reset();

  if (parts.size() > 1) {
    CAStarPath path(0);
    CSaveFile p;
    p.OpenInMemory(reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    if (path.Load(p)) {
      int32_t x, y;
      while (path.PopStep(x, y)) sum += static_cast<uint32_t>(x ^ y);
    }
  }

  if (parts.size() > 2) {
    map.Clear();
    CWorld world;
    g_world = &world;
    CSaveFile w;
    w.OpenInMemory(reinterpret_cast<const uint8_t*>(parts[2].data()), parts[2].size());
    sum += world.Load(w) ? 1 : 0;
    std::vector<uint8_t> out;
    CSaveFile o;
    o.CreateInMemory(&out);
    world.Save(o);
    o.Finish();
    sum += static_cast<uint32_t>(out.size());
    world.Clear();
    g_world = nullptr;
    SetCurrentMap(&stage);
  }
  g_sink = sum;

  map.Clear();
  screen.Clear();
  SetSpriteLists(nullptr, nullptr);
  SetCurrentMap(nullptr);
  fuzz::sprite_world_end();
  fuzz::pools_end();
  os_find_close();
  set_fatal_hook(nullptr);
  return 0;
}
