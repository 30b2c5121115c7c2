// Loading, restoring and unloading a stage, its setting keys, the scripts it
// runs and its save block.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/picture/background.h"
#include "tests/game/stage_fixture.h"

namespace {

// Builds a whole stage in a temporary game folder from four members. SetUp gives a stage that
// loads; a test changes a member and calls WriteStage again before it makes its next CStage load,
// since nothing reaches the files until then.
class StageLoadTest : public StageFixture {
 protected:
  // The base SetUp must come first, and the members are only filled in here: a test that needs
  // files still has to call WriteStage. That is how a test can also run with no setting file at
  // all.
  void SetUp() override {
    StageFixture::SetUp();
    // The values carry edge cases of the parser. Type mixes a comma and a tab between its numbers
    // and combines to 11, the second battle is negative, the gateways use both comma and blank,
    // and number 003 is left out on purpose.
    keys_ = {{"Name", "Cave"},       {"Type", "1, 2\t8"},       {"Jpg", "MAP\\s1.jpg"},  {"Tbl", "MAP\\s1.tbl"},
             {"Z", "MAP\\s1.z"},     {"Map", "MAP\\s1.map"},    {"Battle1", "11"},       {"Battle2", "-2"},
             {"Battle3", "13"},      {"Battle4", "14"},         {"Gateway001", "12, 3"}, {"Gateway002", "7 1"},
             {"Gateway004", "9 9"},  {"Viewport", "1"},         {"Brightness", "20"},    {"SpeedX", "1.5"},
             {"SpeedY", "0.5"},      {"ZMode", "2"},            {"Script", "SCRIPT\\s1.so"},
             {"Object", "MAP\\s1.obj"}, {"Music", "cave"}};
    // In pixels. With 16-pixel cells this gives 2 rows, so keep it a multiple of 16.
    height_ = 32;
    // The numbers 100, 200 and 5 are what the entry, exit and Init scripts note when they run; the
    // default events note the argument of their map record instead. The tests tell from these
    // values which scripts ran and in what order.
    module_ = NoteFunction("stageEnterStage", 0, "100") + NoteFunction("stageExitStage", 0, "200") +
              NoteFunction("DefaultEvent001", 5, "arg") + NoteFunction("DefaultEvent003", 5, "arg") +
              NoteFunction("DefaultEvent002", 5, "arg") + NoteFunction("object0005Init", 0, "5");
    map_text_ =
        "list 0 0\n"
        "event 5 1 41 0 0 0 0\nevent 3 2 42 0 0 0 0\nevent 5 3 43 0 0 0 0\n";
  }

  // Writes every file from the present members, over those of an earlier call. The standard files
  // are written even when a key points elsewhere, so a changed key alone decides which file is
  // missing.
  void WriteStage() {
    WritePicture("MAP/s1.jpg", 64, height_);
    WriteDepth("MAP/s1.z", 64, static_cast<uint32_t>(height_));
    // The header must agree with the picture, 4 cells of 16 for its 64 pixels and height_ / 16
    // rows, or the map step of Load fails. A height of 256 gives 16 rows.
    std::string grid = "map 4 " + std::to_string(height_ / 16) + " 16\n" + map_text_;
    WriteMap("MAP/s1.map", grid);
    WriteObjs("MAP/s1.obj", "objs\nobject 1 10 5 0 0 5 3\n");
    WriteModule("SCRIPT/s1.so", module_);
    // Section stage000 comes first with another Name, so a lookup that took the wrong section
    // would show up as "Other".
    std::string ini = "[stage000]\r\nName = Other\r\n[stage001]\r\n";
    // The map hands out its keys sorted by name, so the order in the file is not the order of
    // SetUp, and a key can't appear twice.
    for (const auto& [k, v] : keys_) ini += k + " = " + v + "\r\n";
    dir_.write("setting/stage.ini", ini);
  }

