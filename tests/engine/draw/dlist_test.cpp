// The list itself: layer order, what queue functions store, the arena's
// limit, stencil groups and depth-tested drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "engine/draw/shade.h"
#include "tests/engine/draw/draw_fixture.h"

namespace {
using namespace drawtest;

class DisplayList : public ::testing::Test {
 protected:
  void SetUp() override { fresh_list(DL_FORMAT_565, t); }
  void TearDown() override {
    EXPECT_TRUE(t.guards_intact());
    dlist_set_stencil_groups(0);
    dlist_set_stencil_mask(0);
    dlist_set_clip(0, 0, 0, 0, 0);
    dlist_shutdown();
  }
  void render() {
    dlist_render();
    dlist_reset();
  }
  const DrawCommand* only_command(int layer = 0) {
    const LayerNode* n = dlist_layer_first(layer);
    EXPECT_NE(n, nullptr);
    if (!n) return nullptr;
    EXPECT_EQ(n->next, nullptr);
    return n->command;
  }
  Target t;
};

TEST_F(DisplayList, LayersDrawLowestFirstAndASingleLayerInQueueOrder) {
  dlist_fill_rect(0, 0, 4, 4, 7, 0x0007);
  dlist_fill_rect(0, 0, 4, 4, 3, 0x0003);
  dlist_fill_rect(1, 1, 2, 2, 7, 0x0077);  // same layer, queued later: on top
  dlist_fill_rect(0, 0, 4, 4, 4096, 0xFFFF);  // no such layer: dropped
  dlist_fill_rect(0, 0, 4, 4, -1, 0xFFFF);
  render();
  EXPECT_EQ(t.at(0, 0), 0x0007);
  EXPECT_EQ(t.at(1, 1), 0x0077);

  dlist_set_insert_order(0);  // prepend: later commands go under earlier ones
  dlist_fill_rect(0, 0, 4, 4, 5, 0x0005);
  dlist_fill_rect(1, 1, 2, 2, 5, 0x0055);
  render();
  EXPECT_EQ(t.at(1, 1), 0x0005);
  dlist_set_insert_order(1);
}

std::vector<uint32_t> g_drawn;
void record_rect(const DrawCommand& c) { g_drawn.push_back(c.param); }

// Layers at the ends of the range and on both sides of 64-layer boundaries,
// queued out of order; a reset empties every one of them.
TEST_F(DisplayList, EveryUsedLayerIsRenderedInOrderAndResetEmptiesThemAll) {
  blit_set_kind(DK_RECT, record_rect);
  g_drawn.clear();
  const int layers[] = {4095, 0, 64, 63, 127, 128, 1, 4032, 4031, 64};
  for (int layer : layers) dlist_fill_rect(0, 0, 1, 1, layer, static_cast<uint16_t>(layer * 2));
  dlist_render();
  const std::vector<uint32_t> order = {0, 2, 126, 128, 128, 254, 256, 8062, 8064, 8190};
  EXPECT_EQ(g_drawn, order);
  dlist_reset();
  g_drawn.clear();
  dlist_render();
  EXPECT_TRUE(g_drawn.empty());
  for (int layer : {4095, 2}) EXPECT_EQ(dlist_layer_first(layer), nullptr);
  dlist_fill_rect(0, 0, 1, 1, 2, 4);
  dlist_render();
  EXPECT_EQ(g_drawn, std::vector<uint32_t>{4});
  dlist_reset();
  blit_set_kind(DK_RECT, nullptr);
}

TEST_F(DisplayList, QueueFunctionsStoreWhatTheirCommandsNeed) {
  PreparedShape s = solid_shape(2, 2, 0x1234);
  // Clip copied at queue time; later clip changes do not reach the command.
  dlist_set_clip(1, 10, 20, 300, 400);
  dlist_narrow_clip(0, 30, 250, 500);
  dlist_shape(5, 6, s.image(), 0);
  dlist_set_clip(0, 0, 0, 0, 0);
  const DrawCommand* c = only_command();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, DK_COPY);
  EXPECT_EQ(c->clipLeft, 10);
  EXPECT_EQ(c->clipTop, 30);
  EXPECT_EQ(c->clipRight, 250);
  EXPECT_EQ(c->clipBottom, 400);
  EXPECT_EQ(c->scaleX, 0x10000);
  EXPECT_EQ(c->image, s.image());
  dlist_reset();

