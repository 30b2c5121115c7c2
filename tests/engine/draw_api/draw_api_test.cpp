/*
 * Checks the drawing calls by looking at the commands they leave in the display list and, in some
 * tests, at the pixels after rendering. The shape calls run from one table: a row makes a call on
 * layer 5, and a shared loop compares the single queued command with the kind, scale, depth and
 * parameter that the row expects. The fixture writes small shape files, and a shape's picture is
 * read at its first draw, so a record begins without an image. Commands pile up until
 * dlist_reset(), so a test that counts them depends on what was queued before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/draw_api/draw.h"
#include "tests/engine/shape/shape_fixture.h"

namespace {

// Scales are 16.16 fixed point with 0x10000 as full size, so 0x18000 is 1.5 and 0x9000 is 0.5625.
// The two differ so that a call that swaps them fails.
constexpr int32_t SX = 0x18000, SY = 0x9000;
constexpr uint16_t COLOUR = 0x1234;
constexpr int32_t MODE = 2, DEPTH = 777;
constexpr int LAYER = 5;

struct Case {
  const char* name;
  std::function<void(ShapeRecord*)> call;
  int32_t kind;
  bool scaled;
  bool depth;
  // Signed and 64 bits wide, so that -1 stays apart from all 32-bit parameter values.
  int64_t param;  // -1: not checked
};

// A drawing call with two small arguments packs them into one word. Alpha 12 gives (20 << 16) |
// 12, the high half being 32 - 12; alpha 300 ends as 32, whose high half is 0, so the word is
// plain 32. The displace rows pass 7 and 0x0101 and expect 0x0101 in the high half. A further call
// of this form needs just one more row.
const std::vector<Case>& cases() {
  static const std::vector<Case> c = {
      {"shape", [](ShapeRecord* s) { draw_shape(3, 4, s, LAYER); }, DK_COPY, false, false, -1},
      {"scaled", [](ShapeRecord* s) { draw_shape_scaled(3, 4, s, LAYER, SX, SY); }, DK_COPY_SCALED, true, false, -1},
      {"depth", [](ShapeRecord* s) { draw_shape_depth(3, 4, s, LAYER, MODE, DEPTH); }, DK_COPY_DEPTH, false, true, -1},
      {"depth scaled", [](ShapeRecord* s) { draw_shape_depth_scaled(3, 4, s, LAYER, SX, SY, MODE, DEPTH); },
       DK_COPY_DEPTH_SCALED, true, true, -1},
      {"fill scaled", [](ShapeRecord* s) { draw_shape_fill_scaled(3, 4, s, LAYER, SX, SY, COLOUR); },
       DK_FILL_SCALED, true, false, COLOUR},
      {"fill depth scaled",
       [](ShapeRecord* s) { draw_shape_fill_depth_scaled(3, 4, s, LAYER, SX, SY, COLOUR, MODE, DEPTH); },
       DK_FILL_DEPTH_SCALED, true, true, COLOUR},
      {"alpha", [](ShapeRecord* s) { draw_shape_alpha(3, 4, s, LAYER, 12); }, DK_ALPHA, false, false,
       (20 << 16) | 12},
      {"alpha scaled", [](ShapeRecord* s) { draw_shape_alpha_scaled(3, 4, s, LAYER, SX, SY, 12); },
       DK_ALPHA_SCALED, true, false, (20 << 16) | 12},
      {"alpha depth", [](ShapeRecord* s) { draw_shape_alpha_depth(3, 4, s, LAYER, 12, MODE, DEPTH); },
       DK_ALPHA_DEPTH, false, true, (20 << 16) | 12},
      {"alpha depth scaled",
       [](ShapeRecord* s) { draw_shape_alpha_depth_scaled(3, 4, s, LAYER, SX, SY, 300, MODE, DEPTH); },
       DK_ALPHA_DEPTH_SCALED, true, true, 32},  // above a byte: saturated, then clamped to opaque
      {"add", [](ShapeRecord* s) { draw_shape_add(3, 4, s, LAYER); }, DK_ADD, false, false, -1},
      {"add scaled", [](ShapeRecord* s) { draw_shape_add_scaled(3, 4, s, LAYER, SX, SY); }, DK_ADD_SCALED, true,
       false, -1},
      {"add depth", [](ShapeRecord* s) { draw_shape_add_depth(3, 4, s, LAYER, MODE, DEPTH); }, DK_ADD_DEPTH, false,
       true, -1},
      {"add depth scaled", [](ShapeRecord* s) { draw_shape_add_depth_scaled(3, 4, s, LAYER, SX, SY, MODE, DEPTH); },
       DK_ADD_DEPTH_SCALED, true, true, -1},
      {"sub", [](ShapeRecord* s) { draw_shape_sub(3, 4, s, LAYER); }, DK_SUB, false, false, -1},
      {"sub scaled", [](ShapeRecord* s) { draw_shape_sub_scaled(3, 4, s, LAYER, SX, SY); }, DK_SUB_SCALED, true,
       false, -1},
      {"sub depth", [](ShapeRecord* s) { draw_shape_sub_depth(3, 4, s, LAYER, MODE, DEPTH); }, DK_SUB_DEPTH, false,
       true, -1},
      {"sub depth scaled", [](ShapeRecord* s) { draw_shape_sub_depth_scaled(3, 4, s, LAYER, SX, SY, MODE, DEPTH); },
       DK_SUB_DEPTH_SCALED, true, true, -1},
      {"displace shifted", [](ShapeRecord* s) { draw_shape_displace_shifted(3, 4, s, LAYER, 7, 0x0101); },
       DK_DISPLACE_SHIFTED, false, false, (0x0101 << 16) | 7},
      {"displace shifted scaled",
       [](ShapeRecord* s) { draw_shape_displace_shifted_scaled(3, 4, s, LAYER, SX, SY, 7, 0x0101); },
       DK_DISPLACE_SHIFTED_SCALED, true, false, (0x0101 << 16) | 7},
      {"displace shifted depth",
       [](ShapeRecord* s) { draw_shape_displace_shifted_depth(3, 4, s, LAYER, 7, 0x0101, MODE, DEPTH); },
       DK_DISPLACE_SHIFTED_DEPTH, false, true, (0x0101 << 16) | 7},
      {"outline", [](ShapeRecord* s) { draw_shape_outline(3, 4, s, LAYER, COLOUR); }, DK_OUTLINE, false, false,
       COLOUR},
      {"tinted", [](ShapeRecord* s) { draw_shape_tinted(3, 4, s, LAYER, COLOUR); }, DK_TINT, false, false, COLOUR},
      {"tinted depth", [](ShapeRecord* s) { draw_shape_tinted_depth(3, 4, s, LAYER, COLOUR, MODE, DEPTH); },
       DK_TINT_DEPTH, false, true, COLOUR},
      {"wash scaled", [](ShapeRecord* s) { draw_shape_wash_scaled(3, 4, s, LAYER, SX, SY, COLOUR); },
       DK_WASH_SCALED, true, false, COLOUR},
      {"alpha map", [](ShapeRecord* s) { draw_shape_alpha_map(3, 4, s, LAYER, COLOUR); }, DK_ALPHA_MAP, false,
       false, COLOUR},
      {"alpha map scaled", [](ShapeRecord* s) { draw_shape_alpha_map_scaled(3, 4, s, LAYER, SX, SY, COLOUR); },
       DK_ALPHA_MAP_SCALED, true, false, COLOUR},
  };
  return c;
}

class DrawApi : public ShapeFixture {
 protected:
  // The three files hold the same bytes, so the tests tell shapes apart by record and image
  // pointer and not by pixels. The files have to exist before the table is built.
  void SetUp() override {
    ShapeFixture::SetUp();
    start();
    const std::vector<uint8_t> bytes = shp(sample_picture(), 1, 1);
    for (const char* n : {"a", "b", "m"}) write(std::string("SHAPE/") + n + ".shp", bytes);
    build_table();
  }
  // Returns null for an empty layer and also for one with two or more commands, so a non-null
  // result proves that exactly one command was queued.
  const DrawCommand* only(int layer = LAYER) {
    const LayerNode* n = dlist_layer_first(layer);
    if (!n || n->next) return nullptr;
    return n->command;
  }
};

TEST_F(DrawApi, EveryShapeCallQueuesItsKindWithItsArguments) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Emptying the list lets only() see just this row's command, and releasing the pictures puts
    // the image back to null, so each row proves for itself that its call loads the shape.
    dlist_reset();
    shape_release_local();
    ShapeRecord* s = shape_exists("a");
    ASSERT_EQ(s->image, nullptr);
    c.call(s);
    ASSERT_NE(s->image, nullptr);  // read for its first draw
    const DrawCommand* cmd = only();
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd->kind, c.kind);
    EXPECT_EQ(cmd->x, 3);
    EXPECT_EQ(cmd->y, 4);
    EXPECT_EQ(cmd->image, s->image);
    // An unscaled call must still fill in the scale fields, with 1.0 and not 0.
    EXPECT_EQ(cmd->scaleX, c.scaled ? SX : 0x10000);
    EXPECT_EQ(cmd->scaleY, c.scaled ? SY : 0x10000);
    // The depth fields are compared just for the depth calls; for the others the test leaves their
    // contents open.
    if (c.depth) {
      EXPECT_EQ(cmd->depthMode, MODE);
      EXPECT_EQ(cmd->depthValue, DEPTH);
    }
    if (c.param >= 0) {
      EXPECT_EQ(cmd->param, static_cast<uint32_t>(c.param));
    }
    // A null shape queues nothing.
    c.call(nullptr);
    // The count is still the one command from the call with a real shape.
    EXPECT_EQ(queued(LAYER), 1);
  }
}

TEST_F(DrawApi, MaskedMakesBothShapesResident) {
  ShapeRecord* a = shape_exists("a");
  ShapeRecord* m = shape_exists("m");
  // The picture goes into the image field and the mask's picture into paramPtr. If either shape is
  // null the whole draw is dropped, which the final count of 1 shows.
  draw_shape_masked(1, 2, a, LAYER, m);
  const DrawCommand* cmd = only();
  ASSERT_NE(cmd, nullptr);
  EXPECT_EQ(cmd->kind, DK_MASKED);
  EXPECT_EQ(cmd->image, a->image);
  EXPECT_EQ(cmd->paramPtr, m->image);
  draw_shape_masked(1, 2, a, LAYER, nullptr);
  draw_shape_masked(1, 2, nullptr, LAYER, m);
  EXPECT_EQ(queued(LAYER), 1);
}

TEST_F(DrawApi, DrawingTwiceQueuesTwoCommandsWithOnePicture) {
  ShapeRecord* a = shape_exists("a");
  draw_shape(0, 0, a, 1);
  // The byte counter is taken after the first draw has loaded the file; if it has not moved after
  // the second draw, the loaded picture was used again.
  const uint32_t read = shape_bytes_read();
  draw_shape(10, 0, a, 1);
  EXPECT_EQ(shape_bytes_read(), read);
  const LayerNode* n = dlist_layer_first(1);
  ASSERT_TRUE(n && n->next);
  EXPECT_EQ(n->command->image, n->next->command->image);
}

// Layers run from 0 to 4095. The numbers just outside, -1 and 4096, are tried along with 5000,
// then 4095 as the last one that draws.
TEST_F(DrawApi, LayersOutsideTheListAreNeverDrawn) {
  ShapeRecord* a = shape_exists("a");
  draw_shape(100, 100, a, 4096);
  draw_shape(100, 100, a, -1);
  draw_fill_rect(0, 0, 10, 10, 0xFFFF, 5000);
  render();
  EXPECT_EQ(changed(), 0);
  draw_shape(100, 100, a, 4095);
  render();
  EXPECT_GT(changed(), 0);
}

TEST_F(DrawApi, RawPicturesAndRectanglesTakeTheirArgumentsInOrder) {
  std::vector<uint16_t> pixels(8 * 4);
  // A pixel's value tells its place: 0x100 + row * 8 + column. The last one, column 7 of row 3, is
  // 0x100 + 31.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint16_t>(0x100 + i);
  draw_image(10, 10, 8, 4, pixels.data(), 0);
  draw_image_part(30, 10, 2, 2, 3, 1, 8, pixels.data(), 0);  // from column 3 of row 1
  draw_fill_rect(50, 10, 3, 2, 0xFFFF, 0);
  draw_blend_rect(60, 10, 2, 2, 0xFFFF, 0);
  // The queued command refers to the caller's pixels, so the buffer must stay alive and unchanged
  // until dlist_render() has run.
  pixels[0] = 0x0BAD;  // read when the frame is rendered
  // The target is cleared to black first, because the blend result and the untouched pixel beside
  // the rectangle are both compared against a zero background.
  target_.assign(target_.size(), 0);
  dlist_render();
  dlist_reset();
  EXPECT_EQ(at(10, 10), 0x0BAD);
  EXPECT_EQ(at(17, 13), 0x100 + 31);
  EXPECT_EQ(at(30, 10), 0x100 + 8 + 3);
  // One step right and one down from the part's first pixel is column 4 of row 2, so 16 + 4. This
  // would fail if the row length of 8 were ignored.
  EXPECT_EQ(at(31, 11), 0x100 + 16 + 4);
  // A rectangle 3 wide at x 50 covers 50 to 52, so 52 is painted and 53 is not.
  EXPECT_EQ(at(52, 11), 0xFFFF);
  EXPECT_EQ(at(53, 11), 0);
  EXPECT_EQ(at(61, 11), 0x7BEF);  // white averaged with black
}

TEST_F(DrawApi, StencilWordsAndDepthRowsReachLaterCommands) {
  ShapeRecord* a = shape_exists("a");
  // The stencil words are standing state that is copied into each command as it is queued.
  // Changing them later must not alter the first command, and the return to 0 also keeps them from
  // reaching other tests.
  draw_set_stencil_groups(0x0003);
  draw_set_stencil_mask(0x0100);
  draw_shape(0, 0, a, LAYER);
  draw_set_stencil_groups(0);
  draw_set_stencil_mask(0);
  draw_shape(0, 0, a, LAYER);
  const LayerNode* n = dlist_layer_first(LAYER);
  ASSERT_TRUE(n && n->next);
  EXPECT_EQ(n->command->stencilGroups, 0x0003);
  EXPECT_EQ(n->command->stencilMask, 0x0100);
  EXPECT_EQ(n->next->command->stencilGroups, 0);
  EXPECT_EQ(n->next->command->stencilMask, 0);
  dlist_reset();
  // A depth map that hides everything: mode 2 draws nothing.
  std::vector<uint16_t> depth(static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H, 0);
  // The depth map is handed over as one pointer per screen row, DL_SCREEN_H in all, each pointing
  // into the one flat buffer.
  std::vector<const uint16_t*> rows;
  for (int r = 0; r < DL_SCREEN_H; ++r) rows.push_back(depth.data() + static_cast<size_t>(r) * DL_SCREEN_W);
  draw_set_depth_rows(rows.data());
  draw_shape_depth(100, 100, a, 0, 2, 10);
  render();
  EXPECT_EQ(changed(), 0);
  // The rows and the map are local vectors, so the pointer has to be taken back before they go out
  // of scope.
  draw_set_depth_rows(nullptr);
}

TEST_F(DrawApi, AShapeForgottenByAFlushIsReadAgainWhenDrawn) {
  ShapeRecord* a = shape_exists("a");
  draw_shape(0, 0, a, 0);
  shape_release_local();
  EXPECT_EQ(a->image, nullptr);
  // The queued command was made with the picture that has just been released, so it has to leave
  // the list before anything is rendered.
  dlist_reset();
  draw_shape(0, 0, a, 0);
  EXPECT_NE(a->image, nullptr);
  render();
  EXPECT_GT(changed(), 0);
}

}  // namespace
