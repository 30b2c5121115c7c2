/*
 * Turns a stage's cell grid and a list of scenery statements into an RGB picture. draw() parses
 * the statements, checks them against the grid's walls and regions, and records in the Painter's
 * cover map what each cell shows. Only when all of that holds do the painting passes run, over one
 * shared pixel buffer, where later passes paint over or blend with earlier ones, so their order
 * matters. Texture comes from a hash of pixel positions, not from a random generator, so the same
 * input gives the same picture. The caller's picture is replaced only on success.
 */
#include "tools/stagedraw/stagedraw.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace stagedraw {
namespace {

// A level at or above this stops the walker: the grid's '~' and '#'.
constexpr int kWallLevel = 99;

// What a cell is drawn as. None means no statement has claimed it; Meadow is the one cover that
// another may replace.
enum class Cover : uint8_t { None, Path, Meadow, Water, Exit, House, Trees, Fence };

// Counted in cells, not pixels: first column, first row, width and height. The region box in
// draw() is the exception, where w and h hold the last column and row.
struct Rect {
  int c = 0, r = 0, w = 0, h = 0;
};

// Plain ints, so that add() and shade() may leave 0-255 for a while; Painter::set clamps when the
// pixel is stored.
struct Colour {
  int r, g, b;
};

// The clamp on t lets callers pass a raw ramp such as (d - 5) / 10 without checking its ends.
Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {static_cast<int>(a.r + (b.r - a.r) * t), static_cast<int>(a.g + (b.g - a.g) * t),
          static_cast<int>(a.b + (b.b - a.b) * t)};
}

Colour shade(Colour a, double f) {
  return {static_cast<int>(a.r * f), static_cast<int>(a.g * f), static_cast<int>(a.b * f)};
}

Colour add(Colour a, int v) { return {a.r + v, a.g + v, a.b + v}; }

// Depends on its arguments alone. The salt keeps textures apart: two uses with the same salt at
// the same position would show the same pattern. The arithmetic is unsigned, so overflow just
// wraps.
uint32_t hash(int x, int y, uint32_t salt) {
  uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ salt * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}

// Smooth noise in [0, 1): the grid's corner values blended across the cell.
double vnoise(int x, int y, int scale, uint32_t salt) {
  // Needs x and y of 0 or more, since / and % round towards zero and would fold the pattern at the
  // origin. For x 30 and scale 24, gx is 1 and fx 0.25.
  const int gx = x / scale, gy = y / scale;
  const double fx = static_cast<double>(x % scale) / scale, fy = static_cast<double>(y % scale) / scale;
  auto v = [&](int i, int j) { return (hash(gx + i, gy + j, salt) & 0xFFFF) / 65536.0; };
  // This curve is flat at 0 and 1, so neighbouring noise squares join without a crease. An fx of
  // 0.25 becomes 0.15625.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double top = v(0, 0) + (v(1, 0) - v(0, 0)) * sx;
  const double bottom = v(0, 1) + (v(1, 1) - v(0, 1)) * sx;
  return top + (bottom - top) * sy;
}

// Keeps references to the map and the picture, so both must outlive it. The cover map has to be
// filled in through cover() before ground() and the other passes run, as they read it and check
// nothing.
class Painter {
 public:
  // Sizes the picture, leaves the cells unclaimed and finds the highest level that is not a wall.
  // A flat stage keeps top_ at 0.
  Painter(const stagemake::MapData& map, Picture& pic) : map_(map), pic_(pic), cs_(map.cellSize) {
    pic_.width = map.width * cs_;
    pic_.height = map.height * cs_;
    pic_.rgb.assign(static_cast<size_t>(pic_.width) * pic_.height * 3, 0);
    cover_.assign(static_cast<size_t>(map.width) * map.height, Cover::None);
    for (const stagemake::Cell& cell : map.cells)
      if (cell.level < kWallLevel) top_ = std::max<int>(top_, cell.level);
  }

  bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < map_.width && r < map_.height; }
  // No bounds check here, nor in wall(), cover(), cover_at(), terrace() and ramp(): test inside()
  // first when the cell may lie off the grid.
  const stagemake::Cell& cell(int c, int r) const { return map_.cells[static_cast<size_t>(r) * map_.width + c]; }
  bool wall(int c, int r) const { return cell(c, r).level >= kWallLevel; }
  Cover& cover(int c, int r) { return cover_[static_cast<size_t>(r) * map_.width + c]; }
  Cover cover_at(int c, int r) const { return cover_[static_cast<size_t>(r) * map_.width + c]; }
  // The highest walkable level is terrace and the levels between it and 0 are ramp. With top_ 3,
  // level 3 is terrace, 1 and 2 are ramp and 0 is open ground. A flat stage has neither.
  bool terrace(int c, int r) const { return top_ > 0 && !wall(c, r) && cell(c, r).level == top_; }
  bool ramp(int c, int r) const { return !wall(c, r) && cell(c, r).level > 0 && cell(c, r).level < top_; }

  // Drops pixels outside the picture, so shadows and gate posts may run over its edge.
  void set(int x, int y, Colour c) {
    if (x < 0 || y < 0 || x >= pic_.width || y >= pic_.height) return;
    uint8_t* p = &pic_.rgb[(static_cast<size_t>(y) * pic_.width + x) * 3];
    p[0] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
    p[1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
    p[2] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
  }
  // Has no bounds check, unlike set(); darken() tests the position before it reads.
  Colour get(int x, int y) const {
    const uint8_t* p = &pic_.rgb[(static_cast<size_t>(y) * pic_.width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  void darken(int x, int y, double f) {
    if (x < 0 || y < 0 || x >= pic_.width || y >= pic_.height) return;
    set(x, y, shade(get(x, y), f));
  }

  // Distance in pixels from the pixel to the nearest cell (within one cell)
  // for which `outside` holds, or the cell size when there is none.
  template <typename Pred>
  double edge_distance(int x, int y, Pred outside) const {
    const int c = x / cs_, r = y / cs_;
    // Measured from the pixel's centre, so with 32-pixel cells lx runs from 0.5 to 31.5 and cs_ -
    // lx gives the distance to the right side.
    const double lx = x % cs_ + 0.5, ly = y % cs_ + 0.5;
    double best = cs_;
    for (int dr = -1; dr <= 1; ++dr)
      for (int dc = -1; dc <= 1; ++dc) {
        if (!dc && !dr) continue;
        const int nc = c + dc, nr = r + dr;
        if (inside(nc, nr) && !outside(nc, nr)) continue;
        if (!inside(nc, nr)) continue;  // the picture's edge is no shore
        // An axis without an offset adds 0, so a side neighbour gives the straight distance to the
        // shared edge, and a diagonal one the distance to the shared corner. At lx 3.5 the left
        // neighbour is 3.5 away.
        const double dx = dc < 0 ? lx : dc > 0 ? cs_ - lx : 0;
        const double dy = dr < 0 ? ly : dr > 0 ? cs_ - ly : 0;
        best = std::min(best, (dc && dr) ? std::sqrt(dx * dx + dy * dy) : dx + dy);
      }
    return best;
  }

  Colour grass(int x, int y) const {
    // The weights add up to 1, which keeps g within mix()'s range: broad patches of 24 pixels with
    // finer ones of 6 on top.
    const double g = vnoise(x, y, 24, 1) * 0.6 + vnoise(x, y, 6, 2) * 0.4;
    Colour c = mix({70, 126, 48}, {112, 162, 72}, g);
    // One value in 64 gives a dark speck and another a light one.
    const uint32_t h = hash(x, y, 3) & 63;
    if (h == 0) c = {52, 98, 38};
    if (h == 1) c = {148, 186, 96};
    return c;
  }

  Colour meadow(int x, int y) const {
    Colour c = mix({52, 104, 40}, {78, 132, 52}, vnoise(x, y, 12, 4));
    // Blades stand in each third column. The hash is constant over 3 by 8 pixels, so a blade keeps
    // its offset within a band of eight rows: with lean 3, row 5 has phase 0 and is the light tip,
    // rows 6 and 7 are dark, and row 8 starts a new band.
    const int lean = static_cast<int>(hash(x / 3, y / 8, 11) & 7);
    const int phase = (y + lean) % 8;
    if (x % 3 == 0 && phase < 5) c = phase == 0 ? Colour{132, 176, 80} : Colour{38, 84, 32};
    return c;
  }

  Colour dirt(int x, int y) const {
    Colour c = mix({160, 128, 86}, {188, 158, 110}, vnoise(x, y, 10, 5));
    const uint32_t h = hash(x, y, 13) % 89;
    if (h == 0) c = {118, 106, 96};
    if (h == 1) c = {206, 190, 150};
    return c;
  }

  Colour stone(int x, int y) const {
    // Slabs are 24 by 16 pixels, and odd rows shift by half a slab so that the joints do not line
    // up.
    const int row = y / 16, off = (row & 1) * 12;
    const int slab = (x + off) / 24;
    if (y % 16 == 0 || (x + off) % 24 == 0) return {118, 112, 102};
    // Hashed by slab and row, not by pixel, so a whole slab shares one tint from -10 to 10.
    const int tint = static_cast<int>(hash(slab, row, 21) % 21) - 10;
    return add(mix({168, 162, 146}, {184, 178, 160}, vnoise(x, y, 5, 22)), tint);
  }

  Colour steps(int x, int y) const {
    const int c = x / cs_, r = y / cs_;
    const int level = cell(c, r).level;
    // A level change to the left or right means the climb runs sideways, so the step lines go down
    // the picture; otherwise they run across it.
    const bool across = (inside(c - 1, r) && cell(c - 1, r).level != level) ||
                        (inside(c + 1, r) && cell(c + 1, r).level != level);
    const int t = across ? x % 6 : y % 6;
    // top_ cannot be 0 here: steps() is used only for ramp cells, whose level lies between 0 and
    // top_. Higher steps come out lighter.
    Colour base = mix({150, 140, 122}, {176, 168, 150}, static_cast<double>(level) / top_);
    return t == 0 ? Colour{100, 92, 82} : t == 1 ? add(base, 20) : base;
  }

  // Must be the first pass, as it gives each pixel its base coat. Stone and steps go before
  // meadow, so a meadow cell on a terrace still shows stone. Wall cells get plain grass, for later
  // passes to cover.
  void ground() {
    for (int y = 0; y < pic_.height; ++y)
      for (int x = 0; x < pic_.width; ++x) {
        const int c = x / cs_, r = y / cs_;
        if (terrace(c, r))
          set(x, y, stone(x, y));
        else if (ramp(c, r))
          set(x, y, steps(x, y));
        else if (tall(x, y))
          set(x, y, meadow(x, y));
        else
          set(x, y, grass(x, y));
      }
  }

  // Tall grass thins out raggedly at its edge, into the grass round it.
  bool tall(int x, int y) const {
    auto is_meadow = [&](int c, int r) { return cover_at(c, r) == Cover::Meadow && !wall(c, r); };
    const int c = x / cs_, r = y / cs_;
    // j runs from 0 to just under 6 and moves the border both ways. With j 5, meadow pixels up to
    // 4 from the edge turn to short grass; with the same j outside, tall grass reaches out to less
    // than 1 pixel.
    const double j = vnoise(x, y, 6, 9) * 6;
    if (is_meadow(c, r)) return edge_distance(x, y, [&](int nc, int nr) { return !is_meadow(nc, nr); }) > j - 1;
    return !wall(c, r) && edge_distance(x, y, is_meadow) < j - 4;
  }

  // The terrace's rim, its front face and the shadow it casts on the ground.
  void terrace_edges() {
    if (top_ <= 0) return;
    for (int y = 0; y < pic_.height; ++y)
      for (int x = 0; x < pic_.width; ++x) {
        const int c = x / cs_, r = y / cs_, lx = x % cs_, ly = y % cs_;
        // Ramps do not count as low, so no rim or face cuts the steps off from the terrace. Walls
        // do count.
        auto low = [&](int nc, int nr) { return inside(nc, nr) && !terrace(nc, nr) && !ramp(nc, nr); };
        if (terrace(c, r)) {
          // The front face takes the bottom 6 rows of the terrace cell itself, with a dark line on
          // top and a joint each 12 pixels. The other low sides get a light rim 2 pixels wide.
          if (low(c, r + 1) && ly >= cs_ - 6)
            set(x, y, (x % 12 == 0 || ly == cs_ - 6) ? Colour{82, 72, 62} : Colour{124, 108, 92});
          else if ((low(c, r - 1) && ly < 2) || (low(c - 1, r) && lx < 2) || (low(c + 1, r) && lx >= cs_ - 2))
            set(x, y, {206, 200, 184});
        } else if (!wall(c, r) && inside(c, r - 1) && terrace(c, r - 1) && ly < 4) {
          // Fades out over four rows: 0.62, 0.70, 0.78, 0.86.
          darken(x, y, 0.62 + ly * 0.08);
        }
      }
  }

  void paths() {
    // Exit cells count as path, so a path runs into its exit without a grassy seam.
    auto is_path = [&](int c, int r) { return cover_at(c, r) == Cover::Path || cover_at(c, r) == Cover::Exit; };
    for (int y = 0; y < pic_.height; ++y)
      for (int x = 0; x < pic_.width; ++x) {
        const int c = x / cs_, r = y / cs_;
        if (!is_path(c, r)) continue;
        const double d = edge_distance(x, y, [&](int nc, int nr) { return !is_path(nc, nr); });
        // With j 1, pixels nearer than 2 to the edge keep the ground, those from 2 to under 4 are
        // 60% dirt, and the rest is plain dirt. The blend reads what is already painted, so
        // ground() must come first.
        const double j = vnoise(x, y, 4, 6) * 3;
        if (d < 1 + j) continue;  // a ragged edge where grass grows in
        Colour p = dirt(x, y);
        if (d < 3 + j) p = mix(get(x, y), p, 0.6);
        set(x, y, p);
      }
  }

  void water() {
    auto wet = [&](int c, int r) { return cover_at(c, r) == Cover::Water; };
    for (int y = 0; y < pic_.height; ++y)
      for (int x = 0; x < pic_.width; ++x) {
        const int c = x / cs_, r = y / cs_;
        // The same j shifts both sides of the shore. From the edge inwards come sand below 2 + j,
        // shallow water below 5 + j, then deep water, darkest from distance 15 on.
        const double j = vnoise(x, y, 5, 7) * 3;
        if (wet(c, r)) {
          const double d = edge_distance(x, y, [&](int nc, int nr) { return !wet(nc, nr); });
          Colour w;
          if (d < 2 + j) {
            w = {186, 168, 118};
          } else if (d < 5 + j) {
            w = {82, 150, 168};
          } else {
            w = mix({46, 100, 156}, {30, 72, 132}, (d - 5) / 10);
            // Wave crests lie nine rows apart and sway by up to 3 pixels. The hash on x / 4 drops
            // about a third of them in pieces four pixels wide, which breaks the lines into
            // dashes.
            const int wave = static_cast<int>(y + 3 * std::sin(x * 0.15));
            if (wave % 9 == 0 && hash(x / 4, y, 8) % 3 != 0) w = add(w, 46);
          }
          set(x, y, w);
        } else if (!wall(c, r)) {
          const double d = edge_distance(x, y, wet);
          // Full sand up to distance 2, half at 3.5, and fully the old colour from 5. It blends
          // with get(), so paths must be painted before water.
          if (d < 4 + j) set(x, y, mix({208, 190, 136}, get(x, y), (d - 2) / 3));
        }
      }
  }

  void fences() {
    const Colour wood{146, 98, 52}, dark{82, 54, 28};
    auto is_fence = [&](int c, int r) { return inside(c, r) && cover_at(c, r) == Cover::Fence; };
    for (int r = 0; r < map_.height; ++r)
      for (int c = 0; c < map_.width; ++c) {
        if (!is_fence(c, r)) continue;
        const int x0 = c * cs_, y0 = r * cs_, cx = x0 + cs_ / 2, cy = y0 + cs_ / 2;
        // Rails first, to the neighbouring fence cells, then the post.
        for (int side = 0; side < 4; ++side) {
          // Sides go left, right, up, down. A cell draws only the half from its centre to its own
          // edge; the neighbour draws the other half, so rails meet at the border.
          const int dc = side == 0 ? -1 : side == 1 ? 1 : 0, dr = side == 2 ? -1 : side == 3 ? 1 : 0;
          if (!is_fence(c + dc, r + dr)) continue;
          if (dr == 0) {
            const int xa = dc < 0 ? x0 : cx, xb = dc < 0 ? cx : x0 + cs_;
            for (int x = xa; x < xb; ++x)
              for (int rail : {cy - 5, cy})
                for (int t = 0; t < 3; ++t) set(x, rail + t, t == 2 ? dark : wood);
          } else {
            const int ya = dr < 0 ? y0 : cy, yb = dr < 0 ? cy : y0 + cs_;
            for (int y = ya; y < yb; ++y)
              for (int t = -1; t <= 1; ++t) set(cx + t, y, t == 1 ? dark : wood);
          }
        }
        for (int y = cy - 8; y <= cy + 4; ++y)
          for (int x = cx - 2; x <= cx + 2; ++x)
            set(x, y, (x == cx - 2 || x == cx + 2 || y == cy - 8 || y == cy + 4) ? dark : add(wood, 16));
        for (int x = cx - 1; x <= cx + 4; ++x) darken(x, cy + 5, 0.7);
      }
  }

  // index goes into the hash salt, giving each wood its own scatter of trees.
  void trees(const Rect& rc, int index) {
    const int x0 = rc.c * cs_, y0 = rc.r * cs_, x1 = x0 + rc.w * cs_, y1 = y0 + rc.h * cs_;
    // Crowns and shadows reach past the rectangle, and clip() keeps them off the cells next to it,
    // which may be walkable.
    auto clip = [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1; };
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) set(x, y, mix({38, 70, 34}, {58, 96, 46}, vnoise(x, y, 7, 30)));
    const int step = 20;
    int row = 0;
    // Rows lie 16 pixels apart while crowns are at least 20 across, so they overlap. Going from
    // top to bottom puts the nearer trees in front; odd rows shift by 10 pixels to fill the gaps.
    for (int ty = y0 + 6; ty < y1 + 4; ty += step - 4, ++row) {
      for (int tx = x0 + (row & 1) * step / 2; tx < x1 + step / 2; tx += step) {
        const uint32_t h = hash(tx, ty, 40 + index);
        // Moves the tree by up to 3 pixels sideways and 2 up or down, using different bits of one
        // hash; the radius comes out as 10 to 12.
        const int cx = tx + static_cast<int>(h % 7) - 3, cy = ty + static_cast<int>((h >> 4) % 5) - 2;
        const int rad = 10 + static_cast<int>((h >> 8) % 3);
        for (int y = cy; y < cy + rad + 6; ++y)
          for (int x = cx - rad; x <= cx + rad + 4; ++x) {
            // A flat ellipse centred 3 pixels right of the tree and 2 above the crown's lower end.
            // It goes down first, then trunk and crown cover most of it.
            const double ex = (x - cx - 3.0) / rad, ey = (y - cy - rad + 2.0) / (rad * 0.5);
            if (ex * ex + ey * ey < 1 && clip(x, y)) darken(x, y, 0.6);
          }
        for (int y = cy + rad - 6; y < cy + rad + 2; ++y)
          for (int x = cx - 2; x <= cx + 1; ++x)
            if (clip(x, y)) set(x, y, x == cx - 2 ? Colour{60, 38, 20} : Colour{96, 64, 34});
        for (int y = cy - rad; y <= cy + rad; ++y)
          for (int x = cx - rad; x <= cx + rad; ++x) {
            const double nx = static_cast<double>(x - cx) / rad, ny = static_cast<double>(y - cy) / rad;
            if (nx * nx + ny * ny > 1 || !clip(x, y)) continue;
            // Light comes from the upper left. (0.6, 0.8) has length 1, so light stays between 0.1
            // at the lower right rim and 1.0 at the upper left, where nx is -0.6 and ny -0.8.
            const double light = 0.55 - 0.45 * (nx * 0.6 + ny * 0.8);
            Colour leaf = mix({22, 64, 28}, {96, 150, 62}, light);
            if (hash(x, y, 50) % 7 == 0) leaf = add(leaf, -18);
            set(x, y, leaf);
          }
      }
    }
  }

  void house(const Rect& rc) {
    const int x0 = rc.c * cs_, y0 = rc.r * cs_, w = rc.w * cs_, h = rc.h * cs_;
    // The roof takes 55% of the height, 17 of 32 pixels. The front is 3 pixels narrower on each
    // side, so the roof overhangs it.
    const int roof = h * 11 / 20, wx0 = x0 + 3, wx1 = x0 + w - 3;
    const Colour timber{108, 72, 42};
    for (int y = y0; y < y0 + roof; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        // Tile courses are five rows high with a dark last row, and each course shifts its 8-pixel
        // joints by 4. The ridge and eaves colours are set afterwards and win over the tiles.
        const int ry = y - y0, course = ry / 5;
        Colour t = mix({160, 64, 46}, {132, 50, 38}, static_cast<double>(ry) / roof);
        if (ry % 5 == 4 || (x + course * 4) % 8 == 0) t = shade(t, 0.72);
        if (ry < 3) t = {96, 38, 30};
        if (ry >= roof - 2) t = {62, 30, 24};
        set(x, y, t);
      }
    for (int y = y0 + roof; y < y0 + h; ++y)
      for (int x = wx0; x < wx1; ++x) {
        const bool beam = x < wx0 + 3 || x >= wx1 - 3 || (x - wx0) % 32 < 3 || y < y0 + roof + 3;
        set(x, y, beam ? timber : add(Colour{222, 208, 172}, static_cast<int>(hash(x, y, 60) % 9) - 4));
      }
    const int wallTop = y0 + roof + 3, wallH = h - roof - 3;
    // Capped below the front's height so the door stays under the top beam: a 32-pixel house has
    // wallH 12 and a door of 11.
    const int doorW = 12, doorH = std::min(20, wallH - 1), dx = x0 + w / 2 - doorW / 2;
    for (int y = y0 + h - doorH; y < y0 + h; ++y)
      for (int x = dx; x < dx + doorW; ++x)
        set(x, y, (x == dx || x == dx + doorW - 1 || y == y0 + h - doorH) ? Colour{52, 32, 18} : Colour{92, 56, 30});
    set(dx + doorW - 4, y0 + h - doorH / 2, {220, 190, 90});
    for (int q : {1, 3}) {
      const int cx = x0 + w * q / 4;
      // Leaves out windows that would crowd the door. At width 64 they sit 16 from the centre,
      // under the limit of 18, so there are none; at 96 they sit 24 away and both are drawn.
      if (std::abs(cx - (x0 + w / 2)) < doorW + 6) continue;
      const int wy = wallTop + wallH / 2 - 5;
      for (int y = wy; y < wy + 10; ++y)
        for (int x = cx - 6; x < cx + 6; ++x) {
          const bool frame = x == cx - 6 || x == cx + 5 || y == wy || y == wy + 9 || x == cx || y == wy + 5;
          set(x, y, frame ? timber : Colour{70, 92, 126});
        }
    }
    // Falls outside the house's own rectangle, on the cells below and 2 pixels to the right, so
    // those must already be painted.
    for (int x = x0 + 2; x < x0 + w + 2; ++x)
      for (int t = 0; t < 3; ++t) darken(x, y0 + h + t, 0.66 + t * 0.1);
  }

  // Stone posts either side of where the exit's path crosses the walls.
  void gate(const Rect& path, int dir) {
    // Stays empty, and nothing is drawn, when the run crosses no wall or has no cells because the
    // region touches the stage's edge. Only the run's first column, or first row for west and
    // east, is searched.
    std::vector<std::pair<int, int>> posts;  // cell of each post
    if (dir == 0 || dir == 1) {
      for (int r = path.r; r < path.r + path.h; ++r)
        if (wall(path.c, r) && ((dir == 0 && (!inside(path.c, r + 1) || !wall(path.c, r + 1))) ||
                                (dir == 1 && (!inside(path.c, r - 1) || !wall(path.c, r - 1))))) {
          posts = {{path.c - 1, r}, {path.c + path.w, r}};
          break;
        }
    } else {
      for (int c = path.c; c < path.c + path.w; ++c)
        if (wall(c, path.r) && ((dir == 3 && (!inside(c + 1, path.r) || !wall(c + 1, path.r))) ||
                                (dir == 2 && (!inside(c - 1, path.r) || !wall(c - 1, path.r))))) {
          posts = {{c, path.r - 1}, {c, path.r + path.h}};
          break;
        }
    }
    for (auto [c, r] : posts) {
      // A run along the stage's side puts one post off the grid; that one is left out.
      if (!inside(c, r)) continue;
      // A post is two cells tall with its foot at the bottom of its cell, so in the top row y0 is
      // negative and the drawing starts at 0.
      const int x0 = c * cs_ + 2, x1 = c * cs_ + cs_ - 2, y1 = r * cs_ + cs_, y0 = y1 - cs_ * 2;
      for (int y = std::max(0, y0); y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          const bool edge = x == x0 || x == x1 - 1 || y == y1 - 1 || y == y0;
          Colour s = y < y0 + 4 ? Colour{186, 182, 172} : add(Colour{140, 136, 128}, (y / 5 % 2) * 10);
          set(x, y, edge ? Colour{70, 68, 64} : s);
        }
      for (int x = x1; x < x1 + 3; ++x)
        for (int y = y1 - cs_; y < y1; ++y) darken(x, y, 0.7);
    }
  }

 private:
  const stagemake::MapData& map_;
  Picture& pic_;
  int cs_;
  int top_ = 0;
  std::vector<Cover> cover_;
};

// One parsed scenery line. rect serves path, house and trees from the start; for an exit, draw()
// fills it in later with the run to the stage's edge. region and dir serve the other statements.
struct Statement {
  int line = 0;
  std::string word;
  Rect rect;
  int region = 0, dir = 0;
};

bool fail(std::string* error, int line, const std::string& why) {
  if (error) *error = line ? "line " + std::to_string(line) + ": " + why : why;
  return false;
}

std::string cell_name(int c, int r) { return "cell " + std::to_string(c) + "," + std::to_string(r); }

}  // namespace

bool draw(const stagemake::MapData& map, std::string_view scenery, Picture& out, std::string* error) {
  // The Painter indexes cells by row and width without checks, so the cell count must match the
  // size exactly.
  if (map.width <= 0 || map.height <= 0 || map.cellSize <= 0 ||
      map.cells.size() != static_cast<size_t>(map.width) * map.height)
    return fail(error, 0, "the stage has no cells");
  // Painted here and moved to out at the end, so a failure leaves the caller's picture as it was.
  Picture pic;
  Painter p(map, pic);

  std::vector<Statement> list;
  std::istringstream in{std::string(scenery)};
  std::string text;
  bool fence = false;
  // Blank and comment lines are counted too, so reported numbers match the file. A '\r' left by
  // getline is white space to >>, so CRLF files parse as well.
  for (int line = 1; std::getline(in, text); ++line) {
    if (const size_t semi = text.find(';'); semi != std::string::npos) text.erase(semi);
    std::istringstream words(text);
    Statement s;
    s.line = line;
    if (!(words >> s.word)) continue;
    std::string extra;
    if (s.word == "path" || s.word == "house" || s.word == "trees") {
      Rect& rc = s.rect;
      if (!(words >> rc.c >> rc.r >> rc.w >> rc.h) || (words >> extra))
        return fail(error, line, s.word + " takes a column, a row, a width and a height");
      // Later loops look up walls and covers for the whole rectangle unchecked, so it has to lie
      // on the grid.
      if (rc.w <= 0 || rc.h <= 0 || rc.c < 0 || rc.r < 0 || rc.c + rc.w > map.width || rc.r + rc.h > map.height)
        return fail(error, line, s.word + " lies outside the stage");
    } else if (s.word == "water" || s.word == "meadow") {
      if (!(words >> s.region) || (words >> extra)) return fail(error, line, s.word + " takes a region number");
    } else if (s.word == "exit") {
      std::string dir;
      if (!(words >> s.region >> dir) || (words >> extra))
        return fail(error, line, "exit takes a region number and a direction");
      const char* const dirs[] = {"north", "south", "west", "east"};
      // -1 marks a word that matched nothing. The index found is the direction number that the
      // switch below and gate() use.
      s.dir = -1;
      for (int d = 0; d < 4; ++d)
        if (dir == dirs[d]) s.dir = d;
      if (s.dir < 0) return fail(error, line, "no direction '" + dir + "' (north, south, west, east)");
    } else if (s.word == "fence") {
      if (words >> extra) return fail(error, line, "fence takes nothing more");
      fence = true;
      continue;
    } else {
      return fail(error, line, "no statement '" + s.word + "'");
    }
    list.push_back(s);
  }

  // Where each statement lies, checked against the grid's walls.
  auto mark = [&](const Statement& s, int c, int r, Cover what) {
    // Meadow may lie under anything, whichever statement comes first: path after meadow gives
    // Path, and meadow after path leaves Path. Two other covers on one cell are an error, even two
    // paths.
    Cover& here = p.cover(c, r);
    if (here != Cover::None && here != Cover::Meadow && what != Cover::Meadow)
      return fail(error, s.line, cell_name(c, r) + " is drawn twice");
    if (what != Cover::Meadow || here == Cover::None) here = what;
    return true;
  };
  for (Statement& s : list) {
    if (s.word == "path" || s.word == "house" || s.word == "trees") {
      const bool blocks = s.word != "path";
      const Cover what = s.word == "path" ? Cover::Path : s.word == "house" ? Cover::House : Cover::Trees;
      for (int r = s.rect.r; r < s.rect.r + s.rect.h; ++r)
        for (int c = s.rect.c; c < s.rect.c + s.rect.w; ++c) {
          // Paths need walkable cells, while houses and trees need walls, so the picture agrees
          // with where one can walk.
          if (p.wall(c, r) != blocks)
            return fail(error, s.line,
                        s.word + " covers " + cell_name(c, r) + (blocks ? ", where one can walk" : ", a wall"));
          if (!mark(s, c, r, what)) return false;
        }
      continue;
    }
    // Starts inside out, so the first matching cell sets all four bounds, and a last column still
    // at -1 means the region was not found.
    Rect box{map.width, map.height, -1, -1};  // the region's bounds, as columns and rows
    for (int r = 0; r < map.height; ++r)
      for (int c = 0; c < map.width; ++c) {
        if (p.cell(c, r).region != s.region) continue;
        box = {std::min(box.c, c), std::min(box.r, r), std::max(box.w, c), std::max(box.h, r)};
        if (s.word == "water" && !p.wall(c, r))
          return fail(error, s.line, "the pond's " + cell_name(c, r) + " is not a wall: one would walk on water");
        if (s.word == "exit" && p.wall(c, r))
          return fail(error, s.line, "the exit's " + cell_name(c, r) + " is a wall");
        const Cover what = s.word == "water" ? Cover::Water : s.word == "meadow" ? Cover::Meadow : Cover::Exit;
        if (!mark(s, c, r, what)) return false;
      }
    if (box.w < 0) return fail(error, s.line, "the stage has no region " + std::to_string(s.region));
    if (s.word != "exit") continue;
    // The path on from the region's bounds to the stage's edge.
    Rect run;
    // Covers the cells between the region and the edge. For columns 4-6 and rows 8-9, north gives
    // {4, 0, 3, 8}, which is rows 0 to 7.
    switch (s.dir) {
      case 0: run = {box.c, 0, box.w - box.c + 1, box.r}; break;
      case 1: run = {box.c, box.h + 1, box.w - box.c + 1, map.height - box.h - 1}; break;
      case 2: run = {0, box.r, box.c, box.h - box.r + 1}; break;
      default: run = {box.w + 1, box.r, map.width - box.w - 1, box.h - box.r + 1}; break;
    }
    // Kept for gate(), which looks along this run for the wall to put its posts at.
    s.rect = run;
    for (int r = run.r; r < run.r + run.h; ++r)
      for (int c = run.c; c < run.c + run.w; ++c) {
        // Lets the runs of two exits share cells. Walls are allowed here, since the run is the
        // opening through them.
        if (p.cover(c, r) == Cover::Exit) continue;
        if (!mark(s, c, r, Cover::Exit)) return false;
      }
  }
  for (int r = 0; r < map.height; ++r)
    for (int c = 0; c < map.width; ++c) {
      // Runs after all statements, so a fence takes only the walls that nothing else claimed,
      // wherever its line stands. Without one, the first such wall is an error.
      if (!p.wall(c, r) || p.cover(c, r) != Cover::None) continue;
      if (!fence) return fail(error, 0, "the wall at " + cell_name(c, r) + " is not drawn (add scenery or a fence)");
      p.cover(c, r) = Cover::Fence;
    }

  // Ground has to come first, and paths and water blend with what lies under them. Trees, houses
  // and gates follow, so that their shadows fall on finished ground.
  p.ground();
  p.terrace_edges();
  p.paths();
  p.water();
  p.fences();
  int wood = 0;
  for (const Statement& s : list)
    if (s.word == "trees") p.trees(s.rect, wood++);
  for (const Statement& s : list)
    if (s.word == "house") p.house(s.rect);
  for (const Statement& s : list)
    if (s.word == "exit") p.gate(s.rect, s.dir);
  out = std::move(pic);
  return true;
}

}  // namespace stagedraw