  // The level is refused at n and copied only by the kinds that read it.
  dlist_set_shade_level(32);
  EXPECT_EQ(dlist_shade_level(), -1);
  dlist_set_shade_level(8);
  dlist_shape_depth(0, 0, s.image(), 1, 1, 77);
  c = only_command(1);
  EXPECT_EQ(c->shadeLevel, 8);
  EXPECT_EQ(c->depthMode, 1);
  EXPECT_EQ(c->depthValue, 77);
  // The alpha pair: the target keeps n - a, the shape's share is darkened.
  dlist_shape_alpha(0, 0, s.image(), 2, 20);
  c = only_command(2);
  EXPECT_EQ(c->param, (12u << 16) | ((8 * 20 + 16) / 32));
  dlist_set_shade_level(-1);
  dlist_shape_alpha(0, 0, s.image(), 3, 99);  // above n: clamped
  EXPECT_EQ(only_command(3)->param, 32u);

  // Displacement keeps its reads on screen.
  dlist_shape_displace(0, 0, s.image(), 4, 15);
  EXPECT_EQ(only_command(4)->clipRight, 640 - 15);
  dlist_shape_displace_shifted(0, 0, s.image(), 5, 7, 0x0101);
  EXPECT_EQ(only_command(5)->param, 0x01010007u);
  EXPECT_EQ(only_command(5)->clipRight, 633);

  // Rectangles become their own clip.
  dlist_set_clip(1, 0, 0, 100, 100);
  dlist_fill_rect(90, -5, 20, 20, 6, 0xFFFF);
  dlist_set_clip(0, 0, 0, 0, 0);
  c = only_command(6);
  EXPECT_EQ(c->clipLeft, 90);
  EXPECT_EQ(c->clipTop, 0);
  EXPECT_EQ(c->clipRight, 100);
  EXPECT_EQ(c->clipBottom, 15);

  // Glyphs and images never carry stencil words; shapes do.
  dlist_set_stencil_groups(3);
  dlist_set_stencil_mask(4);
  std::vector<uint16_t> px(4);
  dlist_image(0, 0, 2, 2, px.data(), 7);
  EXPECT_EQ(only_command(7)->stencilGroups, 0);
  EXPECT_EQ(only_command(7)->param, 4u);
  dlist_shape(0, 0, s.image(), 8);
  EXPECT_EQ(only_command(8)->stencilGroups, 3);
  EXPECT_EQ(only_command(8)->stencilMask, 4);
  dlist_set_stencil_groups(0);
  dlist_set_stencil_mask(0);

  // Null images queue nothing.
  dlist_shape(0, 0, nullptr, 9);
  dlist_image(0, 0, 2, 2, nullptr, 9);
  dlist_glyph(0, 0, nullptr, 9, 0, 0);
  EXPECT_EQ(dlist_layer_first(9), nullptr);
  dlist_reset();
}

TEST_F(DisplayList, ColoursLoseTheLowestGreenBitIn555) {
  ASSERT_EQ(dlist_init(DL_FORMAT_555, 0x10000), 1);
  PreparedShape s = solid_shape(1, 1, 0x1234);
  dlist_shape_fill(0, 0, s.image(), 0, 0xFFFF);
  dlist_shape_wash(0, 0, s.image(), 1, 0x07E0);
  dlist_fill_rect(0, 0, 1, 1, 2, 0x0020);
  EXPECT_EQ(only_command(0)->param, 0x7FFFu);
  EXPECT_EQ(only_command(1)->param, 0x03E0u);
  EXPECT_EQ(only_command(2)->param, 0x0000u);
  dlist_reset();
}