  // Keys and values of section stage001; erasing an entry leaves the key out of the file.
  std::map<std::string, std::string> keys_;
  int height_;
  std::string module_;
  // The lines after the map header. The two kind-5 events surround one of kind 3, whose argument
  // 42 must not be noted by a load.
  std::string map_text_;
};

// Stage 1 is loaded twice and then unloaded on one object, so the notes also show what a load does
// to a stage that is still there. The second argument of Load decides whether the entry script
// runs.
TEST_F(StageLoadTest, LoadReadsEveryKeyAndRunsTheScriptsInOrder) {
  WriteStage();
  CStage s;
  ASSERT_TRUE(s.Load(1, 1)) << g_engineError.text;
  EXPECT_STREQ(s.m_name, "Cave");
  EXPECT_EQ(s.m_type, 11);
  EXPECT_EQ(s.GetMapWidth(), 64);
  EXPECT_EQ(s.GetMapHeight(), 32);
  EXPECT_EQ((std::vector<int>{s.m_battle[0], s.m_battle[1], s.m_battle[2], s.m_battle[3]}),
            (std::vector<int>{11, -2, 13, 14}));
  // Gateway003 is missing, so Gateway004 is never read.
  ASSERT_EQ(s.GetGatewayCount(), 2);
  // Gateways are counted from 1, so 0 is as invalid as 3 here. "12, 3" is the target stage and
  // then the arrival key.
  EXPECT_EQ(s.GetGateway(1)->stage, 12);
  EXPECT_EQ(s.GetGateway(1)->arrivalKey, 3);
  EXPECT_EQ(s.GetGateway(2)->stage, 7);
  EXPECT_EQ(s.GetGateway(0), nullptr);
  EXPECT_EQ(s.GetGateway(3), nullptr);
  EXPECT_EQ(s.m_brightness, 20);
  EXPECT_EQ(s.GetDepthMode(), 2);
  EXPECT_FLOAT_EQ(s.GetSpeedX(), 1.5f);
  EXPECT_FLOAT_EQ(s.GetSpeedY(), 0.5f);
  EXPECT_STREQ(s.m_musicName, "cave");
  // Without Rate and Zoom keys both ends get scale 1.0, which is 0x10000 with 16 fraction bits.
  EXPECT_EQ(s.m_topScale, 0x10000);
  EXPECT_EQ(s.m_bottomScale, 0x10000);
  EXPECT_GE(s.GetScriptModule(), 0);
  EXPECT_EQ(s.FindObjectIndex(3), 0);
  // Object Init while loading, then the entry script, then the kind-5 events
  // of list 0 in record order.
  const int32_t handle = static_cast<int32_t>(s.Objects()[0].handle);
  // The handle is read from the object after the load and must be what its Init script was given.
  // 42 is absent because its event is of kind 3.
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{5, handle}, {100, 0}, {41, 0}, {43, 0}}));

  // Loading again starts clean: the exit script runs first.
  StageNotes().clear();
  // With 0 as second argument the entry script is left out: the notes are 200, 5, 41 and 43, with
  // no 100.
  ASSERT_TRUE(s.Load(1, 0));
  EXPECT_EQ(StageNotes().front(), (StageNote{200, 0}));
  EXPECT_EQ(StageNotes().size(), 4u);  // exit, Init, two default events

  // Taken before Unload, which sets the stage's own index to -1; the slot could not be looked up
  // afterwards.
  const int32_t module = s.GetScriptModule();
  StageNotes().clear();
  s.Unload();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{200, 0}}));
  EXPECT_EQ(g_scriptModules[module], nullptr);
  EXPECT_EQ(s.GetScriptModule(), -1);
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(s.GetBackground(), nullptr);
  EXPECT_EQ(s.GetEventTable(), nullptr);
  EXPECT_EQ(s.GetGatewayCount(), 0);
  EXPECT_TRUE(s.Objects().empty());
}

// One change to the good stage and the error that must come of it.
struct LoadFailure {
  const char* name;
  const char* key;    // changed key, "" for none
  const char* value;  // null removes it
  const char* text;   // the message recorded, "" for none
  // A code of 0 means that the code is not compared for this case.
  int32_t line, code;
  bool unloaded;      // the picture is gone too
};

