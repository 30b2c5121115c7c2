// The sample game played from the title through its main road by a
// recording made with recmake: every step's outcome is checked in the game's
// own state, and every step's presented frame against the hash kept in
// data/frames.txt.
//
// After a deliberate change of what the game draws, run the test with
// SV_E2E_UPDATE=1: it rewrites data/frames.txt and the README's pictures
// in docs/screens/ instead of comparing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_play_process.h"
#include "battle/battle.h"
#include "battle/core/battle.h"
#include "battle/core/battlefield.h"
#include "battle/core/handover.h"
#include "battle/units/battle_unit.h"
#include "engine/draw/shape_image.h"
#include "engine/platform/display.h"
#include "engine/platform/window.h"
#include "engine/script/script_native.h"
#include "engine/shape/shape.h"
#include "game/character.h"
#include "game/map_object.h"
#include "game/player_data.h"
#include "game/save_file.h"
#include "game/save_game.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "game/world.h"
#include "tests/app/game_fixture.h"
#include "tests/e2e/sample_game.h"
#include "tools/pngwrite/png_writer.h"
#include "tools/recmake/recording.h"
#include "ui/message_box.h"
#include "ui/quantity_chooser.h"
#include "ui/shop_screen.h"
#include "ui/window.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(SV_SOURCE_DIR) / "tests" / "e2e" / "data";
const fs::path kScreens = fs::path(SV_SOURCE_DIR) / "docs" / "screens";
constexpr int32_t kHerb = 3 << 16 | 1;
constexpr int32_t kStartGold = 500;
constexpr int32_t kStartHerbs = 2;  // the new party carries two
constexpr int32_t kHerbPrice = 20;
constexpr int32_t kHeardVillager = 100;  // the story flag his talk sets
constexpr int32_t kVillagerObject = 2;   // object definitions
constexpr int32_t kShopkeeperObject = 3;
constexpr int32_t kChestObject = 4;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A slot's file in the current folder; the game's names match without
// regard to case, and so does this.
fs::path save_file(int slot) {
  char name[16];
  std::snprintf(name, sizeof name, "sv%02d.sav", slot);
  auto lower = [](std::string t) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  for (const auto& d : fs::directory_iterator("."))
    if (d.is_directory() && lower(d.path().filename().string()) == "saves")
      for (const auto& f : fs::directory_iterator(d.path()))
        if (lower(f.path().filename().string()) == name) return f.path();
  return fs::path("Saves") / name;
}

// Every slot file in the current folder's save folder.
std::vector<fs::path> save_files() {
  std::vector<fs::path> out;
  for (int slot = 0; slot < 100; ++slot)
    if (fs::exists(save_file(slot))) out.push_back(save_file(slot));
  return out;
}

struct Frame {
  std::vector<uint16_t> pixels;
  int width = 0, height = 0;
};

Frame last_frame() {
  Frame f;
  os_display_last_frame(&f.pixels, &f.width, &f.height);
  return f;
}