TEST_F(DisplayList, AFullArenaDropsAndCountsCommandsAndNeverOverruns) {
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 72 * 100), 1);  // room for 100 commands
  t.bind();
  PreparedShape s = solid_shape(1, 1, 0xFFFF);
  for (int i = 0; i < 100000; ++i) dlist_shape(i % 640, (i / 640) % 480, s.image(), i % 4096);
  EXPECT_EQ(dlist_dropped_commands(), 100000u - 100u);
  BlockPicture pic{nullptr, 0, 0, 0, 0, 0};
  std::vector<uint16_t> px(1);
  pic.pixels = px.data();
  dlist_block(0, 0, 1, 1, 0, &pic);
  dlist_plane(0, 0, 1, 1, 0, 0, px.data(), 0, 0, 0, 0, 0, 1, 0, 0, 0);
  EXPECT_EQ(dlist_dropped_commands(), 100000u - 100u + 2u);
  render();
  int drawn = 0;
  for (int x = 0; x < 640; ++x) drawn += t.at(x, 0) == 0xFFFF;
  EXPECT_EQ(drawn, 100);
  // After a reset the arena takes commands again.
  dlist_shape(0, 1, s.image(), 0);
  render();
  EXPECT_EQ(t.at(0, 1), 0xFFFF);
}

// A command with a stencil mask shows only where this frame's members of the
// matching groups cover the screen, whichever layer they are on.
TEST_F(DisplayList, StencilMaskShowsOnlyInsideTheGroupsCoverage) {
  PreparedShape big = solid_shape(20, 20, 0x07E0);
  // Members add black: they cover pixels for the stencil but change nothing.
  PreparedShape member = solid_shape(4, 4, 0x0000);
  dlist_set_stencil_groups(0x0002);
  dlist_shape_add(10, 10, member.image(), 9);  // above the masked command
  dlist_set_stencil_groups(0x0001);
  dlist_shape_add(7, 7, member.image(), 0);  // another group
  dlist_set_stencil_groups(0);
  dlist_set_stencil_mask(0x0002);
  dlist_shape(5, 5, big.image(), 1);
  dlist_shape(100, 100, big.image(), 1);  // no member reaches it
  dlist_set_stencil_mask(0);
  render();
  for (int y = 5; y < 25; ++y)
    for (int x = 5; x < 25; ++x) {
      const bool inMember = x >= 10 && x < 14 && y >= 10 && y < 14;
      EXPECT_EQ(t.at(x, y), inMember ? 0x07E0 : 0x0000) << x << "," << y;
    }
  for (int y = 100; y < 120; ++y)
    for (int x = 100; x < 120; ++x) ASSERT_EQ(t.at(x, y), 0);
}

TEST_F(DisplayList, StencilledCommandDrawsInsideEveryMemberNotJustTheFirst) {
  // Two members far apart: the window must be restored for each of them.
  PreparedShape member = solid_shape(3, 3, 0x0001);
  PreparedShape big = solid_shape(60, 10, 0xF800);
  dlist_set_stencil_groups(1);
  dlist_shape_fill(0, 0, member.image(), 0, 0);  // fill with black: invisible
  dlist_shape_fill(50, 0, member.image(), 0, 0);
  dlist_fill_rect(25, 5, 2, 2, 0, 0);  // a rectangle member: stamped by its box
  dlist_set_stencil_groups(0);
  dlist_set_stencil_mask(1);
  dlist_shape(0, 0, big.image(), 1);
  dlist_blend_rect(0, 0, 60, 10, 2, 0xFFFF);  // a masked rectangle
  dlist_set_stencil_mask(0);
  render();
  auto in_members = [](int x, int y) {
    return (x < 3 && y < 3) || (x >= 50 && x < 53 && y < 3) || (x >= 25 && x < 27 && y >= 5 && y < 7);
  };
  const uint16_t both = static_cast<uint16_t>(((0xF800 & 0xF7DE) + (0xFFFF & 0xF7DE)) >> 1);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 60; ++x) EXPECT_EQ(t.at(x, y), in_members(x, y) ? both : 0) << x << "," << y;
}

TEST_F(DisplayList, StampCounterWrapsByClearingTheBuffer) {
  PreparedShape member = solid_shape(2, 2, 0x0001);
  PreparedShape masked = solid_shape(6, 6, 0xFFFF);
  dlist_set_stamp_value(32759);
  for (int frame = 0; frame < 3; ++frame) {
    dlist_set_stencil_groups(1);
    dlist_shape(2 * frame, 0, member.image(), 0);
    dlist_set_stencil_groups(0);
    dlist_set_stencil_mask(1);
    dlist_shape(0, 0, masked.image(), 1);
    dlist_set_stencil_mask(0);
    t.clear(0);
    render();
    for (int x = 0; x < 6; ++x) {
      const bool in = x >= 2 * frame && x < 2 * frame + 2;
      EXPECT_EQ(t.at(x, 0), in ? 0xFFFF : 0) << frame << " " << x;
    }
  }
  // The first pass stamped 32761; the next cleared the buffer and stamped 1;
  // the last stamped 2.
  EXPECT_EQ(dlist_stamp_value(), 1);
  EXPECT_EQ(dlist_stamp_buffer()[0], 0);
  EXPECT_EQ(dlist_stamp_buffer()[2], 1);
  EXPECT_EQ(dlist_stamp_buffer()[4], 2);
}