// Each case breaks one step, so the steps before it succeed. The bad depth map is a picture file
// that exists but has the wrong content; the old map has the right size and passes the map step,
// then fails at its events, which is the one case where the picture stays.
TEST_F(StageLoadTest, EachFailingStepHasItsTextLineAndCode) {
  const LoadFailure cases[] = {
      {"no picture", "Jpg", "MAP\\none.jpg", "Loading .JPEG error !!", 423, ERR_FILE_OPEN, true},
      {"no Jpg key", "Jpg", nullptr, "Loading .JPEG error !!", 423, ERR_FILE_OPEN, true},
      {"bad depth map", "Z", "MAP\\s1.jpg", "Loading .Z error !!", 441, 0, true},
      {"no map", "Map", "MAP\\none.map", "Loading .MAP error !!", 453, ERR_FILE_OPEN, true},
      {"map of another size", "Map", "MAP\\small.map", "Loading .MAP error !!", 453, ERR_BAD_DATA, true},
      {"old event block", "Map", "MAP\\old.map", "Loading .MAP event error !!", 461, 0, false},
      {"no Object key", "Object", nullptr, "Loading .OBS error !!", 497, ERR_FILE_OPEN, true},
  };
  // Each case starts again from this copy, otherwise the broken keys would add up and the first
  // failing step would hide the later ones.
  const auto defaults = keys_;
  for (const LoadFailure& c : cases) {
    keys_ = defaults;
    StageNotes().clear();
    map_.Clear();
    if (c.value)
      keys_[c.key] = c.value;
    else
      keys_.erase(c.key);
    WriteStage();
    // 2 by 2 cells of 16 make 32 by 32 pixels, which does not fit the 64 by 32 picture.
    WriteMap("MAP/small.map", "map 2 2 16\n");
    WriteMap("MAP/old.map", "map 4 2 16 version 0x2FF\n");
    CStage s;
    // The error is global and keeps its last content. The first two cases expect the same text,
    // line and code, so without this reset the second would pass even if it recorded nothing.
    g_engineError = EngineError{};
    // The 1 asks for the entry script, so the missing 100 in the notes below really comes from the
    // failure.
    EXPECT_FALSE(s.Load(1, 1)) << c.name;
    EXPECT_STREQ(g_engineError.text, c.text) << c.name;
    EXPECT_EQ(g_engineError.line, c.line) << c.name;
    if (c.code) {
      EXPECT_EQ(g_engineError.code, c.code) << c.name;
    }
    EXPECT_STREQ(g_engineError.file, "Stage.cpp");
    EXPECT_EQ(s.GetBackground() == nullptr, c.unloaded) << c.name;
    // No entry script or default event ran.
    for (const StageNote& n : StageNotes()) EXPECT_NE(n.value, 100) << c.name;
  }
}

// WriteStage is not called, so there is no setting/stage.ini. Load and Restore report the same
// kind of failure at lines of their own, 394 and 243, and no text is set for the player to see.
TEST_F(StageLoadTest, MissingSettingFileRecordsOnlyTheCode) {
  CStage s;
  EXPECT_FALSE(s.Load(1, 1));
  EXPECT_EQ(g_engineError.code, ERR_FILE_OPEN);
  EXPECT_EQ(g_engineError.line, 394);
  EXPECT_STREQ(g_engineError.text, "");
  g_engineError = EngineError{};
  EXPECT_FALSE(s.Restore(1, -1));
  EXPECT_EQ(g_engineError.line, 243);
}

