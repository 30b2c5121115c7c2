// A whole battle frame through the battle's own classes, on the software
// back-end and on the OpenGL back-end over Mesa's llvmpipe with one thread,
// in one run, with frames a second for each and their ratio beside the
// goals (60 frames a second in software on one core; software at least 1.5
// times llvmpipe on the same frame). Run it pinned to one core:
//     taskset -c 2 build/rel/bin/bench_battle_render
//
// The fight is made at run time by our own writers in a fresh folder: a
// stage of 800 textured triangles, a backdrop ring and a sky dome (256
// each), eight units of 384 lit textured triangles on two key frames with
// their ground shadows and 48 translucent particles each (re-emitted as they
// die, so the count holds), three status panels and the command menu of the
// acting party member. CBattle::Load builds it as a real fight; each timed
// frame is one battle update, the particles' emission, Render and Present,
// as the battle's loop runs them. Both back-ends show through the game
// display's own objects, so the software figure includes the window layer's
// upload of each frame and the OpenGL one its read-back for the 2D layer;
// llvmpipe's own thread shares the pinned core, so the wall-clock figures
// are the one-core ones.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/battle_handles.h"
#include "battle/core/handover.h"
#include "battle/hud/fight_menu.h"
#include "battle/units/battle_unit.h"
#include "battle/units/party_unit.h"
#include "engine/core/basewnd.h"
#include "engine/display/display.h"
#include "engine/files/pak.h"
#include "engine/font/font.h"
#include "engine/ini/ini.h"
#include "engine/memory/memory.h"
#include "engine/platform/clock.h"
#include "engine/platform/d3d.h"
#include "engine/screen/screen.h"
#include "engine/script/script_sched.h"
#include "engine/shape/shape.h"
#include "engine/timing/frame.h"
#include "game/player_data.h"
#include "game/tables_combat.h"
#include "game/tables_world.h"
#include "gfx3d/d3d/battle_renderer.h"
#include "gfx3d/renderer.h"
#include "gfx3d/scene_manager.h"
#include "tools/fontmake/fontmake.h"
#include "tools/modelmake/modelmake.h"
#include "tools/shpmake/shpmake.h"
#include "tools/texmake/texmake.h"

namespace {

constexpr int kUnits = 8;
constexpr int kParticlesPerUnit = 48;

// ---------------------------------------------------------------- the data

void put(const std::string& name, const std::string& bytes) {
  const std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder);
  std::ofstream(name, std::ios::binary).write(bytes.data(), (std::streamsize)bytes.size());
}
void put(const std::string& name, const std::vector<uint8_t>& bytes) {
  put(name, std::string(bytes.begin(), bytes.end()));
}
void put_lines(const std::string& name, const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  put(name, out);
}
void put_texture(const std::string& name, texmake::Pattern pattern, int w, int h, uint32_t colour,
                 texmake::Format format) {
  put("Texture/" + name, texmake::write_image(texmake::make_pattern(pattern, w, h, colour), format));
}
// A grey transparency file: opaque in the middle, fading to the rim.
void put_round_alpha(const std::string& name, int size) {
  texmake::Image im;
  im.width = im.height = size;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float dx = (float)x - (size - 1) * 0.5f, dy = (float)y - (size - 1) * 0.5f;
      const float d = std::sqrt(dx * dx + dy * dy) / (size * 0.5f);
      const uint8_t g = (uint8_t)std::clamp(255.0f * (1.0f - d), 0.0f, 255.0f);
      im.rgb.insert(im.rgb.end(), {g, g, g});
    }
  put("Texture/" + name, texmake::write_image(im, texmake::Format::Bmp));
}

modelmake::Vertex vertex(float x, float y, float z, float u, float v, float nx, float ny, float nz) {
  modelmake::Vertex p;
  p.x = x, p.y = y, p.z = z, p.u = u, p.v = v, p.nx = nx, p.ny = ny, p.nz = nz;
  return p;
}
// Quads of a (columns + 1) x (rows + 1) vertex grid, two triangles each.
// flip turns the faces to the other side.
void grid_faces(modelmake::Model& m, int columns, int rows, bool flip = false) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      const uint32_t a = r * (columns + 1) + c, b = a + 1, d = a + columns + 1, e = d + 1;
      m.faces.push_back({a, flip ? e : d, flip ? d : e, 0});
      m.faces.push_back({a, flip ? b : e, flip ? e : b, 0});
    }
}
modelmake::Model textured(const char* texture) {
  modelmake::Model m;
  modelmake::Material mat;
  mat.texture = texture;
  m.materials.push_back(mat);
  return m;
}