TEST_F(DisplayList, DepthTestIsSignedStrictlyLessThanTheMap) {
  DepthMap z(100);
  z.at(1, 0) = 0x8000;  // -32768: nothing is in front of it
  dlist_set_depth_rows(z.table());
  PreparedShape s = solid_shape(3, 1, 0xFFFF);
  dlist_shape_depth(0, 0, s.image(), 0, 2, 99);
  dlist_shape_depth(0, 1, s.image(), 0, 2, 100);  // equal: hidden
  dlist_shape_depth(0, 2, s.image(), 0, 2, 0x9000);  // negative: in front
  render();
  EXPECT_EQ(t.at(0, 0), 0xFFFF);
  EXPECT_EQ(t.at(1, 0), 0);
  EXPECT_EQ(t.at(0, 1), 0);
  EXPECT_EQ(t.at(0, 2), 0xFFFF);
  dlist_set_depth_rows(nullptr);
}

// The list keeps what it read of the map from one render to the next: a
// sprite drawn again must follow the map when its entries are rewritten
// (and the list told), when its row pointers move (a scroll) and when other
// rows are set, down to a single entry under the sprite.
TEST_F(DisplayList, DepthKeptBetweenRendersFollowsTheMapsChanges) {
  PreparedShape s = solid_shape(48, 40, 0xFFFF, 24, 36);
  auto draw = [&](uint16_t background) {
    t.clear(background);
    dlist_shape_depth(130, 136, s.image(), 0, 2, 5);  // the box: (106, 100) to (154, 140)
    render();
  };
  auto shown = [&](int x, int y) { return t.at(x, y) == 0xFFFF; };
  DepthMap z(0);
  dlist_set_depth_rows(z.table());
  draw(0);
  EXPECT_FALSE(shown(106, 100));
  EXPECT_FALSE(shown(153, 139));

  z.fill(1000);  // in place, under the same pointers
  dlist_depth_changed();
  draw(0);
  EXPECT_TRUE(shown(106, 100));
  EXPECT_TRUE(shown(153, 139));

  z.at(120, 117) = 5;  // one entry behind, in the middle of a tile
  dlist_depth_changed();
  draw(0);
  EXPECT_FALSE(shown(120, 117));
  EXPECT_TRUE(shown(121, 117));
  EXPECT_TRUE(shown(120, 116));

  // The pointers moved, as a scroll moves them, to rows that hide the
  // sprite's top half: no call needed.
  DepthMap hiding(0);
  for (int r = 100; r < 120; ++r) z.rows[static_cast<size_t>(r)] = hiding.rows[static_cast<size_t>(r)];
  draw(0);
  EXPECT_FALSE(shown(106, 100));
  EXPECT_FALSE(shown(130, 119));
  EXPECT_TRUE(shown(130, 120));

  // Other rows set.
  dlist_set_depth_rows(hiding.table());
  draw(0);
  EXPECT_FALSE(shown(130, 120));
  DepthMap open(1000);
  dlist_set_depth_rows(open.table());
  draw(0);
  EXPECT_TRUE(shown(130, 119));
  dlist_set_depth_rows(nullptr);
}

