// Save blocks of the map: the input is a sprite-list block (the list header,
// the slot bytes and the sprites' chunks), optionally followed by "\n#--\n"
// and a route block. The list block is loaded into a fresh list over a small
// definition table (every sprite kind), as a save game is; the sprites it
// rebuilt are updated, drawn, hit-tested and saved again, and the list is
// loaded once more from what it wrote.
#include <cstdint>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/memory/memory.h"
#include "engine/platform/fs.h"
#include "fuzz/support/fuzz_env.h"
#include "fuzz/support/sprite_world.h"
#include "game/route.h"
#include "game/save_file.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"

namespace {

std::vector<uint8_t> g_shp;
volatile uint32_t g_sink;

void ignore_fatal(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_shp = fuzz::sprite_shape();
  if (!dlist_init(DL_FORMAT_565, 1 << 18)) return 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  fuzz::fresh_game_folder();
  fuzz::put_file("setting\\things.obd", fuzz::sprite_things());
  for (const std::string& s : fuzz::sprite_shape_names()) fuzz::put_file(s, g_shp.data(), g_shp.size());

  set_fatal_hook(ignore_fatal);
  fuzz::pools_begin(1 << 20, 1 << 16);
  fuzz::sprite_world_begin();

  CStage stage;
  stage.m_mapWidth = 1280;
  stage.m_mapHeight = 960;
  stage.m_topScale = 0x8000;
  SetCurrentMap(&stage);
  CSpriteList map, screen;
  map.Init();
  screen.Init();
  SetSpriteLists(&map, &screen);

  const auto* block = reinterpret_cast<const uint8_t*>(parts[0].data());
  CSaveFile in;
  in.OpenInMemory(block, parts[0].size());
  uint32_t sum = 0;
  if (map.Load(in)) {
    for (int i = 0; i < 3; ++i) map.UpdateAll(nullptr);
    map.DrawAll();
    sum += map.HitTest(320, 200);
    for (uint32_t slot = 1; slot <= kSpriteListSlots; ++slot)
      if (CSprite* s = map.SlotSprite(slot)) {
        sum += static_cast<uint32_t>(s->GetDirectionIndex()) + s->m_handle;
        for (uint32_t h : s->m_children) sum += map.Find(h) ? 1 : 0;
      }
    map.Create(&stage, 0, 0, 0, 0, 1);
    std::vector<uint8_t> again;
    CSaveFile out;
    out.CreateInMemory(&again);
    map.Save(out);
    out.Finish();
    map.Clear();
    CSaveFile back;
    back.OpenInMemory(again.data(), again.size());
    sum += map.Load(back) ? 1 : 0;
  }
  dlist_reset();

  if (parts.size() > 1) {
    CRoute route;
    CSaveFile r;
    r.OpenInMemory(reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
    if (route.Load(r)) sum += static_cast<uint32_t>(route.m_count) + static_cast<uint32_t>(route.m_current);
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