// The stage: the 20 x 20 cells of the field, 2000 units square, a little
// below the ground plane the shadows and the field's marks are laid on.
modelmake::Model stage() {
  modelmake::Model m = textured("Ground.bmp");
  m.frames.emplace_back();
  for (int r = 0; r <= 20; ++r)
    for (int c = 0; c <= 20; ++c)
      m.frames[0].push_back(vertex(-1000.0f + 100.0f * c, -3, -1000.0f + 100.0f * r, c * 0.25f, r * 0.25f, 0, 1, 0));
  grid_faces(m, 20, 20, true);
  m.vertices = (uint32_t)m.frames[0].size();
  return m;
}
// A ring of hills round the field, or the sky's dome over it, seen from
// inside.
modelmake::Model backdrop(bool dome) {
  modelmake::Model m = textured(dome ? "Sky.bmp" : "Hills.bmp");
  const int columns = dome ? 32 : 64, rows = dome ? 4 : 2;
  m.frames.emplace_back();
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float a = 6.2831853f * c / columns;
      float radius = 1800, y = 400.0f * r;
      if (dome) {
        const float e = 1.5707963f * r / rows;
        radius = 3000 * std::cos(e);
        y = 3000 * std::sin(e) - 200;
      }
      const float x = radius * std::cos(a), z = radius * std::sin(a);
      m.frames[0].push_back(vertex(x, y, z, 4.0f * c / columns, 1.0f - (float)r / rows, -std::cos(a), 0, -std::sin(a)));
    }
  grid_faces(m, columns, rows);
  m.vertices = (uint32_t)m.frames[0].size();
  return m;
}
// A fighter: a lit, textured body of 12 x 16 quads, breathing between two
// key frames while it stands.
modelmake::Model fighter() {
  modelmake::Model m = textured("Unit.tga");
  for (int f = 0; f < 2; ++f) {
    m.frames.emplace_back();
    const float sx = f ? 1.06f : 1.0f, sy = f ? 0.95f : 1.0f;
    for (int r = 0; r <= 12; ++r)
      for (int c = 0; c <= 16; ++c) {
        const float th = 3.14159265f * r / 12, ph = 6.2831853f * c / 16;
        const float nx = std::sin(th) * std::cos(ph), ny = std::cos(th), nz = std::sin(th) * std::sin(ph);
        m.frames[f].push_back(vertex(55 * sx * nx, 90 + 85 * sy * ny, 55 * sx * nz, (float)c / 16,
                                     (float)r / 12, nx, ny, nz));
      }
  }
  grid_faces(m, 16, 12);
  m.vertices = (uint32_t)m.frames[0].size();
  modelmake::Action stand;
  stand.name = "Stand";
  stand.keys = {{0, 0}, {1, 20}, {0, 40}};
  m.actions.push_back(stand);
  return m;
}

void put_shape(const std::string& name, int w, int h, uint16_t colour) {
  shpmake::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign((size_t)w * h, colour);
  // A transparent corner, so the keyed copy has runs to skip.
  for (int y = 0; y < h / 4; ++y)
    for (int x = 0; x < w / 4; ++x) p.pixels[(size_t)y * w + x] = 0xF81F;
  put("SHAPE/" + name + ".SHP", shpmake::write_shp(p, 0xF81F, 0, 0));
}

bool make_font() {
  fontmake::Font wide;
  wide.width = wide.height = 16;
  wide.bytes_per_line = 2;
  for (int i = 0; i < 4; ++i) wide.glyphs.push_back(fontmake::id_glyph(i, 16, 16));
  fontmake::Font narrow;
  narrow.width = 8;
  narrow.height = 16;
  narrow.bytes_per_line = 1;
  for (int i = 0; i < 128; ++i) narrow.glyphs.push_back(fontmake::id_glyph(i, 8, 16));
  std::string bytes, error;
  if (!fontmake::build_glyphs(wide, &bytes, &error)) return false;
  put("font/Wide.16", bytes);
  fontmake::Index index;
  if (!fontmake::build_index(index, &bytes, &error)) return false;
  put("font/Wide.idx", bytes);
  if (!fontmake::build_glyphs(narrow, &bytes, &error)) return false;
  put("font/Narrow.16", bytes);
  return true;
}