std::string frame_hash(const Frame& f) {
  uint64_t h = 1469598103934665603ull;
  for (uint16_t p : f.pixels) {
    h = (h ^ (p & 0xFF)) * 1099511628211ull;
    h = (h ^ (p >> 8)) * 1099511628211ull;
  }
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// What a save must put back.
struct Snapshot {
  int32_t stage = -1;
  int32_t leaderX = 0, leaderY = 0;
  int32_t gold = -1, herbs = -1;
  std::string flags;
};

Snapshot snapshot() {
  Snapshot s;
  CWorld* world = GetWorld();
  if (!world) return s;
  if (CStage* st = world->GetStage()) s.stage = st->GetStageNumber();
  if (CMapObject* l = world->GetLeader()) {
    s.leaderX = l->m_x;
    s.leaderY = l->m_y;
  }
  if (CPlayerData* party = GetParty()) {
    s.gold = party->GetGold();
    s.herbs = party->CountItem(kHerb);
  }
  if (world->Flags()) s.flags.assign(reinterpret_cast<const char*>(world->Flags()), kStoryFlagCount / 8);
  return s;
}

int32_t leader_cell(int which) {
  CWorld* world = GetWorld();
  CMapObject* l = world ? world->GetLeader() : nullptr;
  return l ? (which == 0 ? l->CellX() : l->CellY()) : -1;
}

int32_t stage_number() {
  CWorld* world = GetWorld();
  CStage* st = world ? world->GetStage() : nullptr;
  return st ? st->GetStageNumber() : -1;
}

// The picture the village's chest shows now.
ShapeRecord* chest_shape() {
  CSpriteList* list = GetSpriteList();
  CSprite* chest = list ? list->FindByObjectId(kChestObject) : nullptr;
  return chest ? chest->CurrentShape() : nullptr;
}

// Where a figure is drawn now and whether the pointer finds it there: every
// screen pixel its picture covers at its depth scale, and the pixels of a
// band under its feet. The map's pointer test is asked at each; the counts
// are of the pixels that named this sprite.
struct FigureHits {
  int drawn = 0, drawnHit = 0;
  int below = 0, belowHit = 0;
};

FigureHits figure_hits(int32_t defId) {
  FigureHits out;
  CSpriteList* list = GetSpriteList();
  CSprite* s = list ? list->FindByObjectId(defId) : nullptr;
  CStage* st = GetWorld() ? GetWorld()->GetStage() : nullptr;
  ShapeRecord* shape = s ? s->CurrentShape() : nullptr;
  if (!st || !shape || !shape->image) return out;
  const ShapeView v(shape->image);
  // The picture's opaque pixels, by picture column and row.
  std::vector<bool> opaque(static_cast<size_t>(v.width) * v.height);
  for (int32_t r = 0; r < v.height; ++r)
    for (const uint8_t* run = v.row(r); ShapeView::count(run) != 0; run = v.next(run))
      for (int32_t i = 0; i < ShapeView::count(run); ++i) {
        const int32_t col = ShapeView::x(run) - v.boxX + i;
        if (col >= 0 && col < v.width) opaque[static_cast<size_t>(r) * v.width + col] = true;
      }
  // The scaled draw: the drawing position, the scales, and each target
  // pixel back to the source pixel it shows.
  const int32_t px = (s->m_x >> 16) - st->GetViewX();
  const int32_t py = st->GetMapHeight() - (s->m_y >> 16) - 1 - (st->GetViewY() + (s->m_z >> 16));
  const int32_t depth = st->GetScaleAt(s->m_y >> 16);
  const int64_t sx = int64_t{s->m_scaleX >> 8} * (depth >> 8), sy = int64_t{s->m_scaleY >> 8} * (depth >> 8);
  if (sx <= 0 || sy <= 0) return out;
  const int64_t X = px + ((sx * v.boxX) >> 16), Y = py + ((sy * v.boxY) >> 16);
  const int64_t W = (sx * v.width) >> 16, H = (sy * v.height) >> 16;
  const uint32_t handle = s->m_handle;
  for (int64_t ty = Y; ty < Y + H; ++ty)
    for (int64_t tx = X; tx < X + W; ++tx) {
      const int64_t c = ((tx - X) << 16) / sx, r = ((ty - Y) << 16) / sy;
      if (c < 0 || r < 0 || c >= v.width || r >= v.height || !opaque[static_cast<size_t>(r) * v.width + c]) continue;
      ++out.drawn;
      if (list->HitTest(static_cast<int32_t>(tx), static_cast<int32_t>(ty)) == handle) ++out.drawnHit;
    }
  // Between 10 and 30 pixels under the feet, as wide as the picture.
  for (int64_t ty = py + 10; ty < py + 30; ++ty)
    for (int64_t tx = X; tx < X + W; ++tx) {
      ++out.below;
      if (list->HitTest(static_cast<int32_t>(tx), static_cast<int32_t>(ty)) == handle) ++out.belowHit;
    }
  return out;
}

// "Loading" shows the pointer: counting that command's calls tells that it ran.
int g_pointerCalls = 0;
ScriptNative g_showPointer = nullptr;
ScriptResult counting_show_pointer(CScriptThread* thread, const ScriptArg* args, int32_t count) {
  ++g_pointerCalls;
  return g_showPointer(thread, args, count);
}

// The game's own battle host with a tap: before each battle update's record
// is played, the test looks at the marks reached, as it does before each
// update of the map.
class TappedBattleHost final : public CBattleHost {
 public:
  CBattleHost* inner = nullptr;
  std::function<void()> tap;

  CDisplay* GetDisplay() override { return inner->GetDisplay(); }
  OsWindowRec* GetWindowHandle() override { return inner->GetWindowHandle(); }
  bool IsQuitting() override { return inner->IsQuitting(); }
  bool IsActive() override { return inner->IsActive(); }
  bool IsFullScreen() override { return inner->IsFullScreen(); }
  bool IsCheatMode() override { return inner->IsCheatMode(); }
  bool IsDebugMode() override { return inner->IsDebugMode(); }
  int32_t GetMagicEffect() override { return inner->GetMagicEffect(); }
  int32_t GetBattleInterlace() override { return inner->GetBattleInterlace(); }
  int32_t GetBattleShadow() override { return inner->GetBattleShadow(); }
  int32_t GetBattleScene() override { return inner->GetBattleScene(); }
  void RecordOrPlayBattleInput(bool newUpdate) override {
    if (newUpdate && tap) tap();
    inner->RecordOrPlayBattleInput(newUpdate);
  }
  void PlayMusic(const char* name, int32_t loop, int32_t fadeSteps) override {
    inner->PlayMusic(name, loop, fadeSteps);
  }
  void FadeOutMusic(int32_t steps) override { inner->FadeOutMusic(steps); }
  void UpdateMusicFade() override { inner->UpdateMusicFade(); }
  int32_t GetFightArea() override { return inner->GetFightArea(); }
  int32_t GetFightMonsterGroup() override { return inner->GetFightMonsterGroup(); }
  int32_t GetFightFlags() override { return inner->GetFightFlags(); }
};

// The fighters of the running fight.
CBattleUnit* fighter(bool enemy) {
  for (int32_t s = 0; g_battle && s < kBattleUnitSlots; ++s)
    if (CBattleUnit* u = g_battle->GetUnit(s); u && u->IsEnemy() == enemy) return u;
  return nullptr;
}

CCharacter* leader() { return GetParty() ? GetParty()->GetCharacter(0) : nullptr; }

class SampleRoad : public GameFixture {
 protected:
  void SetUp() override {
    GameFixture::SetUp();
    const std::string built = sample::built_folder();
    if (built.empty() || !fs::exists(fs::path(built) / "SV.PAK"))
      FAIL() << "the sample game folder is not built (SV_TOOLS_DIR/../game)";
    sample::copy_folder(built, dir_.file("game"));
    ASSERT_TRUE(sample::seed_settings(store_));
    update_ = std::getenv("SV_E2E_UPDATE") != nullptr;
    std::istringstream known(slurp(kData / "frames.txt"));
    for (std::string name, hash; known >> name >> hash;) hashes_[name] = hash;
  }

  // Plays the road; `check` runs at each mark, before the update after it,
  // on the map and in a fight alike. `gameOver` runs at every update of the
  // game-over process, which has no records to play.
  void Play(const recmake::Recording& road, const std::map<std::string, std::function<void()>>& checks,
            const std::function<void(sample::ReplayWnd&)>& gameOver = {}) {
    dir_.write("road.rec", recmake::to_bytes(road));
    std::map<long, std::string> at;
    for (const auto& m : road.marks) at[m.record] += (at[m.record].empty() ? "" : " ") + m.name;
    ScopedChdir in(dir_.file("game"));
    long titleUpdates = 0;
    const long limit = static_cast<long>(road.records.size()) + 3000;
    auto reach = [&](sample::ReplayWnd& w) {
      const long played = w.RecordsPlayed();
      if (played == lastPlayed_) return;
      lastPlayed_ = played;
      auto it = at.find(played);
      if (it != at.end()) {
        std::istringstream names(it->second);
        for (std::string name; names >> name;) {
          reached_.insert(name);
          auto c = checks.find(name);
          if (c != checks.end()) c->second();
        }
      }
      if (played >= static_cast<long>(road.records.size())) w.Quit();
    };
    sample::run({"-window", "-Load", dir_.file("road.rec")}, [&](sample::ReplayWnd& w) {
      if (GetBattleHost() != &tap_) {
        tap_.inner = GameBattleHost();
        tap_.tap = [&w, &reach] { reach(w); };
        SetBattleHost(&tap_);
      }
      if (w.updates > limit) {
        ADD_FAILURE() << "the road did not end";
        w.Quit();
        return;
      }
      if (w.In(PROCESS_TITLE)) {
        // The title has appeared whole by then; New game is its first
        // button, lit under the pointer in the picture.
        ++titleUpdates;
        if (titleUpdates == 380) os_inject_mouse_move(w.GetHandle(), 320, 312);
        if (titleUpdates == 390) Shot("title", true);
        if (titleUpdates == 392) os_inject_mouse_button(w.GetHandle(), 1, true, 320, 312);
        if (titleUpdates == 394) os_inject_mouse_button(w.GetHandle(), 1, false, 320, 312);
        return;
      }
      if (w.In(PROCESS_GAME_OVER)) {
        if (gameOver) gameOver(w);
        return;
      }
      if (w.In(PROCESS_GAME_PLAY)) reach(w);
    });
    SetBattleHost(nullptr);
    for (const auto& m : road.marks) EXPECT_TRUE(reached_.count(m.name)) << "the road never reached " << m.name;
  }

  // The presented frame against its known hash; a picture for the README too.
  void Shot(const std::string& name, bool picture = false) {
    const Frame f = last_frame();
    ASSERT_EQ(f.width * f.height, 640 * 480) << name;
    const std::string hash = frame_hash(f);
    seen_.emplace_back(name, hash);
    // SV_E2E_DUMP=FOLDER keeps every step's frame as a picture there.
    if (const char* dump = std::getenv("SV_E2E_DUMP"))
      pngwrite::write_rgb565((fs::path(dump) / (name + ".png")).string(), f.pixels, f.width, f.height);
    if (update_) {
      if (picture) {
        fs::create_directories(kScreens);
        EXPECT_TRUE(pngwrite::write_rgb565((kScreens / (name + ".png")).string(), f.pixels, f.width, f.height));
      }
      return;
    }
    EXPECT_EQ(hash, hashes_[name]) << "the frame at " << name
                                   << " changed; if meant, run again with SV_E2E_UPDATE=1";
  }

  void TearDown() override {
    // Each road writes its own steps; the others' stay as they were, in
    // their order.
    if (update_ && !seen_.empty()) {
      std::vector<std::pair<std::string, std::string>> lines;
      std::istringstream known(slurp(kData / "frames.txt"));
      for (std::string name, hash; known >> name >> hash;) lines.emplace_back(name, hash);
      for (const auto& [name, hash] : seen_) {
        auto it = std::find_if(lines.begin(), lines.end(), [&step = name](const auto& l) { return l.first == step; });
        if (it != lines.end())
          it->second = hash;
        else
          lines.emplace_back(name, hash);
      }
      std::ofstream out(kData / "frames.txt", std::ios::trunc);
      for (const auto& [name, hash] : lines) out << name << " " << hash << "\n";
    }
    SetBattleHost(nullptr);
    if (g_showPointer) scr_register_native(62, g_showPointer);
    g_showPointer = nullptr;
    GameFixture::TearDown();
  }

  recmake::Recording Road(const char* file = "road.txt") {
    recmake::Recording road;
    std::string error;
    EXPECT_TRUE(recmake::parse_script(slurp(kData / file), &road, &error)) << error;
    return road;
  }

  bool update_ = false;
  long lastPlayed_ = -1;
  std::map<std::string, std::string> hashes_;
  std::vector<std::pair<std::string, std::string>> seen_;
  TappedBattleHost tap_;
  std::set<std::string> reached_;
};

TEST_F(SampleRoad, TheRecordedRoadWalksTalksOpensTheChestCrossesTheGatewaySavesAndLoadsThroughTheMenu) {
  Snapshot saved;
  std::string savedBytes;
  std::map<std::string, std::function<void()>> checks = {
      {"arrived",
       [&] {
         EXPECT_EQ(stage_number(), 990);
         EXPECT_EQ(leader_cell(0), 20);
         // The villager, the shopkeeper and the chest answer a click on
         // what is drawn of them, and not one on the ground under them.
         for (int32_t def : {kVillagerObject, kShopkeeperObject, kChestObject}) {
           const FigureHits h = figure_hits(def);
           EXPECT_GT(h.drawn, 200) << "object " << def << " is not drawn";
           EXPECT_EQ(h.drawnHit, h.drawn) << "object " << def << ": pixels of its picture the pointer misses";
           EXPECT_GT(h.below, 0);
           EXPECT_EQ(h.belowHit, 0) << "object " << def << ": the ground under its feet counts as it";
         }
         Shot("arrived");
       }},
      {"walked",
       [&] {
         // Cells count up from the bottom row: row 12 from the top is 17.
         EXPECT_EQ(leader_cell(0), 20);
         EXPECT_EQ(leader_cell(1), 17);
         Shot("village", true);
       }},
      {"talking",
       [&] {
         CDialogueWindow* d = GetGameDialogue();
         ASSERT_NE(d, nullptr);
         EXPECT_TRUE(d->IsOpen());
         EXPECT_EQ(d->GetMessageNumber(), 100);
         Shot("dialogue", true);
       }},
      {"second",
       [&] {
         // His first page leads on to the second, which ends the talk.
         CDialogueWindow* d = GetGameDialogue();
         ASSERT_NE(d, nullptr);
         EXPECT_TRUE(d->IsOpen());
         EXPECT_EQ(d->GetMessageNumber(), 101);
         Shot("second");
       }},
      {"talked",
       [&] {
         CDialogueWindow* d = GetGameDialogue();
         EXPECT_TRUE(!d || !d->IsOpen());
         EXPECT_TRUE(GetWorld()->GetFlag(kHeardVillager));
         ASSERT_NE(chest_shape(), nullptr);
         EXPECT_EQ(chest_shape(), shape_load("chest\\closed"));
         Shot("talked");
       }},
      {"opened", [&] { Shot("opened"); }},
      {"chest",
       [&] {
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs + 1);  // the chest holds one
         EXPECT_EQ(GetParty()->GetGold(), kStartGold);
         // Opened, it stays open.
         EXPECT_EQ(chest_shape(), shape_load("chest\\open"));
         Shot("chest", true);
       }},
      {"field",
       [&] {
         EXPECT_EQ(stage_number(), 991);
         Shot("field");
       }},
      {"back",
       [&] {
         // Beside the north exit he left through, not at the new game's
         // arrival point: cell 19, row 7 from the top (22 from the bottom).
         EXPECT_EQ(stage_number(), 990);
         EXPECT_EQ(leader_cell(0), 19);
         EXPECT_EQ(leader_cell(1), 22);
         Shot("back");
       }},
      {"shopkeeper",
       [&] {
         ASSERT_NE(GetGameDialogue(), nullptr);
         EXPECT_EQ(GetGameDialogue()->GetMessageNumber(), 200);
         Shot("shopkeeper");
       }},
      {"shop",
       [&] {
         EXPECT_NE(dynamic_cast<CShopScreen*>(GetFocusWindow()), nullptr);
         Shot("shop");
       }},
      {"quantity",
       [&] {
         EXPECT_NE(dynamic_cast<CQuantityDialog*>(GetFocusWindow()), nullptr);
         Shot("quantity");
       }},
      {"bought",
       [&] {
         // Two herbs at their price, beside the chest's.
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs + 3);
         EXPECT_EQ(GetParty()->GetGold(), kStartGold - 2 * kHerbPrice);
         Shot("bought");
       }},
      {"left",
       [&] {
         EXPECT_EQ(GetFocusWindow(), nullptr);
         Shot("left");
       }},
      {"menu", [&] { Shot("menu", true); }},
      {"saved",
       [&] {
         // The save screen wrote one slot: the first one free.
         const std::vector<fs::path> slots = save_files();
         ASSERT_EQ(slots.size(), 1u);
         saved = snapshot();
         savedBytes = slurp(slots[0]);
         ASSERT_GE(savedBytes.size(), static_cast<size_t>(kSaveHeaderSize + kSaveThumbBytes));
         EXPECT_EQ(savedBytes.substr(0, 6), "SVSAVE");
         // The header's gold, after the magic, version, clock and stage name.
         int32_t gold = 0;
         std::memcpy(&gold, savedBytes.data() + kSaveHeaderSize - 20, 4);
         EXPECT_EQ(gold, saved.gold);
         // The thumbnail is a picture of the village, not an empty block.
         const std::string thumb = savedBytes.substr(kSaveHeaderSize, kSaveThumbBytes);
         EXPECT_NE(thumb.find_first_not_of('\0'), std::string::npos);
         Shot("saved");
       }},
      {"changed",
       [&] {
         EXPECT_EQ(GetFocusWindow(), nullptr);
         // What the load must put back: the leader walked away; the gold
         // and the villager's flag are set by hand, shorter than playing a
         // second purchase and talk.
         const Snapshot walked = snapshot();
         EXPECT_TRUE(walked.leaderX != saved.leaderX || walked.leaderY != saved.leaderY);
         GetParty()->SetGold(1);
         GetWorld()->SetFlag(kHeardVillager, false);
         EXPECT_NE(snapshot().flags, saved.flags);
         g_showPointer = scr_get_native(62);
         ASSERT_NE(g_showPointer, nullptr);
         scr_register_native(62, counting_show_pointer);
         g_pointerCalls = 0;
       }},
      {"asked",
       [&] {
         EXPECT_NE(dynamic_cast<CYesNoBox*>(GetFocusWindow()), nullptr);
         Shot("asked");
       }},
      {"load",
       [&] {
         EXPECT_EQ(g_pointerCalls, 1) << "Loading did not run";
         // Nothing has run since the load: the game saves as it was saved.
         ASSERT_TRUE(SaveGame(98));
         EXPECT_TRUE(slurp(save_file(98)) == savedBytes) << "saving after the load gave other bytes";
       }},
      {"loaded",
       [&] {
         EXPECT_EQ(GetFocusWindow(), nullptr);
         Shot("loaded");
         const Snapshot now = snapshot();
         EXPECT_EQ(now.stage, saved.stage);
         EXPECT_EQ(now.leaderX, saved.leaderX);
         EXPECT_EQ(now.leaderY, saved.leaderY);
         EXPECT_EQ(now.gold, saved.gold);
         EXPECT_EQ(now.herbs, saved.herbs);
         EXPECT_TRUE(now.flags == saved.flags);
       }},
  };
  Play(Road(), checks);
}