// Two points, each a row and a size or factor, define a straight line of scale over the rows. The
// cases check its value at both ends of the map and the fallbacks when the points can't be used.
TEST_F(StageLoadTest, DepthScaleSpeedAndViewportKeys) {
  // Makes 256 the far end of the map, so the points given at rows 0 and 256 are the ends
  // themselves.
  height_ = 256;
  struct Case {
    const char* name;
    std::map<std::string, std::string> set;
    // bottom is the scale at row 0 and top the one at row 256. For the first case 87 pixels at row
    // 100 is 1.0 and 174 at row 200 is 2.0, so the line gives 0 at row 0 and 2.56 at row 256.
    int32_t bottom, top;
  } cases[] = {
      // Viewport 1 takes 87 pixels as scale 1.0.
      {"rate", {{"Rate1", "100, 87"}, {"Rate2", "200, 174"}}, 0, 0x10000 * 256 / 100},
      {"viewport out of range", {{"Viewport", "7"}, {"Rate1", "100, 87"}, {"Rate2", "200, 174"}}, 0,
       0x10000 * 256 / 100},
      {"viewport 3", {{"Viewport", "3"}, {"Rate1", "0, 60"}, {"Rate2", "256, 120"}}, 0x8000, 0x10000},
      {"zoom", {{"Zoom1", "0, 0.5"}, {"Zoom2", "256 1.5"}}, 0x8000, 0x18000},
      {"rate of size 0 takes zoom", {{"Rate1", "0, 0"}, {"Zoom1", "0, 0.5"}, {"Zoom2", "256 1.5"}}, 0x8000, 0x18000},
      {"zoom missing", {{"Zoom1", "0, 0.5"}}, 0x10000, 0x10000},
      {"equal rows", {{"Zoom1", "10, 0.5"}, {"Zoom2", "10, 1.5"}}, 0x10000, 0x10000},
  };
  for (const Case& c : cases) {
    // keys_ lives on between the cases, so the keys a case may set are removed first. Viewport
    // goes too, which makes the first case also show that a missing Viewport counts as 1.
    keys_.erase("Rate1");
    keys_.erase("Rate2");
    keys_.erase("Zoom1");
    keys_.erase("Zoom2");
    keys_.erase("Viewport");
    for (const auto& [k, v] : c.set) keys_[k] = v;
    WriteStage();
    CStage s;
    ASSERT_TRUE(s.Load(1, 0)) << c.name;
    // One unit of 1/65536 is allowed for rounding.
    EXPECT_NEAR(s.m_bottomScale, c.bottom, 1) << c.name;
    EXPECT_NEAR(s.m_topScale, c.top, 1) << c.name;
    // Picks the two cases with 87 pixels at row 100, where the scale must be exactly 1.0 between
    // the ends as well.
    if (c.set.count("Rate1") && c.bottom == 0) {
      EXPECT_NEAR(s.GetScaleAt(100), 0x10000, 1) << c.name;
    }
  }
  // 0.1 is the smallest speed that is kept; a smaller, negative or unreadable one becomes 1.0.
  for (auto [text, expect] : {std::pair{"0.05", 1.0f}, {"0.1", 0.1f}, {"-3", 1.0f}, {"2", 2.0f}, {"x", 1.0f}}) {
    keys_["SpeedX"] = text;
    WriteStage();
    CStage s;
    ASSERT_TRUE(s.Load(1, 0));
    EXPECT_FLOAT_EQ(s.GetSpeedX(), expect) << text;
  }
  // Missing keys are no error: the speed becomes 1.0, the texts empty and the type 0.
  keys_.erase("SpeedX");
  keys_.erase("Music");
  keys_.erase("Name");
  keys_.erase("Type");
  WriteStage();
  CStage s;
  ASSERT_TRUE(s.Load(1, 0));
  EXPECT_FLOAT_EQ(s.GetSpeedX(), 1.0f);
  EXPECT_STREQ(s.m_musicName, "");
  EXPECT_STREQ(s.m_name, "");
  EXPECT_EQ(s.m_type, 0);
}

// Restore brings back picture, map and gateways but runs no script and makes no objects; LoadSaved
// fills those from the save block. The module is handed in by the caller instead of being loaded
// from the Script key.
TEST_F(StageLoadTest, RestoreSkipsScriptObjectsAndEntryScripts) {
  WriteStage();
  // Its exit script notes 300 where s1.so notes 200, so the note after Unload tells which module
  // the stage used.
  WriteModule("SCRIPT/saved.so", NoteFunction("stageExitStage", 0, "300"));
  const int32_t module = scr_load_module("SCRIPT\\saved.so");
  ASSERT_GE(module, 0);
  CStage s;
  ASSERT_TRUE(s.Restore(1, module));
  EXPECT_TRUE(StageNotes().empty());
  EXPECT_TRUE(s.Objects().empty());
  EXPECT_EQ(s.GetScriptModule(), module);
  EXPECT_EQ(s.GetGatewayCount(), 2);
  // The stage has taken over the module given to it: Unload runs its exit script and frees its
  // slot.
  s.Unload();
  EXPECT_EQ(StageNotes(), (std::vector<StageNote>{{300, 0}}));
  EXPECT_EQ(g_scriptModules[module], nullptr);

  keys_["Jpg"] = "MAP\\none.jpg";
  WriteStage();
  g_engineError = EngineError{};
  EXPECT_FALSE(s.Restore(1, -1));
  // Unlike Load, Restore sets no text when the picture is missing, while a missing map has the
  // same text as in Load with another line.
  EXPECT_STREQ(g_engineError.text, "");
  // The picture must be good again, or Restore would stop there before reaching the map.
  keys_["Jpg"] = "MAP\\s1.jpg";
  keys_["Map"] = "MAP\\none.map";
  WriteStage();
  EXPECT_FALSE(s.Restore(1, -1));
  EXPECT_STREQ(g_engineError.text, "Loading .MAP error !!");
  EXPECT_EQ(g_engineError.line, 300);
}

