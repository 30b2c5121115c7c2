// A game folder with shapes, object definitions, a stage and the two sprite
// lists, for the sprite and sprite-list tests.
//
// Shapes: Default01, HERO\RUN00..RUN07 (one 8-direction block), HERO\STAND,
// FX\GLOW. Definition 1 (type 3) carries the actions; definitions 10 + t are
// of type t with the same actions.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/objdef/objdef.h"
#include "engine/screen/screen.h"
#include "engine/sound/sound_list.h"
#include "game/save_file.h"
#include "game/sprite.h"
#include "game/sprite_list.h"
#include "game/stage.h"
#include "tests/engine/shape/shape_fixture.h"

// SetUp builds the folder, loads it, then publishes map_, ui_ and stage_ through the global
// setters, so sprite code finds them as it would in the game. The lists own what Make and
// MakeScreen return: a test drops a sprite with Remove and does not delete it.
class SpriteFixture : public ShapeFixture {
 protected:
  void SetUp() override {
    ShapeFixture::SetUp();
    start();
    shpmake::Picture p = sample_picture();
    write("SHAPE/Default01.SHP", shp(p));
    for (int i = 0; i < 8; ++i) write("SHAPE/Hero/Run0" + std::to_string(i) + ".SHP", shp(p));
    write("SHAPE/Hero/Stand.SHP", shp(p));
    write("SHAPE/Fx/Glow.SHP", shp(p));
    build_table();
    shape_load_default(1, "Default01.SHP");
    // The first sound of the list is number 0, which frames take for none.
    dir_.write("SOUND/0.WAV", "x");
    dir_.write("SOUND/A.WAV", "x");
    snd_scan_dir("SOUND\\");
    snd_sort_list();
    // In a Sprite line, #n sets the duration of the frames after it until the next #n: "Wait"
    // gives both Run00 and Run01 three updates. A trailing SCROVER ends the chain, otherwise it
    // closes into a ring. $A gives its sound to the frame before it, and Run00* names a direction
    // block.
    std::vector<std::string> lines = {
        "[OBJECT]", "Sequence = 1", "Process = 3", "SPACE = 10 20 30", "Directory = Hero",
        "Sprite = Wait, #3 Run00 Run01",
        "Sprite = Once, #1 Run02 Run03 SCROVER",
        "Sprite = Jump, #2 Run04 SCROVER",
        "Sprite = Dir, #5 Run00*",
        "Sprite = Skip, #0 Run00 #2 Run01 Run02",
        "Sprite = Zero, #0 Run05 Run06",
        "Sprite = Sound, #1 Run00 $A Run01",
        "[OBJECT]", "Sequence = 2", "Process = 3", "Directory = Hero",
        "Sprite = Wait, #1 Run05 Run06 SCROVER",
        "[OBJECT]", "Sequence = 3", "Process = 3", "Flags = 0x200", "Directory = Hero",
        "Sprite = Wait, #1 Run00 Run01 Run02 Run03 Run04 Run05 SCROVER"};
    for (int t = 1; t <= 19; ++t) {
      lines.insert(lines.end(), {"[OBJECT]", "Sequence = " + std::to_string(10 + t), "AttachData = 1",
                                 "Process = " + std::to_string(t)});
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir_.write("setting/things.obd", text);
    objdef_load("setting\\things.obd");
    // 29 is 10 + 19, the last definition written, so finding it shows that the text was read to
    // its end.
    ASSERT_NE(objdef_find(29), nullptr);

    stage_.m_mapWidth = 2000;
    stage_.m_mapHeight = 1000;
    stage_.m_viewRect[2] = 640;
    stage_.m_viewRect[3] = 480;
    // With this scroll and map height, map point (300, 700) is drawn at x = 300 - 100 = 200 and y
    // = 1000 - 1 - 700 - 200 = 99, since map y grows upwards. The tests' pixel numbers depend on
    // these values.
    stage_.m_scrollX = 100;
    stage_.m_scrollY = 200;
    stage_.m_depthMode = 1;
    ASSERT_TRUE(map_.Init());
    ASSERT_TRUE(ui_.Init());
    SetSpriteLists(&map_, &ui_);
    SetCurrentMap(&stage_);
  }
  void TearDown() override {
    // Sprites point at definitions, frames and shapes, so both lists are emptied before
    // objdef_free and the base TearDown release those.
    map_.Clear();
    ui_.Clear();
    SetSpriteLists(nullptr, nullptr);
    SetCurrentMap(nullptr);
    objdef_free();
    snd_free_list();
    ShapeFixture::TearDown();
  }

  // Takes whole map units and shifts them to the 16.16 fixed point that sprites store.
  CSprite* Make(int32_t def, int32_t x = 300, int32_t y = 700, int32_t z = 0, uint32_t parent = 0) {
    return map_.Create(&stage_, parent, x << 16, y << 16, z << 16, def);
  }
  CSprite* MakeScreen(int32_t def, int32_t x, int32_t y) { return ui_.Create(nullptr, 0, x << 16, y << 16, 0, def); }
  static ShapeRecord* Shape(const char* name) { return shape_find(name); }

  std::vector<uint8_t> SaveList(CSpriteList& list) {
    std::vector<uint8_t> out;
    CSaveFile f;
    f.CreateInMemory(&out);
    EXPECT_TRUE(list.Save(f));
    EXPECT_TRUE(f.Finish());
    return out;
  }
  std::vector<uint8_t> SaveSprite(CSprite& s) {
    std::vector<uint8_t> out;
    CSaveFile f;
    f.CreateInMemory(&out);
    EXPECT_TRUE(s.Save(f));
    EXPECT_TRUE(f.Finish());
    return out;
  }

  // Every queued command of a layer, in queue order.
  static std::vector<DrawCommand> Queued(int layer) {
    // Commands are copied by value, so a result stays usable after dlist_reset.
    std::vector<DrawCommand> out;
    for (const LayerNode* n = dlist_layer_first(layer); n; n = n->next) out.push_back(*n->command);
    return out;
  }
  // Walks the layers from 0 upwards, so element 0 is the first command of the lowest layer in use.
  static std::vector<std::pair<int, DrawCommand>> AllQueued() {
    std::vector<std::pair<int, DrawCommand>> out;
    for (int l = 0; l < DL_LAYERS; ++l)
      for (const LayerNode* n = dlist_layer_first(l); n; n = n->next) out.push_back({l, *n->command});
    return out;
  }

  CStage stage_;
  CSpriteList map_;
  CSpriteList ui_;
};
