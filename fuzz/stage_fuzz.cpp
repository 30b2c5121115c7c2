// A stage's .MAP and OBJS files (the input split at "\n#--\n": the .MAP file,
// then the object file): read through the file layer by the stage's own
// readers over a picture of the size the map's header asks for, then every
// cell query walked over the grid and past its edges, occupancy marked and
// cleared, pointer events over every cell, and the objects read.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/files/pak.h"
#include "engine/script/script_sched.h"
#include "fuzz/support/fuzz_env.h"
#include "game/stage.h"

namespace {

volatile int64_t g_sink;

int32_t Get32(std::string_view b, size_t at) {
  if (b.size() < at + 4) return 0;
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return static_cast<int32_t>(v);
}

bool g_started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_started) {
    pak_init();
    g_started = true;
  }
  fuzz::fresh_game_folder();
  std::vector<std::string_view> parts = fuzz::split(data, size, "\n#--\n");
  const std::string_view map = parts.empty() ? std::string_view() : parts[0];
  fuzz::put_file("MAP\\S.MAP", reinterpret_cast<const uint8_t*>(map.data()), map.size());
  if (parts.size() > 1)
    fuzz::put_file("MAP\\S.OBS", reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
  scr_init();
  {
    CStage s;
    // The picture the map is checked against: the size its header gives,
    // within what the background can hold; otherwise a screen's.
    const int64_t w = Get32(map, 4), h = Get32(map, 8), cell = Get32(map, 16);
    const bool sane = w > 0 && h > 0 && cell > 0 && cell <= 256 && w * cell <= 4096 && h * cell <= 1024;
    s.m_mapWidth = sane ? static_cast<int32_t>(w * cell) : 640;
    s.m_mapHeight = sane ? static_cast<int32_t>(h * cell) : 480;
    const int32_t mapHeight = s.m_mapHeight;
    int64_t sum = 0;
    if (s.ReadMap("map\\s.map")) {
      s.ReadMapEvents("map\\s.map");
      const int32_t gw = s.m_gridWidth, gh = s.m_gridHeight;
      int32_t queries = 0;
      for (int32_t cy = -2; cy <= gh + 1 && queries < 4000; ++cy) {
        for (int32_t cx = -2; cx <= gw + 1 && queries < 4000; ++cx, ++queries) {
          const int32_t size = (cx + cy) & 7;
          sum += s.CanStandAt(cx, cy, cy & 1, size);
          sum += s.CanStep(cx, cy, cx + ((cx & 2) ? 1 : -1), cy + (cy % 3) - 1, cx & 1, size);
          sum += s.IsStepBlocked(cx, cy, cx + 1, cy + 1, size);
          sum += s.FindRegionAt(cx, cy, size) + s.GetBattleAt(cx, cy) + s.GetTerrainCode(cx, cy);
          uint64_t mask = 0;
          s.MarkOccupied(cx, cy, size + 1, mask);
          s.UnmarkOccupied(cx, cy, size + 1, mask);
          s.PointerEvent(cx * 16, cy * 16, (cx & 3) == 0);
          sum += s.GetCursorKind();
        }
      }
      int32_t x = (gw / 2) << s.m_cellShift, y = (gh / 2) << s.m_cellShift;
      sum += s.FindFreeSpot(x, y, 0, 2, 6);
      for (int32_t m = 0; m < 4; ++m) {
        int32_t i = s.FindMarker(static_cast<uint32_t>(m));
        for (int32_t k = 0; i >= 0 && k < 64; ++k) sum += s.GetMarker(i)->y;
      }
      sum += s.CanStepScaled(1, 1, 2, 2, 0, 40) + s.CanStandAtScaled(1, 1, 1, 1000);
    }
    // The object file over the same stage size (no sprite list: the records
    // are read and checked, nothing is made).
    s.m_mapHeight = mapHeight;
    if (parts.size() > 1) sum += s.ReadObjects("map\\s.obs");
    g_sink = sum;
  }
  scr_shutdown();
  return 0;
}