// The title as the player meets it: nothing of the buttons shows while the
// picture builds up (clicks are ignored then); once it stands whole, the
// button under the pointer lights up, and goes dark when the pointer leaves.
TEST_F(SampleRoad, TheTitleLightsTheButtonUnderThePointerOnlyOnceItStandsWhole) {
  ScopedChdir in(dir_.file("game"));
  auto pixel = [](int x, int y) {
    const Frame f = last_frame();
    return f.width == 640 ? f.pixels[static_cast<size_t>(y) * 640 + x] : uint16_t{0};
  };
  constexpr uint16_t kWhite = 0xFFFF;
  constexpr uint16_t kLit = (255 >> 3) << 11 | (240 >> 2) << 5 | 160 >> 3;  // the highlight's edge
  // Load, the second button: (260, 330) to (380, 354); its top edge.
  constexpr int kEdgeX = 300, kEdgeY = 330;
  long updates = 0;
  bool sawWhite = false;
  uint16_t during = 0, lit = 0, left = 0;
  sample::run({"-window"}, [&](sample::ReplayWnd& w) {
    if (!w.In(PROCESS_TITLE)) return;
    ++updates;
    if (updates == 20) os_inject_mouse_move(w.GetHandle(), 320, 342);
    if (updates == 40) {
      for (int y = 300; y < 384; ++y)
        for (int x = 260; x < 380; ++x) sawWhite = sawWhite || pixel(x, y) == kWhite;
      during = pixel(kEdgeX, kEdgeY);
    }
    if (updates == 385) lit = pixel(kEdgeX, kEdgeY);
    if (updates == 386) os_inject_mouse_move(w.GetHandle(), 40, 40);
    if (updates == 392) {
      left = pixel(kEdgeX, kEdgeY);
      w.Quit();
    }
  });
  EXPECT_EQ(updates, 392) << "the title did not run";
  EXPECT_FALSE(sawWhite) << "the buttons' labels showed while the title was building up";
  EXPECT_NE(during, kLit);
  EXPECT_EQ(lit, kLit) << "the button under the pointer is not lit";
  EXPECT_NE(left, kLit);
}

