// The pointer: kinds and their definitions, the animation, the bobbing and
// how each kind draws.
#include <string>
#include <vector>

#include "engine/draw/dlist.h"
#include "engine/input/input.h"
#include "engine/objdef/objdef.h"
#include "game/cursor.h"
#include "tests/engine/shape/shape_fixture.h"

namespace {

// Gives each test three shapes and five cursor definitions, and reads the results back from the
// draw list.
class Cursor : public ShapeFixture {
 protected:
  void SetUp() override {
    ShapeFixture::SetUp();
    start();
    const shpmake::Picture p = sample_picture();
    // The three files hold the same picture under different names, so tests tell them apart by the
    // shape found for a name and not by pixels.
    for (const char* name : {"A", "B", "C"}) write(std::string("SHAPE/Ptr/") + name + ".SHP", shp(p));
    build_table();
    const std::vector<std::string> lines = {
        // Four positions of 3 and 2 pixels; two frames of 2 updates.
        "[OBJECT]", "Sequence = 2275", "SPACE = 4 3 2", "Directory = Ptr", "Sprite = Wait, #2 A B",
        // Two positions: never bobs. A chain ending in SCROVER still wraps.
        "[OBJECT]", "Sequence = 2276", "SPACE = 2 9 9", "Directory = Ptr", "Sprite = Wait, #1 A B C SCROVER",
        "[OBJECT]", "Sequence = 2285", "Flags = 0x100", "Directory = Ptr", "Sprite = Wait, #1 C",
        "[OBJECT]", "Sequence = 2286", "Flags = 0x2000", "Directory = Ptr", "Sprite = Wait, #1 B",
        "[OBJECT]", "Sequence = 2312", "Directory = Ptr", "Sprite = Wait, #1 A",
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir_.write("setting/things.obd", text);
    objdef_load("setting\\things.obd");
    // 2312 is the last record of the text, so finding it shows that the file was read to its end.
    ASSERT_NE(objdef_find(2312), nullptr);
  }
  void TearDown() override {
    objdef_free();
    ShapeFixture::TearDown();
  }
  // Returns copies of the queued commands with their layer numbers, in layer order, so a result
  // stays usable after the list is reset.
  static std::vector<std::pair<int, DrawCommand>> Queued() {
    std::vector<std::pair<int, DrawCommand>> out;
    for (int l = 0; l < DL_LAYERS; ++l)
      for (const LayerNode* n = dlist_layer_first(l); n; n = n->next) out.push_back({l, *n->command});
    return out;
  }
};

TEST_F(Cursor, KindsNameTheirDefinitions) {
  EXPECT_EQ(CCursor::DefinitionOf(0), 2275);
  EXPECT_EQ(CCursor::DefinitionOf(1), 2276);
  // From kind 2 on the number is 2283 + kind, so 29 gives 2312. Kinds 0 and 1 lie outside that
  // run, and 30 is the first kind without a number.
  EXPECT_EQ(CCursor::DefinitionOf(2), 2285);
  EXPECT_EQ(CCursor::DefinitionOf(29), 2312);
  EXPECT_EQ(CCursor::DefinitionOf(30), -1);
  EXPECT_EQ(CCursor::DefinitionOf(-1), -1);
}

TEST_F(Cursor, StartsHiddenWithoutAKind) {
  CCursor c;
  EXPECT_FALSE(c.IsVisible());
  EXPECT_EQ(c.GetKind(), -1);
  EXPECT_EQ(c.GetImage(), nullptr);
  // Update and Draw must cope with having no kind. Even a visible pointer then queues nothing.
  c.Update();
  c.SetVisible(true);
  c.Draw();
  EXPECT_TRUE(Queued().empty());
}

TEST_F(Cursor, BobsBackAndForthOverItsPositions) {
  CCursor c;
  c.SetKind(0);
  EXPECT_EQ(c.GetImage(), shape_find("SHAPE\\PTR\\A.SHP"));
  // A frame change every 2 updates moves one position: 0 1 2 3 2 1 0 1 ...
  const int expect[] = {1, 2, 3, 2, 1, 0, 1, 2};
  int previous = 0;
  for (int p : expect) {
    c.Update();
    EXPECT_EQ(c.GetOffsetX(), 3 * previous);  // between frame changes nothing moves
    c.Update();
    previous = p;
    EXPECT_EQ(c.GetOffsetX(), 3 * p);
    EXPECT_EQ(c.GetOffsetY(), 2 * p);
  }
  // The same kind again keeps the animation where it is.
  const ObjFrame* frame = c.GetFrame();
  const int32_t x = c.GetOffsetX();
  c.SetKind(0);
  EXPECT_EQ(c.GetFrame(), frame);
  EXPECT_EQ(c.GetOffsetX(), x);
}

TEST_F(Cursor, TwoPositionsNeverBobAndTheAnimationWraps) {
  CCursor c;
  c.SetKind(1);
  // The list starts with B because SetKind already shows A and each update moves one frame on.
  // After C it wraps to A.
  const char* names[] = {"B", "C", "A", "B"};
  for (const char* n : names) {
    c.Update();
    EXPECT_EQ(c.GetImage(), shape_find((std::string("SHAPE\\PTR\\") + n + ".SHP").c_str()));
    EXPECT_EQ(c.GetOffsetX(), 0);
    EXPECT_EQ(c.GetOffsetY(), 0);
  }
}

TEST_F(Cursor, OtherKindsKeepTheOldOneAndMissingDefinitionsShowNothing) {
  CCursor c;
  c.SetVisible(true);
  c.SetKind(0);
  // Kinds outside 0 to 29 are ignored and the old one stays.
  c.SetKind(30);
  c.SetKind(-5);
  c.SetKind(1000);
  EXPECT_EQ(c.GetKind(), 0);
  EXPECT_NE(c.GetImage(), nullptr);
  // Kind 5 is within the range, so it is accepted and replaces the old picture with none: 2283 + 5
  // = 2288 has no definition.
  c.SetKind(5);  // definition 2288 does not exist
  EXPECT_EQ(c.GetKind(), 5);
  EXPECT_EQ(c.GetImage(), nullptr);
  c.Update();
  c.Draw();
  EXPECT_TRUE(Queued().empty());
  c.SetKind(29);  // and back to one that does
  c.Draw();
  EXPECT_EQ(Queued().size(), 1u);
}

TEST_F(Cursor, DrawsAtThePointerOnItsLayerInItsKindsWay) {
  struct Case {
    int32_t kind;
    int32_t drawKind;
    const char* shape;
  };
  // The way of drawing follows the definition's flags: none for 2312 gives a plain copy, 0x100 for
  // 2285 the alpha map, and 0x2000 for 2286 the masked copy.
  const Case cases[] = {
      {29, DK_COPY, "A"},
      {2, DK_ALPHA_MAP, "C"},
      {3, DK_MASKED, "B"},
  };
  input_set_mouse_pos(100, 200);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    // Empties the list left by the previous row, so the counts below belong to this cursor alone.
    dlist_reset();
    CCursor c;
    c.SetKind(k.kind);
    c.Draw();
    EXPECT_TRUE(Queued().empty());  // hidden
    c.SetVisible(true);
    c.Draw();
    const auto all = Queued();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].first, kCursorLayer);
    EXPECT_EQ(all[0].second.kind, k.drawKind);
    EXPECT_EQ(all[0].second.x, 100);
    EXPECT_EQ(all[0].second.y, 200);
    if (k.drawKind == DK_ALPHA_MAP) {
      // Only the low 16 bits of the parameter are compared with the colour.
      EXPECT_EQ(all[0].second.param & 0xFFFF, kCursorAlphaMapColour);
    }
  }
  // The bobbing offset is added to the pointer.
  dlist_reset();
  CCursor c;
  c.SetKind(0);
  c.SetVisible(true);
  // Two updates make one frame change, so the pointer moves from position 0 to 1: 100 + 3 and 200
  // + 2.
  c.Update();
  c.Update();
  c.Draw();
  ASSERT_EQ(Queued().size(), 1u);
  EXPECT_EQ(Queued()[0].second.x, 103);
  EXPECT_EQ(Queued()[0].second.y, 202);
}

}  // namespace