// Everything the fight reads, into the current folder.
bool make_game_folder() {
  using texmake::Format;
  using texmake::Pattern;
  put("Model/Scene/Stage.mdl", modelmake::write_model(stage()));
  put("Model/Scene/Hills.mdl", modelmake::write_model(backdrop(false)));
  put("Model/Scene/Sky.mdl", modelmake::write_model(backdrop(true)));
  put("Model/Fighter.mdl", modelmake::write_model(fighter()));
  put_texture("Ground.bmp", Pattern::Checker, 128, 128, 0x60A040, Format::Bmp);
  put_texture("Hills.bmp", Pattern::Gradient, 128, 64, 0x808080, Format::Bmp);
  put_texture("Sky.bmp", Pattern::Gradient, 128, 128, 0x4060C0, Format::Bmp);
  put_texture("Unit.tga", Pattern::Bars, 64, 64, 0x808080, Format::Tga24);
  put_texture("Shadow.bmp", Pattern::Flat, 32, 32, 0x000000, Format::Bmp);
  put_round_alpha("ShadowAlpha.bmp", 32);
  put_texture("Spark.bmp", Pattern::Flat, 16, 16, 0xFFC070, Format::Bmp);
  put_round_alpha("SparkAlpha.bmp", 16);
  for (const char* dot : {"Dot_r", "Dot_g", "Dot_b", "Dot_w", "Dot_dr"})
    put_texture(std::string(dot) + ".tga", Pattern::Flat, 8, 8, 0xFFFFFF, Format::Tga24);

  const char* const kStatus[] = {"Death01",     "Silence01",   "Silence02",   "Silence03",
                                 "Paralysis01", "Paralysis02", "Paralysis03", "Paralysis04",
                                 "Berserker01", "Confusion01", "Confusion02", "Confusion03",
                                 "Stone01",     "Stone02",     "Stone03",     "Poison01",
                                 "Poison02",    "Poison03",    "Poison04",    "Poison05",
                                 "Poison06",    "Poison07",    "Poison08",    "Sleeping01",
                                 "Sleeping02",  "Aging01",     "Blindness01", "Enamor01"};
  for (const char* name : kStatus) {
    put_texture(std::string("Status/") + name + ".tga", Pattern::Flat, 16, 16, 0xC0C0FF, Format::Tga24);
    put_texture(std::string("Status/") + name + "o.tga", Pattern::Flat, 16, 16, 0xFFFFFF, Format::Tga24);
  }

  put_lines("area.ini", {"[AREA]", "Sequence = 1", "Scene1 = Sky.mdl", "Scene2 = Hills.mdl",
                         "Scene3 = Stage.mdl"});
  put_lines("group.ini", {"[GROUP]", "Sequence = 1", "Mob1 = 7", "Mob2 = 8", "Mob3 = 9",
                          "Pos1 = 1 0 2 0 3", "Pos2 = 0 0 0 0 0", "Pos3 = 0 0 0 0 0"});
  std::vector<std::string> monsters;
  for (int type : {1, 2, 3, 7, 8, 9, 10, 11})
    for (const std::string& line :
         {std::string("[MONSTER]"), "Sequence = " + std::to_string(type), std::string("Name = Foe"),
          std::string("Model = Fighter.mdl"), std::string("HP = 120"), std::string("MaxHP = 120"),
          std::string("MP = 30"), std::string("MaxMP = 30"), std::string("Size = 2"),
          std::string("Move = 3")})
      monsters.push_back(line);
  put_lines("monster.ini", monsters);

  std::vector<std::pair<std::string, std::pair<int, int>>> shapes = {
      {"Fight/MessageBox", {200, 40}}, {"Fight/APBar", {94, 4}},       {"Fight/APBorder", {95, 4}},
      {"Fight/FightMenu", {130, 130}}, {"Fight/FightList", {340, 90}}, {"Fight/UpButton", {20, 20}},
      {"Fight/DownButton", {20, 20}},  {"Fight/Corin", {72, 96}},      {"Fight/Maren", {72, 96}},
      {"Fight/Tobin", {72, 96}}};
  for (const auto& [name, size] : shapes) put_shape(name, size.first, size.second, 0x7BEF);
  return make_font();
}

// ---------------------------------------------------------------- the fight