// A fight from the field's grass, won through the command menu; the party's
// and the monster's numbers are the sample's records.
TEST_F(SampleRoad, AFightOnTheFieldIsWonByAWalkAnAttackAMagicAndAHerbAndEndsOnTheResultsScreen) {
  constexpr int32_t kMonsterHP = 45, kMonsterGold = 35, kMonsterExp = 70, kFireMP = 4;
  int32_t monsterHP = 0, leaderMP = 0;
  std::map<std::string, std::function<void()>> checks = {
      {"grass",
       [&] {
         EXPECT_EQ(stage_number(), 991);
         EXPECT_FALSE(g_inBattle);
       }},
      {"fight",
       [&] {
         ASSERT_TRUE(g_inBattle) << "the grass met no monster";
         ASSERT_NE(fighter(true), nullptr);
         ASSERT_NE(fighter(false), nullptr);
         EXPECT_EQ(fighter(true)->GetHP(), kMonsterHP);
         EXPECT_TRUE(fighter(false)->m_acting);
         leaderMP = fighter(false)->GetMP();
         // The camera behind the leader shows the monster, clear of him on
         // the screen, and it stands near his height.
         CBattleUnit* m = fighter(true);
         CBattleUnit* l = fighter(false);
         const float foot[3] = {m->m_x, 0, m->m_z}, top[3] = {m->m_x, m->m_boundsMax[1], m->m_z},
                     his[3] = {l->m_x, 0, l->m_z};
         int32_t fx = -1, fy = -1, tx = -1, ty = -1, lx = -1, ly = -1;
         ASSERT_TRUE(g_battle->m_field->ProjectToScreen(foot, &fx, &fy));
         ASSERT_TRUE(g_battle->m_field->ProjectToScreen(top, &tx, &ty));
         ASSERT_TRUE(g_battle->m_field->ProjectToScreen(his, &lx, &ly));
         EXPECT_TRUE(fx >= 0 && fx < 640 && fy >= 0 && fy < 480 && ty >= 0) << fx << "," << fy << " top " << ty;
         EXPECT_GE(std::abs(fx - lx), 40) << "the monster stands behind the leader";
         EXPECT_GE(m->m_boundsMax[1], 0.6f * l->m_boundsMax[1]) << "the monster is small beside the leader";
         Shot("fight", true);
       }},
      {"walked",
       [&] {
         // Three cells on, beside the monster.
         EXPECT_EQ(fighter(false)->m_cellX, 9);
         EXPECT_EQ(fighter(false)->m_cellY, 12);
         EXPECT_EQ(fighter(true)->m_cellX, 8);
         EXPECT_EQ(fighter(true)->m_cellY, 12);
         Shot("fight_walked");
       }},
      {"aiming", [&] { Shot("fight_aiming"); }},
      {"turn2",
       [&] {
         ASSERT_NE(fighter(true), nullptr);
         monsterHP = fighter(true)->GetHP();
         EXPECT_LT(monsterHP, kMonsterHP) << "the attack did not hit";
         EXPECT_LT(fighter(false)->GetHP(), fighter(false)->GetMaxHP()) << "the monster did not hit back";
       }},
      {"magics", [&] { Shot("fight_magics"); }},
      {"turn3",
       [&] {
         ASSERT_NE(fighter(true), nullptr);
         EXPECT_LT(fighter(true)->GetHP(), monsterHP) << "the magic did not hit";
         EXPECT_EQ(fighter(false)->GetMP(), leaderMP - kFireMP);
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs);
       }},
      {"items", [&] { Shot("fight_items"); }},
      {"turn4",
       [&] {
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs - 1) << "the herb was not used";
         ASSERT_NE(fighter(true), nullptr) << "the monster fell too soon";
       }},
      {"results",
       [&] {
         EXPECT_EQ(fighter(true), nullptr) << "the monster still stands";
         // The gold and the monster's herb are the party's as the screen opens.
         EXPECT_EQ(GetParty()->GetGold(), kStartGold + kMonsterGold);
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs);
         EXPECT_EQ(leader()->m_exp, 0);
         Shot("results", true);
       }},
      {"levelup",
       [&] {
         // The count stops at the new level's note, which raises the level
         // once it is closed.
         EXPECT_GT(leader()->m_exp, 0);
         EXPECT_LT(leader()->m_exp, kMonsterExp);
         EXPECT_EQ(leader()->m_level, 1);
         Shot("levelup");
       }},
      {"home",
       [&] {
         EXPECT_FALSE(g_inBattle);
         EXPECT_EQ(stage_number(), 991);
         CCharacter* c = leader();
         EXPECT_EQ(c->m_level, 2);
         EXPECT_EQ(c->m_exp, kMonsterExp);
         EXPECT_GT(c->m_hp, 0);
         EXPECT_EQ(c->m_mp, c->m_maxMP) << "the level's rise fills MP";
         EXPECT_EQ(GetParty()->GetGold(), kStartGold + kMonsterGold);
         EXPECT_EQ(GetParty()->CountItem(kHerb), kStartHerbs);
         Shot("home");
       }},
  };
  Play(Road("fight.txt"), checks);
}

// The same fight lost: the defeat hands the game to the game-over process,
// which shows its picture and then the title.
TEST_F(SampleRoad, AFightLostOnTheFieldRunsTheGameOverProcess) {
  long overUpdates = 0;
  std::map<std::string, std::function<void()>> checks = {
      {"weak",
       [&] {
         ASSERT_TRUE(g_inBattle) << "the grass met no monster";
         ASSERT_NE(fighter(false), nullptr);
         // Worn down by hand: shorter than playing the turns that would.
         fighter(false)->SetHP(1);
         EXPECT_EQ(leader()->m_hp, 1);
       }},
  };
  Play(Road("defeat.txt"), checks, [&](sample::ReplayWnd& w) {
    if (++overUpdates == 1) {
      EXPECT_FALSE(g_inBattle);
      EXPECT_EQ(GetBattleResult(), 0);
      // The fallen get up with 1 HP, for a game loaded or played on.
      EXPECT_EQ(leader()->m_hp, 1);
    }
    if (overUpdates == 120) {
      Shot("gameover");
      w.Quit();
    }
  });
  EXPECT_EQ(overUpdates, 120) << "the game-over process did not run";
}

}  // namespace