// In the block a count of 2 follows 16 zero bytes, then 8 bytes per object: a key and a handle,
// low byte first. Bytes 6, 0, 2, 0 are the handle 0x20006.
TEST_F(StageLoadTest, SaveBlockRoundTripsAndADamagedOneChangesNothing) {
  CStage s;
  ASSERT_TRUE(s.m_viewRect[2] == 640);
  std::vector<uint8_t> bytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                7, 0, 0, 0, 5, 0, 1, 0, 9, 0, 0, 0, 6, 0, 2, 0};
  CSaveFile in;
  in.OpenInMemory(bytes.data(), bytes.size());
  ASSERT_TRUE(s.LoadSaved(in));
  ASSERT_EQ(s.Objects().size(), 2u);
  EXPECT_EQ(s.Objects()[1].key, 9u);
  EXPECT_EQ(s.Objects()[1].handle, 0x20006u);
  std::vector<uint8_t> out;
  CSaveFile f;
  f.CreateInMemory(&out);
  ASSERT_TRUE(s.Save(f));
  ASSERT_TRUE(f.Finish());
  EXPECT_EQ(out, bytes);

  // Cuts off the handle of the second object. The first one is complete, yet it must not be kept
  // either.
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 4);
  CStage t;
  CSaveFile bad;
  bad.OpenInMemory(cut.data(), cut.size());
  EXPECT_FALSE(t.LoadSaved(bad));
  EXPECT_TRUE(t.Objects().empty());
}

// Scripts the stage runs may ask for the stage to be unloaded; it happens
// once they return, and nothing of the stage is used afterwards.
TEST_F(StageLoadTest, ScriptsThatUnloadTheStageLeaveNothingDangling) {
  // One stage serves all cases, so each load also shows that the unload before it left a usable
  // object.
  CStage s;
  // Static, so that the hook below can reach it without a capture. It must be set on each run
  // because s is a new local.
  static CStage* target;
  target = &s;
  struct Case {
    const char* name;
    int32_t trigger;  // the noted value whose script unloads
    std::vector<int32_t> notes;
  } cases[] = {
      {"entry", 100, {5, 100, 200}},
      {"first default event", 41, {5, 100, 41, 200}},
      {"object Init", 5, {5, 200}},
  };
  for (const Case& c : cases) {
    WriteStage();
    static int32_t trigger;
    trigger = c.trigger;
    StageNotes().clear();
    // Called with each noted value. Unload asked for from the exit script itself must not start a
    // second round, so 200 appears once in each list.
    StageNoteHook() = [](int32_t v) {
      if (v == trigger || v == 200) target->Unload();  // the exit script too: no second unload
    };
    // Load gives false although no step failed, because the stage is gone when it returns. In the
    // entry case 5 and 100 are noted, then 200, and the events 41 and 43 no longer run.
    EXPECT_FALSE(s.Load(1, 1)) << c.name;
    EXPECT_FALSE(s.IsLoaded()) << c.name;
    EXPECT_EQ(s.GetScriptModule(), -1) << c.name;
    std::vector<int32_t> got;
    for (const StageNote& n : StageNotes()) got.push_back(n.value);
    EXPECT_EQ(got, c.notes) << c.name;
    // The hook outlives this test, and target would then point to a stage that no longer exists.
    StageNoteHook() = nullptr;
    map_.Clear();
  }
}

TEST_F(StageLoadTest, ALoadFromInsideTheStagesOwnScriptIsRefused) {
  WriteStage();
  CStage s;
  static CStage* target;
  static bool inner;
  target = &s;
  // Starts as true, so the false checked below proves that the inner call was made and refused.
  inner = true;
  StageNoteHook() = [](int32_t v) {
    if (v == 100) inner = target->Load(1, 0);
  };
  // The refused inner call must not disturb the outer load, which goes on to its end.
  EXPECT_TRUE(s.Load(1, 1));
  EXPECT_FALSE(inner);
  EXPECT_TRUE(s.IsLoaded());
  StageNoteHook() = nullptr;
}

}  // namespace

