// Loading a stage from its section of "setting\stage.ini", restoring one for
// a saved game, unloading, the default events and the stage's save block.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/mem_exception.h"
#include "engine/depth/zbuffer.h"
#include "engine/display/display.h"
#include "engine/draw_api/draw.h"
#include "engine/ini/ini.h"
#include "engine/picture/background.h"
#include "engine/script/script_module.h"
#include "engine/script/script_sched.h"
#include "game/accessors.h"
#include "game/cursor.h"
#include "game/game_services.h"
#include "game/stage.h"

const char kStageIniPath[] = "setting\\stage.ini";
const char kStageSourceFile[] = "Stage.cpp";

namespace {

constexpr int32_t kScreenWidth = 640;
constexpr int32_t kScreenHeight = 480;

// Lines recorded with the failures of Load and of Restore.
constexpr int32_t kLoadLineMemory = 385, kLoadLineIni = 394, kLoadLineJpeg = 423, kLoadLineZ = 441,
                  kLoadLineMap = 453, kLoadLineEvents = 461, kLoadLineObjects = 497;
constexpr int32_t kRestoreLineMemory = 234, kRestoreLineIni = 243, kRestoreLineMap = 300,
                  kRestoreLineEvents = 308;

// Reference object heights of the four viewports, for Rate1 and Rate2.
constexpr double kViewportReference[4] = {114, 87, 114, 120};

// Shown once a stage is entered and hidden when it goes.
void ShowPointerCursor(bool on) {
  if (CCursor* cursor = GetCursor()) cursor->SetVisible(on);
}

// Value words split at comma, blank or tab.
std::vector<std::string> Tokens(const char* text) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == ',' || *p == ' ' || *p == '\t') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool WholeNumber(const std::string& t, int32_t* out) {
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (end == t.c_str() || *end || errno || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

bool Decimal(const std::string& t, double* out) {
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// A 16.16 value from a double, held inside 32 bits.
int32_t ToFixed(double v) {
  double f = std::trunc(v * 65536.0);
  if (!(f > -2147483648.0)) return INT32_MIN;
  if (f > 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(f);
}

// Copies at most max bytes of Big5 text, never splitting a character.
void CopyBig5(char* out, size_t max, const char* text) {
  size_t n = 0;
  while (text[n]) {
    size_t step = (static_cast<uint8_t>(text[n]) >= 0x81 && text[n + 1]) ? 2 : 1;
    if (n + step > max) break;
    n += step;
  }
  std::memcpy(out, text, n);
  out[n] = 0;
}

}  // namespace

// The keys of one section, read while the setting file is open.
struct StageLoadSteps {
  int32_t section;
  const char* Value(const char* key) const {
    const char* v = section > 0 ? ini_get_value(section, key, 0) : nullptr;
    return v ? v : "";
  }
  bool Int(const char* key, int32_t* out) const { return section > 0 && ini_get_int(section, key, 0, out) == 1; }

  // A scale from a Rate key (size / reference) or else its Zoom key.
  bool Scale(const char* rate, const char* zoom, double reference, double* row, double* scale) const {
    std::vector<std::string> r = Tokens(Value(rate));
    double rr = 0, size = 0;
    if (r.size() >= 2 && Decimal(r[0], &rr) && Decimal(r[1], &size) && size != 0) {
      *row = rr;
      *scale = size / reference;
      return true;
    }
    std::vector<std::string> z = Tokens(Value(zoom));
    if (z.size() >= 2 && Decimal(z[0], row) && Decimal(z[1], scale)) return true;
    return false;
  }

  void ViewKeys(CStage& s) const {
    int32_t viewport = 1;
    if (!Int("Viewport", &viewport) || viewport < 0 || viewport > 3) viewport = 1;
    s.m_viewport = viewport;
    if (!Int("Brightness", &s.m_brightness)) s.m_brightness = 32;
    double r1 = 0, s1 = 0, r2 = 0, s2 = 0;
    const double ref = kViewportReference[viewport];
    if (Scale("Rate1", "Zoom1", ref, &r1, &s1) && Scale("Rate2", "Zoom2", ref, &r2, &s2) && r1 != r2) {
      const double d = (s2 - s1) / (r2 - r1);
      s.m_bottomScale = ToFixed(s1 - r1 * d);
      s.m_topScale = ToFixed((s.m_mapHeight - r1) * d + s1);
    } else {
      s.m_bottomScale = s.m_topScale = 0x10000;
    }
    s.m_speedX = Speed("SpeedX");
    s.m_speedY = Speed("SpeedY");
    if (!Int("ZMode", &s.m_depthMode)) s.m_depthMode = 0;
  }

  float Speed(const char* key) const {
    std::vector<std::string> t = Tokens(Value(key));
    double v = 0;
    if (t.empty() || !Decimal(t[0], &v)) return 1.0f;
    if (v > FLT_MAX) v = FLT_MAX;
    const float f = static_cast<float>(v);
    // Compared as a double, so a single-precision 0.1 (slightly above) stays.
    return static_cast<double>(f) <= 0.1 ? 1.0f : f;
  }

  void Battles(CStage& s) const {
    static const char* const keys[4] = {"Battle1", "Battle2", "Battle3", "Battle4"};
    for (int i = 0; i < 4; ++i) {
      int32_t v = 0;
      if (!Int(keys[i], &v)) v = 0;
      s.m_battle[i] = static_cast<int16_t>(v);
    }
  }

  void Gateways(CStage& s) const {
    for (int i = 1; i <= 999; ++i) {
      char key[16];
      std::snprintf(key, sizeof key, "Gateway%03d", i);
      const char* v = section > 0 ? ini_get_value(section, key, 0) : nullptr;
      if (!v) break;
      std::vector<std::string> t = Tokens(v);
      StageGateway g{};
      if (t.size() >= 2 && WholeNumber(t[0], &g.stage) && WholeNumber(t[1], &g.arrivalKey)) s.m_gateways.push_back(g);
    }
  }
};

CStage::CStage() = default;

CStage::~CStage() {
  m_scriptDepth = 0;
  UnloadNow();
}

bool CStage::RunScript(int32_t owner, const char* name, const int32_t* args, int32_t count) {
  ++m_scriptDepth;
  const int32_t id = scr_call_by_name(owner, name, args, count);
  if (id) scr_run_thread(id);
  --m_scriptDepth;
  if (m_scriptDepth == 0 && m_unloadPending && !m_unloading) {
    m_unloadPending = false;
    m_unloadedByScript = true;
    UnloadNow();
    return false;
  }
  return true;
}

void CStage::Unload() {
  if (m_unloading) return;
  // A script the stage is running asked for it: done once that script returns.
  if (m_scriptDepth > 0) {
    m_unloadPending = true;
    return;
  }
  UnloadNow();
}

void CStage::FreeCells() {
  m_rows = nullptr;
  std::vector<StageCell*>().swap(m_rowTable);
  std::vector<StageCell>().swap(m_cellStore);
  m_gridWidth = m_gridHeight = 0;
}

void CStage::UnloadNow() {
  m_unloading = true;
  m_events.reset();
  m_markers.clear();
  m_objects.clear();
  m_gateways.clear();
  if (m_scriptModule >= 0) {
    RunScript(0, "stageExitStage", nullptr, 0);
    scr_unload_module(m_scriptModule);
    m_scriptModule = -1;
  }
  // The draw API must not keep rows of a depth map that is gone.
  for (const uint16_t*& row : m_depthRows) row = nullptr;
  if (m_depthMap) draw_set_depth_rows(nullptr);
  m_depthMap.reset();
  m_background.reset();
  FreeCells();
  ShowPointerCursor(false);
  m_unloading = false;
}

bool CStage::Load(int32_t n, int32_t enterHook) {
  try {
    if (!LoadCommon(n, true, -1)) return false;
    if (enterHook == 1 && !RunScript(0, "stageEnterStage", nullptr, 0)) return false;
    RunDefaultEvents();
    if (!IsLoaded()) return false;
    ShowPointerCursor(true);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (CMemException*) {
  }
  ini_close();
  err_set_file(1, ERR_OUT_OF_MEMORY, kLoadLineMemory, kStageSourceFile);
  return false;
}

bool CStage::Restore(int32_t n, int32_t module) {
  try {
    if (!LoadCommon(n, false, module)) return false;
    ShowPointerCursor(true);
    return true;
  } catch (const std::bad_alloc&) {
  } catch (CMemException*) {
  }
  ini_close();
  err_set_file(1, ERR_OUT_OF_MEMORY, kRestoreLineMemory, kStageSourceFile);
  return false;
}

bool CStage::LoadCommon(int32_t n, bool forPlay, int32_t module) {
  // A stage change asked for by one of this stage's own scripts waits for the
  // update's safe point; loading here would leave the script running over a
  // stage that its return then unloads.
  if (m_scriptDepth > 0) {
    dbg_printf("stage: a load from inside the stage's own script is refused\n");
    return false;
  }
  m_stageNumber = n;
  Unload();
  m_unloadedByScript = false;
  m_cursorKind = 0;
  m_type = 0;
  // A new picture starts unscrolled: the next scroll must reach it even when
  // its target equals the last one of the stage before.
  m_lastScrollX = m_lastScrollY = -1;
  m_name[0] = m_musicName[0] = 0;
  m_background = std::make_unique<CBitmapBackground>(kScreenWidth, kScreenHeight, display_pixel_format() == 2 ? 1 : 0,
                                                     8, 8);
  m_depthMap = std::make_unique<CZBuffer>(kScreenWidth, kScreenHeight);
  m_depthMap->SetOutputRows(m_depthRows);
  draw_set_depth_rows(m_depthRows);

  if (ini_open(kStageIniPath) != 1) {
    err_set_file(1, ERR_FILE_OPEN, forPlay ? kLoadLineIni : kRestoreLineIni, kStageSourceFile);
    return false;
  }
  char sectionName[16];
  std::snprintf(sectionName, sizeof sectionName, "stage%03d", n);
  StageLoadSteps keys{ini_find_section(sectionName)};
  auto fail = [&](const char* text, int32_t line, bool unload) {
    if (text) err_set_text_file(text, line, kStageSourceFile);
    ini_close();
    if (unload) Unload();
    return false;
  };

  CopyBig5(m_name, sizeof m_name - 1, keys.Value("Name"));
  for (const std::string& t : Tokens(keys.Value("Type"))) {
    int32_t v = 0;
    ini_parse_number(t.c_str(), &v);
    m_type |= v;
  }

  const std::string jpg = keys.Value("Jpg"), tbl = keys.Value("Tbl");
  if (!m_background->Load(jpg.c_str(), tbl.c_str()))
    return fail(forPlay ? "Loading .JPEG error !!" : nullptr, kLoadLineJpeg, true);
  m_mapWidth = m_background->PictureWidth();
  m_mapHeight = m_background->PictureHeight();

  const std::string z = keys.Value("Z");
  if (!m_depthMap->Load(z.c_str(), 0, 0))
    return fail(forPlay ? "Loading .Z error !!" : nullptr, kLoadLineZ, true);
  draw_depth_changed();

  const std::string map = keys.Value("Map");
  if (!ReadMap(map.c_str())) return fail("Loading .MAP error !!", forPlay ? kLoadLineMap : kRestoreLineMap, false);
  m_events = std::make_unique<CEventTable>();
  if (!ReadMapEvents(map.c_str()))
    return fail("Loading .MAP event error !!", forPlay ? kLoadLineEvents : kRestoreLineEvents, false);

  keys.Battles(*this);
  keys.Gateways(*this);
  keys.ViewKeys(*this);

  if (forPlay) {
    const std::string script = keys.Value("Script");
    if (!script.empty()) m_scriptModule = scr_load_module(script.c_str());
    const std::string objects = keys.Value("Object");
    if (!ReadObjects(objects.c_str())) {
      if (m_unloadedByScript) return fail(nullptr, 0, false);
      return fail("Loading .OBS error !!", kLoadLineObjects, false);
    }
  } else {
    m_scriptModule = module;
  }

  const char* music = keys.Value("Music");
  if (std::strlen(music) < sizeof m_musicName) std::strcpy(m_musicName, music);
  game_services()->PlayMusic(music, true, 40);
  ini_close();
  return true;
}

void CStage::RunDefaultEvents() {
  // Records are taken by index and the list looked up again after each run:
  // a script may change the events it was started from.
  for (size_t i = 0;; ++i) {
    CEventList* list = m_events ? m_events->Find(0) : nullptr;
    if (!list || i >= list->Count()) return;
    const EventRecord r = list->Record(i);
    if (r.kind != 5) continue;
    char name[32];
    std::snprintf(name, sizeof name, "DefaultEvent%03d", r.number);
    if (!RunScript(0, name, r.args, 5)) return;
  }
}

bool CStage::Save(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kSaving);
  s.Zeros(16);
  uint32_t count = static_cast<uint32_t>(m_objects.size());
  s.Count(count, count, 8);
  for (StageObjectEntry& e : m_objects) {
    s.Field(e.key);
    s.Field(e.handle);
  }
  return s.ok();
}

bool CStage::LoadSaved(CSaveFile& file) {
  SaveSerializer s(file, SaveSerializer::kLoading);
  s.Zeros(16);
  uint32_t count = 0;
  s.Count(count, 1u << 20, 8);
  std::vector<StageObjectEntry> read(s.ok() ? count : 0);
  for (StageObjectEntry& e : read) {
    s.Field(e.key);
    s.Field(e.handle);
  }
  if (!s.ok()) return false;
  m_objects.insert(m_objects.end(), read.begin(), read.end());
  return true;
}