class BenchHost : public CBattleHost {
 public:
  CDisplay* GetDisplay() override { return display; }
  OsWindowRec* GetWindowHandle() override { return window; }
  bool IsQuitting() override { return false; }
  bool IsFullScreen() override { return false; }
  bool IsCheatMode() override { return false; }
  bool IsDebugMode() override { return false; }
  int32_t GetMagicEffect() override { return 1; }
  int32_t GetBattleInterlace() override { return 0; }
  int32_t GetBattleShadow() override { return 1; }
  int32_t GetBattleScene() override { return 1; }
  void PlayMusic(const char*, int32_t, int32_t) override {}
  void FadeOutMusic(int32_t) override {}
  void UpdateMusicFade() override {}
  int32_t GetFightArea() override { return 1; }
  int32_t GetFightMonsterGroup() override { return 1; }
  int32_t GetFightFlags() override { return 0; }
  CDisplay* display = nullptr;
  OsWindowRec* window = nullptr;
};

// The hand-over's objects over one back-end, and a loaded fight.
struct Fight {
  bool ok = false;
  std::string why;
  CBaseWnd wnd;
  CDisplay display;
  BenchHost host;
  CPlayerData party{"missing.ini"};
  CGroupTable groups;
  CMonsterTable monsters;
  CAreaTable areas;
  BattleSetup setup;
  int32_t sparkMaterial = -1;

  explicit Fight(bool hardware) {
    os_clock_set_manual(true);
    os_clock_set(100000);
    scr_init();
    mem_pools_init(1 << 20, 4 << 20);
    if (!wnd.Create(nullptr, hardware ? "BattleRenderGL" : "BattleRenderSoft", "bench", nullptr) ||
        !display.Create(wnd.GetHandle(), nullptr, 640, 480, 16, true, 0)) {
      why = "no headless window or display";
      return;
    }
    host.display = &display;
    host.window = wnd.GetHandle();
    SetBattleHost(&host);
    screen_init();
    shape_init("SHAPE\\", 256);
    shape_add_directory("SHAPE\\");
    shape_sort_table();
    font_reset();
    font_set_file(0, FONT_WIDE, "font\\Wide.16");
    font_set_index_file(0, FONT_WIDE, "font\\Wide.idx");
    font_set_metrics(0, FONT_WIDE, 16, 16, 32, 2);
    font_set_file(0, FONT_NARROW, "font\\Narrow.16");
    font_set_type(0, FONT_NARROW, FONT_TYPE_BITMAP);
    font_set_metrics(0, FONT_NARROW, 8, 16, 16, 1);
    font_load_all();
    font_select(0);
    frame_timer_reset();

    g_battleDisplay = new CDisplayRef(wnd.GetHandle(), 640, 480, 16, display.m_dd, display.m_front,
                                      display.m_back);
    CRenderer* renderer = nullptr;
    const bool made = CreateBattleRenderer(g_battleDisplay, hardware, &renderer);
    g_battleRenderer = renderer;
    if (!made || !renderer || renderer->Type() != (hardware ? RENDERER_DIRECT3D : RENDERER_SOFTWARE)) {
      why = hardware ? "no OpenGL back-end (no GL context?)" : "no software back-end";
      return;
    }
    g_battleDisplay->SetPresentMode(PRESENT_FLIP);
    g_sceneManager = new CSceneManager(g_battleRenderer);
    g_battle = new CBattle();

    if (!groups.Load("group.ini") || !monsters.Load("monster.ini") || !areas.Load("area.ini")) {
      why = "the fight's tables did not load";
      return;
    }
    setup.party = &party;
    setup.groups = &groups;
    setup.monsters = &monsters;
    setup.areas = &areas;
    setup.gameWindow = &host;
    setup.group = 1;
    setup.area = 1;
    for (int c = 0; c < 3; ++c) {
      setup.partySlots[c] = c;
      setup.weaponTypes[c] = c + 1;
    }
    setup.magicEffect = 1;
    setup.shadow = 1;
    setup.scene = 1;
    if (!g_battle->Load(&setup)) {
      why = "the fight did not load";
      return;
    }
    g_battle->AddMonster(10);
    g_battle->AddMonster(11);
    int units = 0;
    for (int s = 0; s < kBattleUnitSlots; ++s) units += g_battle->GetUnit(s) != nullptr;
    if (units != kUnits) {
      why = "the fight has " + std::to_string(units) + " units, not 8";
      return;
    }
    // The first party member's turn: its menu is up and the gauges stand.
    g_battle->m_activeUnit = g_battle->GetUnit(0);
    if (g_battle->m_menu) g_battle->m_menu->SetActive(true);
    sparkMaterial = g_sceneManager->AddMaterial(0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0.3f, 1.0f);
    g_battle->LoadMaterialTextureWithAlpha("Texture\\Spark.bmp", "Texture\\SparkAlpha.bmp", 5,
                                           sparkMaterial);
    // Fill the particle slots before timing begins.
    for (int i = 0; i < 60; ++i) Frame();
    ok = true;
  }