// A sprite wider than the tiles the list compares at once: one entry under
// it, in any of its tiles down to its last column, decides its band.
TEST_F(DisplayList, DepthOfEveryTileUnderAWideSpriteCounts) {
  PreparedShape s = solid_shape(300, 16, 0xFFFF);  // the box: (100, 32) to (400, 48), tiles 6 to 24
  struct Case {
    uint16_t map, entry;  // the map, and the one entry at column x
    int x;
  };
  const Case cases[] = {
      {1000, 5, 100}, {1000, 5, 223}, {1000, 5, 224}, {1000, 5, 352}, {1000, 5, 399},
      {0, 1000, 100}, {0, 1000, 223}, {0, 1000, 224}, {0, 1000, 352}, {0, 1000, 399},
  };
  for (const Case& k : cases) {
    DepthMap z(k.map);
    z.at(k.x, 40) = k.entry;
    dlist_set_depth_rows(z.table());
    t.clear(0);
    dlist_shape_depth(100, 32, s.image(), 0, 2, 5);
    render();
    const bool front = k.map > 5;
    EXPECT_EQ(t.at(k.x, 40) == 0xFFFF, !front) << k.map << " " << k.x;
    EXPECT_EQ(t.at(k.x, 39) == 0xFFFF, front) << k.map << " " << k.x;
    EXPECT_EQ(t.at(k.x == 100 ? 399 : 100, 40) == 0xFFFF, front) << k.map << " " << k.x;
  }
  dlist_set_depth_rows(nullptr);
}

// A view scrolling over a map larger than the screen, the list told of each
// scroll: what it keeps of the depths it read must draw as a fresh read
// would. Between frames the entries just off the screen are rewritten (as a
// ring of decoded rows reuses them), so a tile kept from beyond the screen's
// edge shows; some frames jump farther than the screen, and some are told a
// scroll the row pointers do not bear out.
TEST_F(DisplayList, DepthKeptAcrossScrollsDrawsAsAFreshRead) {
  constexpr int W = 1400, H = 1100, kSprites = 24;
  std::vector<uint16_t> map(static_cast<size_t>(W) * H);
  auto at = [&](int x, int y) -> uint16_t& { return map[static_cast<size_t>(y) * W + x]; };
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) at(x, y) = ((x / 200 + y / 150) & 1) ? 1000 : 0;
  // Blocks that show every sprite or hide it, each with single entries of
  // the other kind here and there: a tile read without one of its entries
  // draws a sprite's band wholly or not at all where that entry says
  // otherwise.
  std::mt19937 spikes(3);
  for (int n = 0; n < W * H / 400; ++n) {
    uint16_t& e = at(static_cast<int>(spikes() % W), static_cast<int>(spikes() % H));
    e = e != 0 ? 0 : 1000;
  }
  std::vector<const uint16_t*> rows(DL_SCREEN_H);
  int left = 300, top = 250;
  auto point = [&] {
    for (int k = 0; k < DL_SCREEN_H; ++k) rows[static_cast<size_t>(k)] = &at(left, top + k);
  };
  point();
  dlist_set_depth_rows(rows.data());
  PreparedShape s = solid_shape(40, 30, 0xFFFF);
  std::mt19937 rng(11);
  for (int frame = 0; frame < 60; ++frame) {
    int dx = static_cast<int>(rng() % 41) - 20, dy = static_cast<int>(rng() % 41) - 20;
    if (frame % 9 == 4) dx *= 40, dy *= 30;  // beyond the screen
    if (frame % 5 == 2) dx = 0;
    if (frame % 7 == 3) dy = 0;
    dx = std::clamp(left + dx, 32, W - DL_SCREEN_W - 32) - left;
    dy = std::clamp(top + dy, 32, H - DL_SCREEN_H - 32) - top;
    left += dx;
    top += dy;
    point();
    for (int y = top - 32; y < top + DL_SCREEN_H + 32; ++y)
      for (int x = left - 32; x < left + DL_SCREEN_W + 32; ++x)
        if (x < left || x >= left + DL_SCREEN_W || y < top || y >= top + DL_SCREEN_H)
          at(x, y) = static_cast<uint16_t>(rng() % 2) * 1000;
    dlist_depth_scrolled(frame % 8 == 6 ? dx + 1 : dx, dy);
    struct Placed {
      int x, y;
      int16_t value;
    };
    std::vector<Placed> placed;
    for (int i = 0; i < kSprites; ++i) {
      // A third of them over the screen's left or right edge, where the
      // tiles are cut.
      const int x = i % 3 != 0 ? static_cast<int>(rng() % 700) - 30
                               : (i % 2 ? -20 : DL_SCREEN_W - 20) + static_cast<int>(rng() % 20);
      const Placed p{x, static_cast<int>(rng() % 530) - 25, static_cast<int16_t>(rng() % 900)};
      dlist_shape_depth(p.x, p.y, s.image(), i + 1, 2, p.value);
      placed.push_back(p);
    }
    t.clear(0);
    render();
    int wrong = 0;
    for (int y = 0; y < DL_SCREEN_H; ++y)
      for (int x = 0; x < DL_SCREEN_W; ++x) {
        bool want = false;
        for (const Placed& p : placed)
          if (x >= p.x && x < p.x + 40 && y >= p.y && y < p.y + 30)
            want = want || p.value < static_cast<int16_t>(at(left + x, top + y));
        wrong += (t.at(x, y) == 0xFFFF) != want;
      }
    ASSERT_EQ(wrong, 0) << "frame " << frame << " scrolled " << dx << "," << dy;
  }
  dlist_set_depth_rows(nullptr);
}