namespace {

// The sample game's first stage, as the build made it into the game folder.
class SampleStageTest : public ::testing::Test {
 protected:
  // The game folder is looked up before the change of folder, since the path may be relative; the
  // pack is mounted after it, since its name is relative to the game folder.
  void SetUp() override {
    const char* tools = std::getenv("SV_TOOLS_DIR");
    game_ = std::string(tools ? tools : "bin") + "/../game";
    if (!std::filesystem::exists(game_ + "/SV.PAK")) FAIL() << "no sample game in " << game_;
    cd_ = std::make_unique<ScopedChdir>(game_);
    pak_init();
    ASSERT_NE(pak_mount("SV.PAK"), nullptr);
    scr_init();
    g_engineError = EngineError{};
  }
  // Undone in reverse: scripts first, then the packs, and the folder last.
  void TearDown() override {
    scr_shutdown();
    pak_unmount_all();
    cd_.reset();
  }
  std::string game_;
  // A pointer, so that the change of folder can wait until SetUp has found the game.
  std::unique_ptr<ScopedChdir> cd_;
};

TEST_F(SampleStageTest, Stage990LoadsFromTheGameFolder) {
  CStage s;
  ASSERT_TRUE(s.Load(990, 1)) << g_engineError.text << " line " << g_engineError.line;
  EXPECT_STREQ(s.m_name, "\xae\x78\xb0\x7c");  // 庭院, a yard
  EXPECT_EQ(s.GetMapWidth(), 640);
  EXPECT_EQ(s.GetMapHeight(), 480);
  // 640 by 480 pixels in cells of 16.
  EXPECT_EQ(s.m_gridWidth, 40);
  EXPECT_EQ(s.m_gridHeight, 30);
  EXPECT_EQ(s.GetGatewayCount(), 1);
  EXPECT_EQ(s.FindMarker(2), 0);  // file order: the terrace's treasure spot first
  EXPECT_EQ(s.FindMarker(1), 1);
  EXPECT_NE(s.GetEventList(1), nullptr);
  // The entry script and the load event ran once each.
  CScriptModule* m = g_scriptModules[s.GetScriptModule()];
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->Vars()[0].value, 1u);
  EXPECT_EQ(m->Vars()[2].value, 1u);
  // A walker climbs the ramp to the terrace one level a cell.
  EXPECT_TRUE(s.CanStep(24, 20, 25, 20, 0, 1));
  EXPECT_TRUE(s.CanStep(26, 20, 27, 20, 0, 1));
  EXPECT_FALSE(s.CanStep(30, 13, 30, 14, 0, 1));  // but not straight up its edge
  EXPECT_FALSE(s.CanStandAt(10, 9, 0, 1));  // the pond
}

}  // namespace

namespace {

// Adds nothing to the fixture; it groups the drawing tests under a name of their own and does not
// run the load tests again.
class StageDrawTest : public StageLoadTest {};

TEST_F(StageDrawTest, DrawPlacesTheViewOfThePictureUnlessHidden) {
  WriteStage();
  CStage s;
  ASSERT_TRUE(s.Load(1, 0));
  s.SetViewRect(10, 20, 600, 400);  // 40 and 80 pixels less than the screen
  // Rows count upwards from the bottom, so 31 is the top one of a picture 32 high.
  s.ScrollTo(-5, 31);               // the picture's top row, 5 pixels left of the map
  EXPECT_EQ(s.m_viewOffsetX, 5);
  s.Draw();
  std::vector<DrawCommand> cmds = Queued(0);
  ASSERT_EQ(cmds.size(), 1u);
  // A smaller view shifts the picture by what it lacks of the screen: 10 - 40 + 5 = -25 across and
  // 20 - 80 = -60 down.
  EXPECT_EQ(cmds[0].x, 10 - 40 + 5);
  EXPECT_EQ(cmds[0].y, 20 - 80);
  EXPECT_EQ(cmds[0].scaleX, 64);  // the whole 64 x 32 picture
  EXPECT_EQ(cmds[0].scaleY, 32);
  // Empties the queue, or the command of the first Draw would still be found.
  dlist_reset();
  s.m_backgroundHidden = 1;
  s.Draw();
  EXPECT_TRUE(Queued(0).empty());
  // Shown again, so that the empty rectangle is the sole reason nothing is drawn.
  s.m_backgroundHidden = 0;
  s.SetViewRect(0, 0, 0, 0);
  s.Draw();
  EXPECT_TRUE(Queued(0).empty());
}

}  // namespace