  void Frame() {
    g_battle->Update();
    for (int s = 0; s < kUnits; ++s)
      if (CBattleUnit* unit = g_battle->GetUnit(s))
        unit->EmitParticles(kParticlesPerUnit, 12, 28, 2.0f, 0.0f, 20, 40, sparkMaterial, PARTICLE_DRIFT);
    g_battle->Render();
    g_battleRenderer->Present();
  }

  ~Fight() {
    if (g_battle) {
      g_battle->m_listeners = nullptr;
      g_battle->m_activeUnit = nullptr;
      delete g_battle->m_menu;
      g_battle->m_menu = nullptr;
      for (int i = kBattleObjects - 1; i >= 0; --i) {
        delete g_battle->m_objects[i];
        g_battle->m_objects[i] = nullptr;
      }
    }
    battle_handles().Clear();
    delete g_battle;
    g_battle = nullptr;
    delete g_sceneManager;
    g_sceneManager = nullptr;
    delete g_battleRenderer;
    g_battleRenderer = nullptr;
    delete g_battleDisplay;
    g_battleDisplay = nullptr;
    SetBattleHost(nullptr);
    font_reset();
    shape_shutdown();
    screen_shutdown();
    display.ReleaseAll();
    scr_shutdown();
    mem_pools_free();
    os_clock_set_manual(false);
  }
};

// One fight at a time: the hand-over's objects are the process's own.
std::unique_ptr<Fight> current;
Fight& fight(bool hardware) {
  static bool currentKind = false;
  if (!current || currentKind != hardware) {
    current.reset();
    current = std::make_unique<Fight>(hardware);
    currentKind = hardware;
  }
  return *current;
}

void BM_BattleFrame(benchmark::State& state) {
  const bool hardware = state.range(0) != 0;
  Fight& f = fight(hardware);
  if (!f.ok) {
    state.SkipWithError(f.why.c_str());
    return;
  }
  for (auto _ : state) f.Frame();
  state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BattleFrame)
    ->ArgName("gl")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0)
    ->Repetitions(3);

// Keeps each repetition's frames a second, by back-end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<bool, std::vector<double>> fps;
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      auto it = r.counters.find("fps");
      if (it == r.counters.end()) continue;
      fps[r.benchmark_name().find("gl:1") != std::string::npos].push_back(it->second.value);
    }
  }
  double Median(bool hardware) {
    std::vector<double> v = fps[hardware];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
};

}  // namespace

int main(int argc, char** argv) {
  // Before the GL driver loads: llvmpipe on one thread.
  setenv("LP_NUM_THREADS", "1", 1);
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  char folder[] = "/tmp/battle_render_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    std::perror("battle_render: game folder");
    return 1;
  }
  pak_init();
  ini_close();
  if (!make_game_folder()) {
    std::fprintf(stderr, "battle_render: the font could not be made\n");
    return 1;
  }
  if (os_d3d_gl_available())
    std::printf("OpenGL back-end on: %s, LP_NUM_THREADS=1\n", os_d3d_gl_renderer());
  else
    std::printf("no OpenGL context: the OpenGL figures are skipped\n");

  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  current.reset();  // the last fight ends before its folder goes
  const double soft = reporter.Median(false), gl = reporter.Median(true);
  std::printf("\nbattle frame (8 units, shadows, particles, HUD), medians of the repetitions:\n");
  std::printf("  software back-end      %7.1f fps   goal >= 60: %s\n", soft,
              soft >= 60 ? "met" : "NOT met");
  std::printf("  OpenGL on llvmpipe/1   %7.1f fps\n", gl);
  if (soft > 0 && gl > 0)
    std::printf("  software / llvmpipe    %7.2fx      goal >= 1.5x: %s\n", soft / gl,
                soft / gl >= 1.5 ? "met" : "NOT met");
  benchmark::Shutdown();
  std::filesystem::remove_all(folder);
  return 0;
}
