// Stage tests: a game folder (the sprite fixture's shapes, object
// definitions and sprite lists) to which each test writes its stage files
// with our tools: the picture by jpgmake, the depth map by zbufmake, the .MAP
// and OBJS files by stagemake and the stage module by soasm. Script native
// 900 notes its argument and the calling thread's owner.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/script_module.h"
#include "engine/script/script_native.h"
#include "engine/script/script_sched.h"
#include "game/stage.h"
#include "tests/game/sprite_fixture.h"
#include "tools/jpgmake/jpgmake.h"
#include "tools/soasm/soasm.h"
#include "tools/stagemake/stagemake.h"
#include "tools/zbufmake/zbufmake.h"

struct StageNote {
  int32_t value;
  int32_t owner;
  bool operator==(const StageNote&) const = default;
};
inline std::vector<StageNote>& StageNotes() {
  static std::vector<StageNote> notes;
  return notes;
}
// Set by a test to run beside native 900 (for example to unload the stage).
inline void (*&StageNoteHook())(int32_t) {
  static void (*hook)(int32_t) = nullptr;
  return hook;
}
inline ScriptResult StageNoteNative(CScriptThread*, const ScriptArg* args, int32_t count) {
  const int32_t v = count > 0 ? args[0].Int() : 0;
  StageNotes().push_back({v, scr_current_owner()});
  if (StageNoteHook()) StageNoteHook()(v);
  return ScriptResult::None();
}

class StageFixture : public SpriteFixture {
 protected:
  void SetUp() override {
    SpriteFixture::SetUp();
    scr_init();
    scr_register_native(900, StageNoteNative);
    StageNotes().clear();
    StageNoteHook() = nullptr;
    g_engineError = EngineError{};
  }
  void TearDown() override {
    StageNoteHook() = nullptr;
    scr_shutdown();
    scr_register_native(900, nullptr);
    SpriteFixture::TearDown();
  }

  void WriteBytes(const std::string& name, const std::vector<uint8_t>& b) {
    dir_.write(name, std::string(b.begin(), b.end()));
  }
  void WriteMap(const std::string& name, const std::string& text) {
    stagemake::MapData map;
    std::string error;
    ASSERT_TRUE(stagemake::parse_map(text, map, &error)) << error;
    WriteBytes(name, stagemake::write_map(map));
  }
  void WriteObjs(const std::string& name, const std::string& text) {
    stagemake::ObjsData objs;
    std::string error;
    ASSERT_TRUE(stagemake::parse_objs(text, objs, &error)) << error;
    WriteBytes(name, stagemake::write_objs(objs));
  }
  void WritePicture(const std::string& name, int w, int h) {
    JpgMakeOptions o;
    o.width = w;
    o.height = h;
    std::vector<uint8_t> b;
    ASSERT_TRUE(jpgmake_encode(o, b));
    WriteBytes(name, b);
  }
  void WriteDepth(const std::string& name, uint32_t w, uint32_t h, uint32_t cell = 16) {
    std::vector<uint16_t> depth(static_cast<size_t>(w) * h, 100);
    std::vector<uint8_t> b;
    std::string error;
    ASSERT_TRUE(zbufmake_encode(depth, w, h, cell, b, &error)) << error;
    WriteBytes(name, b);
  }
  void WriteModule(const std::string& name, const std::string& src) {
    soasm::AsmResult r = soasm::assemble(src);
    ASSERT_TRUE(r.ok) << r.error;
    WriteBytes(name, r.image);
  }
  // A function that notes value (its own first argument when value is
  // "arg") and returns.
  static std::string NoteFunction(const std::string& name, int nargs, const std::string& value) {
    std::string push = value == "arg" ? " ldl " + std::to_string(-1 - nargs) + "\n" : " push " + value + "\n";
    return ".func " + name + " " + std::to_string(nargs) + "\n" + push + " native 900, 1, none\n ret " +
           std::to_string(nargs) + "\n";
  }

  // A grid of W x H cells of size 16 read straight into a stage whose
  // picture has the grid's size.
  void ReadGrid(CStage& stage, const std::string& text) {
    WriteMap("grid.map", text);
    stagemake::MapData map;
    ASSERT_TRUE(stagemake::parse_map(text, map));
    stage.m_mapWidth = map.width * map.cellSize;
    stage.m_mapHeight = map.height * map.cellSize;
    ASSERT_TRUE(stage.ReadMap("grid.map"));
  }
};