// After a scroll the tiles that the strips it brings in lie in are read
// again over the part on the screen, and the others kept, those the
// trailing edges cut too: one entry of the other kind anywhere in them, down
// to the screen's first and last columns and rows, decides the pixel over it.
TEST_F(DisplayList, OneEntryOfATileAScrollKeptOrCutCounts) {
  constexpr int W = 1000, H = 800, kLeft = 100, kTop = 100, kDx = 5, kDy = 7;
  PreparedShape screen = solid_shape(DL_SCREEN_W, DL_SCREEN_H, 0xFFFF), s = solid_shape(24, 24, 0xFFFF);
  struct Spot {
    int x, y;  // on the screen after the scroll
  };
  std::vector<Spot> spots = {{100, 100}, {320, 233}};  // tiles kept
  for (int x = 0; x < 16 - kDx; ++x) spots.push_back({x, 200});                            // the left edge's tiles
  for (int x = DL_SCREEN_W - kDx; x < DL_SCREEN_W; ++x) spots.push_back({x, 300});         // the right edge's
  for (int y = 0; y < 16 - kDy; ++y) spots.push_back({400, y});                            // the top band
  for (int y = DL_SCREEN_H - kDy; y < DL_SCREEN_H; ++y) spots.push_back({500, y});         // the bottom band
  spots.push_back({0, 0});
  spots.push_back({DL_SCREEN_W - 1, DL_SCREEN_H - 1});
  for (const bool hides : {true, false}) {
    std::vector<uint16_t> map(static_cast<size_t>(W) * H);
    std::vector<const uint16_t*> rows(DL_SCREEN_H);
    for (const Spot& p : spots) {
      SCOPED_TRACE(::testing::Message() << p.x << "," << p.y << (hides ? " hides" : " shows"));
      std::fill(map.begin(), map.end(), hides ? 1000 : 0);
      map[static_cast<size_t>(kTop + kDy + p.y) * W + kLeft + kDx + p.x] = hides ? 0 : 1000;
      for (int k = 0; k < DL_SCREEN_H; ++k) rows[static_cast<size_t>(k)] = &map[static_cast<size_t>(kTop + k) * W + kLeft];
      dlist_set_depth_rows(rows.data());
      dlist_shape_depth(0, 0, screen.image(), 0, 2, 5);  // reads every tile
      render();
      for (int k = 0; k < DL_SCREEN_H; ++k) rows[static_cast<size_t>(k)] += kDy * W + kDx;
      dlist_depth_scrolled(kDx, kDy);
      t.clear(0);
      const int x = std::clamp(p.x - 12, 0, DL_SCREEN_W - 24), y = std::clamp(p.y - 12, 0, DL_SCREEN_H - 24);
      dlist_shape_depth(x, y, s.image(), 0, 2, 5);
      render();
      EXPECT_EQ(t.at(p.x, p.y) == 0xFFFF, !hides);
      const int nx = p.x == x ? p.x + 1 : p.x - 1;
      EXPECT_EQ(t.at(nx, p.y) == 0xFFFF, hides);
    }
  }
  dlist_set_depth_rows(nullptr);
}

TEST_F(DisplayList, CheckerboardHalvesOfUnscaledAndScaledFormsAreComplementary) {
  DepthMap z(0);  // hides everything of depth 0 and more
  dlist_set_depth_rows(z.table());
  PreparedShape s = solid_shape(8, 8, 0xFFFF);
  dlist_shape_depth(3, 3, s.image(), 0, 1, 5);
  dlist_shape_fill_depth_scaled(3, 3, s.image(), 1, 0x10000, 0x10000, 0x001F, 1, 5);
  dlist_fill_rect_depth(20, 3, 4, 4, 0, 0xF800, 1, 5);
  render();
  int shown = 0, filled = 0;
  for (int y = 3; y < 11; ++y)
    for (int x = 3; x < 11; ++x) {
      const uint16_t want = ((x + y) & 1) == 0 ? 0xFFFF : 0x001F;
      EXPECT_EQ(t.at(x, y), want) << x << "," << y;
      shown += t.at(x, y) == 0xFFFF;
      filled += t.at(x, y) == 0x001F;
    }
  EXPECT_EQ(shown, 32);
  EXPECT_EQ(filled, 32);
  for (int y = 3; y < 7; ++y)
    for (int x = 20; x < 24; ++x) EXPECT_EQ(t.at(x, y), ((x + y) & 1) == 0 ? 0xF800 : 0) << x << "," << y;
  dlist_set_depth_rows(nullptr);
}

TEST_F(DisplayList, KindsWithoutADepthFormIgnoreTheMapAndNoMapMeansVisible) {
  PreparedShape s = solid_shape(2, 1, 0x001F);
  // No depth rows yet: depth kinds draw as visible.
  dlist_shape_depth(0, 0, s.image(), 0, 2, 1000);
  render();
  EXPECT_EQ(t.at(0, 0), 0x001F);

  DepthMap z(0);
  dlist_set_depth_rows(z.table());
  auto* cmd = dlist_new_command();
  *cmd = DrawCommand{};
  cmd->kind = DK_ALPHA_MAP_DEPTH;  // same blitter as the alpha map: no test
  cmd->x = 0;
  cmd->y = 1;
  cmd->clipRight = 640;
  cmd->clipBottom = 480;
  cmd->scaleX = cmd->scaleY = 0x10000;
  cmd->image = s.image();
  cmd->param = 0xFFFF;
  cmd->shadeLevel = -1;
  cmd->depthMode = 2;
  cmd->depthValue = 1000;
  dlist_insert(cmd, 0);
  dlist_shape_depth(0, 2, s.image(), 0, 2, 1000);  // hidden
  render();
  EXPECT_EQ(t.at(0, 1), 0xFFFF);
  EXPECT_EQ(t.at(0, 2), 0);
  dlist_set_depth_rows(nullptr);
}

// The arena may hold far more nodes than commands: one command queued on
// every layer that still finds room. Rendering lists them all before drawing.
TEST_F(DisplayList, OneCommandOnAsManyLayersAsTheArenaHoldsDrawsOnEach) {
  ASSERT_EQ(dlist_init(DL_FORMAT_565, 72 * 100), 1);
  t.bind();
  PreparedShape s = solid_shape(1, 1, 0x0801);
  dlist_shape(0, 0, s.image(), 0);
  DrawCommand* const cmd = const_cast<DrawCommand*>(only_command(0));
  ASSERT_NE(cmd, nullptr);
  for (int layer = 1; layer < DL_LAYERS; ++layer) dlist_insert(cmd, layer);
  int nodes = 0;
  for (int layer = 0; layer < DL_LAYERS; ++layer)
    for (const LayerNode* n = dlist_layer_first(layer); n; n = n->next) ++nodes;
  EXPECT_GT(nodes, 500);
  EXPECT_EQ(dlist_dropped_commands(), static_cast<uint32_t>(DL_LAYERS - nodes));
  render();
  EXPECT_EQ(t.at(0, 0), 0x0801);
  EXPECT_EQ(t.at(1, 0), 0);
}

TEST_F(DisplayList, ShadeLevelsAreRebuiltForAnotherCount) {
  ASSERT_EQ(dlist_alloc_shades(16), 1);
  EXPECT_EQ(dlist_level_count(), 16);
  PreparedShape s = solid_shape(1, 1, 0xF800);
  dlist_set_shade_level(8);
  dlist_shape(0, 0, s.image(), 0);
  dlist_set_shade_level(-1);
  render();
  EXPECT_EQ(t.at(0, 0), 0x7800);
  EXPECT_EQ(dlist_alloc_shades(0), 0);
}

}  // namespace
