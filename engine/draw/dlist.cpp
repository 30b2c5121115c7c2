#include "engine/draw/dlist.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "engine/draw/dlist_internal.h"
#include "engine/draw/special_blit.h"

DlistState g_dl;

namespace {

// The original budgeted 64 bytes per command and 8 per layer node; ours are
// larger (real pointers, 16-byte alignment), so the arena grows by the same
// ratio and holds as many commands.
constexpr size_t kAlign = 16;
constexpr size_t align_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
constexpr size_t kOriginalCommandCost = 64 + 8;
constexpr size_t kCommandCost = align_up(sizeof(DrawCommand)) + align_up(sizeof(LayerNode));

uint16_t to_format(uint16_t c) {
  if (g_dl.format == DL_FORMAT_555) return static_cast<uint16_t>(((c >> 6) << 5) | (c & 31));
  return c;
}

uint32_t shade_queue_colour(uint16_t c) { return shade_colour(to_format(c), g_dl.shadeLevel); }

DrawCommand* take(int32_t x, int32_t y, int32_t kind) {
  DrawCommand* c = dlist_new_command();
  if (!c) return nullptr;
  c->kind = kind;
  c->x = x;
  c->y = y;
  c->clipLeft = g_dl.clipLeft;
  c->clipTop = g_dl.clipTop;
  c->clipRight = g_dl.clipRight;
  c->clipBottom = g_dl.clipBottom;
  c->scaleX = 0x10000;
  c->scaleY = 0x10000;
  c->shadeLevel = -1;
  return c;
}

void stencil_words(DrawCommand* c) {
  c->stencilGroups = g_dl.groups;
  c->stencilMask = g_dl.mask;
}

void depth(DrawCommand* c, int mode, int32_t value) {
  c->depthMode = static_cast<uint16_t>(mode);
  c->depthValue = value;
}

// The common shape pattern: clip, scales, image, kind, level, stencil words.
DrawCommand* shape_cmd(int32_t x, int32_t y, ShapeArg s, int32_t kind, int32_t sx, int32_t sy, bool level) {
  if (!s) return nullptr;
  DrawCommand* c = take(x, y, kind);
  if (!c) return nullptr;
  c->scaleX = sx;
  c->scaleY = sy;
  c->image = s;
  if (level) c->shadeLevel = g_dl.shadeLevel;
  stencil_words(c);
  return c;
}

void queue_shape(int32_t x, int32_t y, ShapeArg s, int layer, int32_t kind, int32_t sx, int32_t sy, bool level,
                 uint32_t param, int mode = 0, int32_t dv = 0) {
  DrawCommand* c = shape_cmd(x, y, s, kind, sx, sy, level);
  if (!c) return;
  c->param = param;
  if (kind >= DK_COPY_DEPTH && kind <= DK_DISPLACE_SHIFTED_DEPTH_SCALED) depth(c, mode, dv);
  dlist_insert(c, layer);
}

uint32_t alpha_pair(uint8_t alphaArg) {
  // An alpha above the level count would index past the tables: clamp it.
  const int n = g_dl.levels;
  const int a = std::min<int>(alphaArg, n);
  int shaded = a;
  if (g_dl.shadeLevel >= 0 && g_dl.shadeLevel < n) shaded = (g_dl.shadeLevel * a + n / 2) / n;
  return (static_cast<uint32_t>(n - a) << 16) | static_cast<uint32_t>(shaded);
}

void queue_rect(int32_t x, int32_t y, int32_t w, int32_t h, int layer, int32_t kind, uint32_t param, int mode,
                int32_t dv) {
  DrawCommand* c = take(x, y, kind);
  if (!c) return;
  const int64_t x1 = static_cast<int64_t>(x) + w, y1 = static_cast<int64_t>(y) + h;
  c->clipLeft = std::max(x, g_dl.clipLeft);
  c->clipTop = std::max(y, g_dl.clipTop);
  c->clipRight = static_cast<int32_t>(std::min<int64_t>(x1, g_dl.clipRight));
  c->clipBottom = static_cast<int32_t>(std::min<int64_t>(y1, g_dl.clipBottom));
  c->param = param;
  stencil_words(c);
  if (kind >= DK_COPY_DEPTH) depth(c, mode, dv);
  dlist_insert(c, layer);
}

void queue_image(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* first, uint32_t pitchBytes, int layer,
                 int32_t kind, int mode, int32_t dv) {
  if (!first) return;
  DrawCommand* c = take(x, y, kind);
  if (!c) return;
  c->scaleX = w;
  c->scaleY = h;
  c->image = first;
  c->param = pitchBytes;
  c->shadeLevel = g_dl.shadeLevel;
  if (kind >= DK_COPY_DEPTH) depth(c, mode, dv);
  dlist_insert(c, layer);
}

void queue_block(int32_t x, int32_t y, int32_t w, int32_t h, int layer, const BlockPicture* pic, int32_t kind,
                 int mode, int32_t dv) {
  if (!pic) return;
  auto* copy = static_cast<BlockPicture*>(dlist_alloc(sizeof(BlockPicture)));
  if (!copy) {
    ++g_dl.dropped;
    return;
  }
  *copy = *pic;
  DrawCommand* c = take(x, y, kind);
  if (!c) return;
  const int64_t x1 = static_cast<int64_t>(x) + w, y1 = static_cast<int64_t>(y) + h;
  c->clipLeft = std::max(x, g_dl.clipLeft);
  c->clipTop = std::max(y, g_dl.clipTop);
  c->clipRight = static_cast<int32_t>(std::min<int64_t>(x1, g_dl.clipRight));
  c->clipBottom = static_cast<int32_t>(std::min<int64_t>(y1, g_dl.clipBottom));
  c->paramPtr = copy;
  c->shadeLevel = g_dl.shadeLevel;
  stencil_words(c);
  if (kind >= DK_COPY_DEPTH) depth(c, mode, dv);
  dlist_insert(c, layer);
}

// Displacement reads up to mask pixels to the right: keep that on screen.
void displace_clip(DrawCommand* c, uint32_t mask) {
  const int64_t limit = static_cast<int64_t>(DL_SCREEN_W) - static_cast<int64_t>(mask);
  c->clipRight = static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(c->clipRight, limit), INT32_MIN));
}

void queue_displace(int32_t x, int32_t y, ShapeArg s, int layer, int32_t kind, int32_t sx, int32_t sy,
                    uint32_t mask, uint32_t param, int mode = 0, int32_t dv = 0) {
  DrawCommand* c = shape_cmd(x, y, s, kind, sx, sy, true);
  if (!c) return;
  c->param = param;
  displace_clip(c, mask);
  if (kind >= DK_COPY_DEPTH) depth(c, mode, dv);
  dlist_insert(c, layer);
}

constexpr int32_t U = 0x10000;

}  // namespace

// ---------------------------------------------------------------- set-up

int dlist_init(int format, uint32_t arenaBytes) {
  dlist_shutdown();
  g_dl.format = format == DL_FORMAT_555 ? DL_FORMAT_555 : DL_FORMAT_565;
  const size_t size = static_cast<size_t>(arenaBytes) / kOriginalCommandCost * kCommandCost +
                      (static_cast<size_t>(arenaBytes) % kOriginalCommandCost) * 2;
  g_dl.arena = new (std::nothrow) uint8_t[std::max<size_t>(size, kAlign)];
  if (!g_dl.arena) return 0;
  g_dl.arenaSize = size;
  g_dl.arenaUsed = 0;
  g_dl.dropped = 0;
  // Every node takes its own room from the arena (a command may be queued on
  // two layers), so the arena's size over a node's bounds the list; pages of
  // it that a frame never fills are never touched.
  g_dl.order = new (std::nothrow) const DrawCommand*[size / align_up(sizeof(LayerNode)) + 1];
  if (!g_dl.order) {  // nothing may be queued that could not be drawn
    delete[] g_dl.arena;
    g_dl.arena = nullptr;
    return 0;
  }
  dlist_build_blend_masks(g_dl.format);
  // Installed here rather than by whichever object file happens to be linked:
  // a program with the list always has every kind.
  blit_install_special();
  if (!dlist_alloc_shades(32)) return 0;
  g_dl.stamp = new (std::nothrow) uint16_t[static_cast<size_t>(DL_SCREEN_W) * DL_SCREEN_H];
  if (!g_dl.stamp) return 0;
  std::memset(g_dl.stamp, 0, sizeof(uint16_t) * DL_SCREEN_W * DL_SCREEN_H);
  g_dl.stampValue = 0;
  for (int r = 0; r < DL_SCREEN_H; ++r) g_dl.stampRows[r] = g_dl.stamp + r * DL_SCREEN_W;
  dlist_reset();
  g_dl.blendMask = g_dl.format == DL_FORMAT_565 ? 0xF7DE : 0x7BDE;
  g_dl.blendMask32 = g_dl.format == DL_FORMAT_565 ? 0xF7DEF7DEu : 0x7BDE7BDEu;
  g_dl.clipLeft = 0;
  g_dl.clipTop = 0;
  g_dl.clipRight = DL_SCREEN_W;
  g_dl.clipBottom = DL_SCREEN_H;
  g_dl.groups = 0;
  g_dl.mask = 0;
  g_dl.ready = true;
  return 1;
}

void dlist_shutdown() {
  delete[] g_dl.arena;
  g_dl.arena = nullptr;
  delete[] g_dl.order;
  g_dl.order = nullptr;
  g_dl.arenaSize = 0;
  g_dl.arenaUsed = 0;
  shade_free_tables();
  g_dl.levels = 0;
  delete[] g_dl.stamp;
  g_dl.stamp = nullptr;
  for (auto& r : g_dl.stampRows) r = nullptr;
  dlist_clear_layers();
  g_dl.ready = false;
}

int dlist_pixel_format() { return g_dl.format; }

void dlist_set_target(void* pixels, int32_t pitchBytes) {
  g_dl.target = static_cast<uint8_t*>(pixels);
  g_dl.pitch = pitchBytes;
  if (pitchBytes != g_dl.rowPitch) {
    for (int r = 0; r < DL_SCREEN_H; ++r) g_dl.rowOffset[r] = static_cast<intptr_t>(r) * pitchBytes;
    g_dl.rowPitch = pitchBytes;
  }
}

void dl_forget_depth_tiles() {
  DlistState::DepthTiles& t = g_dl.depthTiles;
  std::memset(t.known, 0, sizeof t.known);
  t.checked = g_dl.renders;
  t.shiftX = t.shiftY = 0;
  t.scrolled = false;
  if (t.table) std::memcpy(t.rows, t.table, sizeof t.rows);
}

void dlist_set_depth_rows(const uint16_t* const* rows) {
  g_dl.depthRows = rows;
  g_dl.depthTiles.table = rows;
  dl_forget_depth_tiles();
}
void dlist_depth_changed() { dl_forget_depth_tiles(); }
void dlist_depth_scrolled(int32_t dx, int32_t dy) {
  DlistState::DepthTiles& t = g_dl.depthTiles;
  if (!t.scrolled) t.scrollX = t.scrollY = 0;
  t.scrolled = true;
  // Far enough to keep nothing: held there, so that many scrolls between two
  // renders cannot overflow.
  t.scrollX = std::clamp(t.scrollX + std::clamp(dx, -DL_SCREEN_W, DL_SCREEN_W), -DL_SCREEN_W, DL_SCREEN_W);
  t.scrollY = std::clamp(t.scrollY + std::clamp(dy, -DL_SCREEN_H, DL_SCREEN_H), -DL_SCREEN_H, DL_SCREEN_H);
}
int dlist_level_count() { return g_dl.levels; }
void dlist_set_shade_level(int level) { g_dl.shadeLevel = (level >= 0 && level < g_dl.levels) ? level : -1; }
int dlist_shade_level() { return g_dl.shadeLevel; }
void dlist_set_stencil_groups(uint16_t groups) { g_dl.groups = groups; }
void dlist_set_stencil_mask(uint16_t mask) { g_dl.mask = mask; }
void dlist_set_insert_order(int mode) { g_dl.insertOrder = mode; }

void dlist_set_clip(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  g_dl.clipLeft = 0;
  g_dl.clipTop = 0;
  g_dl.clipRight = DL_SCREEN_W;
  g_dl.clipBottom = DL_SCREEN_H;
  if (enable == 1) dlist_narrow_clip(x0, y0, x1, y1);
}

void dlist_narrow_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  g_dl.clipLeft = std::max(g_dl.clipLeft, x0);
  g_dl.clipTop = std::max(g_dl.clipTop, y0);
  g_dl.clipRight = std::min(g_dl.clipRight, x1);
  g_dl.clipBottom = std::min(g_dl.clipBottom, y1);
}

void dlist_get_clip(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  if (left) *left = g_dl.clipLeft;
  if (top) *top = g_dl.clipTop;
  if (right) *right = g_dl.clipRight;
  if (bottom) *bottom = g_dl.clipBottom;
}

void dlist_nop_area(int32_t, int32_t, int32_t, int32_t) {}
void dlist_nop_record(const void*) {}

// ---------------------------------------------------------------- queueing

void* dlist_alloc(uint32_t bytes) {
  const size_t size = align_up(bytes == 0 ? 1 : bytes);
  if (!g_dl.arena || g_dl.arenaUsed + size > g_dl.arenaSize) return nullptr;
  void* p = g_dl.arena + g_dl.arenaUsed;
  g_dl.arenaUsed += size;
  return p;
}

DrawCommand* dlist_new_command() {
  // A command and its layer node are taken together, so a command that is
  // queued always finds room for its node.
  if (!g_dl.arena || g_dl.arenaUsed + kCommandCost > g_dl.arenaSize) {
    ++g_dl.dropped;
    return nullptr;
  }
  auto* c = new (dlist_alloc(sizeof(DrawCommand))) DrawCommand{};
  c->shadeLevel = -1;
  return c;
}

void dlist_insert(DrawCommand* command, int layer) {
  if (!command || layer < 0 || layer >= DL_LAYERS) return;
  void* mem = dlist_alloc(sizeof(LayerNode));
  if (!mem) {
    ++g_dl.dropped;
    return;
  }
  auto* node = new (mem) LayerNode{command, nullptr};
  g_dl.usedLayers[layer / 64] |= uint64_t{1} << (layer % 64);
  if (g_dl.insertOrder == 1) {
    if (g_dl.tail[layer]) g_dl.tail[layer]->next = node;
    g_dl.tail[layer] = node;
    if (!g_dl.head[layer]) g_dl.head[layer] = node;
  } else {
    node->next = g_dl.head[layer];
    g_dl.head[layer] = node;
    if (!g_dl.tail[layer]) g_dl.tail[layer] = node;
  }
}

uint32_t dlist_dropped_commands() { return g_dl.dropped; }

const LayerNode* dlist_layer_first(int layer) {
  return (layer >= 0 && layer < DL_LAYERS) ? g_dl.head[layer] : nullptr;
}

// Shape families.
void dlist_shape(int32_t x, int32_t y, ShapeArg s, int layer) { queue_shape(x, y, s, layer, DK_COPY, U, U, true, 0); }
void dlist_shape_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy) {
  queue_shape(x, y, s, layer, DK_COPY_SCALED, sx, sy, true, 0);
}
void dlist_shape_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t d) {
  queue_shape(x, y, s, layer, DK_COPY_DEPTH, U, U, true, 0, mode, d);
}
void dlist_shape_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                              int32_t d) {
  queue_shape(x, y, s, layer, DK_COPY_DEPTH_SCALED, sx, sy, true, 0, mode, d);
}

void dlist_shape_fill(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_FILL, U, U, false, shade_queue_colour(colour));
}
void dlist_shape_fill_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_FILL_SCALED, sx, sy, false, shade_queue_colour(colour));
}
void dlist_shape_fill_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_FILL_DEPTH, U, U, false, shade_queue_colour(colour), mode, d);
}
void dlist_shape_fill_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                   uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_FILL_DEPTH_SCALED, sx, sy, false, shade_queue_colour(colour), mode, d);
}

void dlist_shape_add(int32_t x, int32_t y, ShapeArg s, int layer) { queue_shape(x, y, s, layer, DK_ADD, U, U, true, 0); }
void dlist_shape_add_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy) {
  queue_shape(x, y, s, layer, DK_ADD_SCALED, sx, sy, true, 0);
}
void dlist_shape_add_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t d) {
  queue_shape(x, y, s, layer, DK_ADD_DEPTH, U, U, true, 0, mode, d);
}
void dlist_shape_add_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                  int32_t d) {
  queue_shape(x, y, s, layer, DK_ADD_DEPTH_SCALED, sx, sy, true, 0, mode, d);
}
void dlist_shape_sub(int32_t x, int32_t y, ShapeArg s, int layer) { queue_shape(x, y, s, layer, DK_SUB, U, U, true, 0); }
void dlist_shape_sub_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy) {
  queue_shape(x, y, s, layer, DK_SUB_SCALED, sx, sy, true, 0);
}
void dlist_shape_sub_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t d) {
  queue_shape(x, y, s, layer, DK_SUB_DEPTH, U, U, true, 0, mode, d);
}
void dlist_shape_sub_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                  int32_t d) {
  queue_shape(x, y, s, layer, DK_SUB_DEPTH_SCALED, sx, sy, true, 0, mode, d);
}

void dlist_shape_alpha(int32_t x, int32_t y, ShapeArg s, int layer, uint8_t alpha) {
  if (s) queue_shape(x, y, s, layer, DK_ALPHA, U, U, false, alpha_pair(alpha));
}
void dlist_shape_alpha_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint8_t alpha) {
  if (s) queue_shape(x, y, s, layer, DK_ALPHA_SCALED, sx, sy, false, alpha_pair(alpha));
}
void dlist_shape_alpha_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint8_t alpha, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_ALPHA_DEPTH, U, U, false, alpha_pair(alpha), mode, d);
}
void dlist_shape_alpha_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                    uint8_t alpha, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_ALPHA_DEPTH_SCALED, sx, sy, false, alpha_pair(alpha), mode, d);
}

void dlist_shape_wash(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_WASH, U, U, false, shade_queue_colour(colour));
}
void dlist_shape_wash_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_WASH_SCALED, sx, sy, false, shade_queue_colour(colour));
}
void dlist_shape_wash_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_WASH_DEPTH, U, U, false, shade_queue_colour(colour), mode, d);
}
void dlist_shape_wash_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                   uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_WASH_DEPTH_SCALED, sx, sy, false, shade_queue_colour(colour), mode, d);
}

void dlist_shape_tinted(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_TINT, U, U, false, shade_queue_colour(colour));
}
void dlist_shape_tinted_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                               uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_TINT_SCALED, sx, sy, false, shade_queue_colour(colour));
}
void dlist_shape_tinted_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_TINT_DEPTH, U, U, false, shade_queue_colour(colour), mode, d);
}
void dlist_shape_tinted_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                     uint16_t colour, int mode, int32_t d) {
  if (s) queue_shape(x, y, s, layer, DK_TINT_DEPTH_SCALED, sx, sy, false, shade_queue_colour(colour), mode, d);
}

void dlist_shape_grey(int32_t x, int32_t y, ShapeArg s, int layer) { queue_shape(x, y, s, layer, DK_GREY, U, U, true, 0); }
void dlist_shape_grey_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy) {
  queue_shape(x, y, s, layer, DK_GREY_SCALED, sx, sy, true, 0);
}
void dlist_shape_grey_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t d) {
  queue_shape(x, y, s, layer, DK_GREY_DEPTH, U, U, true, 0, mode, d);
}
void dlist_shape_grey_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                   int32_t d) {
  queue_shape(x, y, s, layer, DK_GREY_DEPTH_SCALED, sx, sy, true, 0, mode, d);
}

void dlist_shape_alpha_map(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour) {
  queue_shape(x, y, s, layer, DK_ALPHA_MAP, U, U, true, to_format(colour));
}
void dlist_shape_alpha_map_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                  uint16_t colour) {
  queue_shape(x, y, s, layer, DK_ALPHA_MAP_SCALED, sx, sy, true, to_format(colour));
}

void dlist_shape_displace(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask) {
  queue_displace(x, y, s, layer, DK_DISPLACE, U, U, mask, mask);
}
void dlist_shape_displace_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                 uint32_t mask) {
  queue_displace(x, y, s, layer, DK_DISPLACE_SCALED, sx, sy, mask, mask);
}
void dlist_shape_displace_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask, int mode, int32_t d) {
  queue_displace(x, y, s, layer, DK_DISPLACE_DEPTH, U, U, mask, mask, mode, d);
}
void dlist_shape_displace_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                       uint32_t mask, int mode, int32_t d) {
  queue_displace(x, y, s, layer, DK_DISPLACE_DEPTH_SCALED, sx, sy, mask, mask, mode, d);
}
void dlist_shape_displace_shifted(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask, uint32_t shift) {
  queue_displace(x, y, s, layer, DK_DISPLACE_SHIFTED, U, U, mask & 0xFFFF, (shift << 16) | (mask & 0xFFFF));
}
void dlist_shape_displace_shifted_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                         uint32_t mask, uint32_t shift) {
  queue_displace(x, y, s, layer, DK_DISPLACE_SHIFTED_SCALED, sx, sy, mask & 0xFFFF,
                 (shift << 16) | (mask & 0xFFFF));
}
void dlist_shape_displace_shifted_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask,
                                        uint32_t shift, int mode, int32_t d) {
  queue_displace(x, y, s, layer, DK_DISPLACE_SHIFTED_DEPTH, U, U, mask & 0xFFFF, (shift << 16) | (mask & 0xFFFF),
                 mode, d);
}
void dlist_shape_displace_shifted_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx,
                                               int32_t sy, uint32_t mask, uint32_t shift, int mode, int32_t d) {
  queue_displace(x, y, s, layer, DK_DISPLACE_SHIFTED_DEPTH_SCALED, sx, sy, mask & 0xFFFF,
                 (shift << 16) | (mask & 0xFFFF), mode, d);
}

void dlist_shape_outline(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_OUTLINE, U, U, true, shade_queue_colour(colour));
}
void dlist_shape_outline_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                uint16_t colour) {
  if (s) queue_shape(x, y, s, layer, DK_OUTLINE_SCALED, sx, sy, true, shade_queue_colour(colour));
}

void dlist_shape_masked(int32_t x, int32_t y, ShapeArg s, int layer, ShapeArg maskShape) {
  DrawCommand* c = shape_cmd(x, y, s, DK_MASKED, U, U, true);
  if (!c) return;
  c->paramPtr = maskShape;
  dlist_insert(c, layer);
}

void dlist_shape_rotated(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t angle, int32_t sx, int32_t sy) {
  queue_shape(x, y, s, layer, DK_ROTATED, sx, sy, true, angle);
}

void dlist_glyph(int32_t x, int32_t y, const GlyphSet* glyphs, int layer, uint16_t glyphIndex, uint16_t colour) {
  if (!glyphs) return;
  DrawCommand* c = take(x, y, DK_GLYPH);
  if (!c) return;
  c->image = glyphs;
  c->param = shade_queue_colour(colour);
  c->glyphIndex = glyphIndex;
  c->shadeLevel = g_dl.shadeLevel;
  dlist_insert(c, layer);
}

void dlist_fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour) {
  queue_rect(x, y, w, h, layer, DK_RECT, shade_queue_colour(colour), 0, 0);
}
void dlist_fill_rect_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour, int mode,
                           int32_t d) {
  queue_rect(x, y, w, h, layer, DK_RECT_DEPTH, shade_queue_colour(colour), mode, d);
}
void dlist_blend_rect(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour) {
  queue_rect(x, y, w, h, layer, DK_RECT_HALF, shade_queue_colour(colour), 0, 0);
}
void dlist_blend_rect_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour, int mode,
                            int32_t d) {
  queue_rect(x, y, w, h, layer, DK_RECT_HALF_DEPTH, shade_queue_colour(colour), mode, d);
}

void dlist_image(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int layer) {
  queue_image(x, y, w, h, pixels, 2u * static_cast<uint32_t>(w), layer, DK_IMAGE, 0, 0);
}
void dlist_image_depth(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int layer, int mode,
                       int32_t d) {
  queue_image(x, y, w, h, pixels, 2u * static_cast<uint32_t>(w), layer, DK_IMAGE_DEPTH, mode, d);
}
void dlist_image_part(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX, int32_t sourceY,
                      int32_t rowLength, const uint16_t* pixels, int layer) {
  if (!pixels) return;
  const uint16_t* first = pixels + (static_cast<ptrdiff_t>(sourceY) * rowLength + sourceX);
  queue_image(x, y, w, h, first, 2u * static_cast<uint32_t>(rowLength), layer, DK_IMAGE, 0, 0);
}
void dlist_image_part_depth(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX, int32_t sourceY,
                            int32_t rowLength, const uint16_t* pixels, int layer, int mode, int32_t d) {
  if (!pixels) return;
  const uint16_t* first = pixels + (static_cast<ptrdiff_t>(sourceY) * rowLength + sourceX);
  queue_image(x, y, w, h, first, 2u * static_cast<uint32_t>(rowLength), layer, DK_IMAGE_DEPTH, mode, d);
}

void dlist_block(int32_t x, int32_t y, int32_t w, int32_t h, int layer, const BlockPicture* picture) {
  queue_block(x, y, w, h, layer, picture, DK_BLOCK, 0, 0);
}
void dlist_block_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, const BlockPicture* picture,
                       int mode, int32_t d) {
  queue_block(x, y, w, h, layer, picture, DK_BLOCK_DEPTH, mode, d);
}

void dlist_plane(int32_t clipX, int32_t clipY, int32_t clipW, int32_t clipH, int32_t baseU, int32_t baseV,
                 const uint16_t* texturePixels, int layer, int32_t heightH, int32_t stepK, int32_t horizonX,
                 int32_t horizonY, int32_t textureRowLength, int32_t extra, uint32_t columnMask, uint32_t rowMask) {
  if (!texturePixels) return;
  auto* tex = static_cast<PlaneTexture*>(dlist_alloc(sizeof(PlaneTexture)));
  auto* prm = tex ? static_cast<PlaneParams*>(dlist_alloc(sizeof(PlaneParams))) : nullptr;
  if (!prm) {
    ++g_dl.dropped;
    return;
  }
  *tex = PlaneTexture{texturePixels, textureRowLength, extra};
  *prm = PlaneParams{columnMask, rowMask, baseU, baseV, stepK, heightH};
  DrawCommand* c = take(horizonX, horizonY, DK_PLANE);
  if (!c) return;
  const int64_t x1 = static_cast<int64_t>(clipX) + clipW, y1 = static_cast<int64_t>(clipY) + clipH;
  c->clipLeft = std::max(clipX, g_dl.clipLeft);
  c->clipTop = std::max(clipY, g_dl.clipTop);
  c->clipRight = static_cast<int32_t>(std::min<int64_t>(x1, g_dl.clipRight));
  c->clipBottom = static_cast<int32_t>(std::min<int64_t>(y1, g_dl.clipBottom));
  c->image = tex;
  c->paramPtr = prm;
  c->shadeLevel = g_dl.shadeLevel;
  dlist_insert(c, layer);
}

// ---------------------------------------------------------------- render

namespace {
// Calls fn(layer) for every layer holding commands, lowest first. fn may add
// commands to layers (its own included) but must not clear them.
template <class Fn>
void for_used_layers(Fn&& fn) {
  for (int w = 0; w < DL_LAYERS / 64; ++w)
    for (int b = 0; b < 64; ++b) {
      // Re-read per bit: a layer fn fills later in this word is still seen.
      const uint64_t bits = g_dl.usedLayers[w] >> b;
      if (bits == 0) break;
      b += __builtin_ctzll(bits);
      fn(w * 64 + b);
    }
}
}  // namespace

void dlist_clear_layers() {
  for_used_layers([](int layer) {
    g_dl.head[layer] = nullptr;
    g_dl.tail[layer] = nullptr;
  });
  std::fill(std::begin(g_dl.usedLayers), std::end(g_dl.usedLayers), uint64_t{0});
}

void dlist_reset() {
  g_dl.arenaUsed = 0;
  dlist_clear_layers();
}

int blit_clip_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  BlitWindow& w = g_dl.win;
  const int32_t lx = std::min(x0, x1), hx = std::max(x0, x1);
  const int32_t ly = std::min(y0, y1), hy = std::max(y0, y1);
  const int32_t left = std::max(w.left, lx), right = std::min(w.right, hx);
  if (right <= left) return 0;
  w.left = left;
  w.right = right;
  const int32_t top = std::max(w.top, ly), bottom = std::min(w.bottom, hy);
  if (bottom <= top) return 0;
  w.top = top;
  w.bottom = bottom;
  w.width = right - left;
  w.height = bottom - top;
  w.skipLeft = left - x0;
  w.rightLocal = right - x0;
  w.topLocal = top - y0;
  w.bottomLocal = bottom - y0;
  return 1;
}

namespace {
void set_window_from_clip(const DrawCommand& c) {
  // Clips come from the queue clip and never leave the screen; clamping here
  // keeps a hand-made command from writing outside the target all the same.
  BlitWindow& w = g_dl.win;
  w.left = std::max(c.clipLeft, 0);
  w.top = std::max(c.clipTop, 0);
  w.right = std::min(c.clipRight, DL_SCREEN_W);
  w.bottom = std::min(c.clipBottom, DL_SCREEN_H);
}
}  // namespace

void blit_dispatch(const DrawCommand& command) {
  if (command.kind < 0 || command.kind >= DL_KINDS || !g_dl.target) return;
  set_window_from_clip(command);
  if (g_dl.win.right <= g_dl.win.left || g_dl.win.bottom <= g_dl.win.top) return;
  blit_kind(command.kind)(command);
}

namespace {
bool is_rect_kind(int kind) {
  const int base = kind >= DK_COPY_DEPTH && kind < DK_MASKED ? kind - 30 : kind;
  return base == DK_RECT || base == DK_RECT_HALF || base == DK_BLOCK;
}
}  // namespace

void dlist_stamp_groups(const DrawCommand& command, uint16_t mask) {
  if (!g_dl.stamp) return;
  g_dl.stampValue = static_cast<uint16_t>(g_dl.stampValue + 1);
  if (g_dl.stampValue > 32760) {
    std::memset(g_dl.stamp, 0, sizeof(uint16_t) * DL_SCREEN_W * DL_SCREEN_H);
    g_dl.stampValue = 0;
  }
  const uint16_t s = static_cast<uint16_t>(g_dl.stampValue + 1);

  uint8_t* savedTarget = g_dl.target;
  const int32_t savedPitch = g_dl.pitch;
  dlist_set_target(g_dl.stamp, DL_SCREEN_W * 2);

  // The window of the masked command: its clip narrowed to its own box.
  set_window_from_clip(command);
  bool any = g_dl.win.right > g_dl.win.left && g_dl.win.bottom > g_dl.win.top;
  if (any && !is_rect_kind(command.kind)) {
    int32_t x0, y0, x1, y1;
    any = blit_command_box(command, blit_kind_scaled(command.kind), &x0, &y0, &x1, &y1) &&
          blit_clip_box(x0, y0, x1, y1);
  }
  if (any) {
    const BlitWindow masked = g_dl.win;
    for_used_layers([&](int layer) {
      for (const LayerNode* n = g_dl.head[layer]; n; n = n->next) {
        const DrawCommand& m = *n->command;
        if ((m.stencilGroups & mask) == 0) continue;
        // Each member starts again from the masked command's window.
        g_dl.win = masked;
        BlitWindow& w = g_dl.win;
        w.left = std::max(w.left, m.clipLeft);
        w.top = std::max(w.top, m.clipTop);
        w.right = std::min(w.right, m.clipRight);
        w.bottom = std::min(w.bottom, m.clipBottom);
        if (w.right <= w.left || w.bottom <= w.top) continue;
        blit_stamp_member(m, s);
      }
    });
  }
  dlist_set_target(savedTarget, savedPitch);
}

void dlist_draw_stencilled(const DrawCommand& command) {
  // Drawn from a copy, so a command that is also a group member keeps its
  // own kind and depth for later stamp passes.
  DrawCommand c = command;
  c.depthValue = static_cast<int16_t>(g_dl.stampValue);
  if (c.kind < DK_COPY_DEPTH) c.kind += 30;
  c.depthMode = 2;
  const uint16_t* const* savedRows = g_dl.depthRows;
  g_dl.depthRows = g_dl.stampRows;
  blit_dispatch(c);
  g_dl.depthRows = savedRows;
}

namespace {
// After dlist_depth_scrolled: what the screen showed at (x + dx, y + dy) it
// now shows at (x, y). True, with the tiles moved, when every row pointer
// that stays on the screen agrees (the new row k is the old row k + dy
// moved by dx entries). A tile is kept when it was read and none of the
// entries the scroll brings in lies in it: the entries of it on the screen
// now were then too, unchanged, and what it holds covers them. One the edge
// cuts may also hold entries that have left the screen (which the caller may
// rewrite); its least and greatest then bound more than they must, which
// costs only a band tested where it need not be. So a scroll reads again only
// the tiles its strips come into, and the trailing edges' none.
bool shift_depth_tiles(DlistState::DepthTiles& t) {
  using Tiles = DlistState::DepthTiles;
  constexpr int32_t W = DL_SCREEN_W, H = DL_SCREEN_H, S = Tiles::kSide;
  const int32_t dx = t.scrollX, dy = t.scrollY;
  t.scrolled = false;
  if (!t.table || dx <= -W || dx >= W || dy <= -H || dy >= H) return false;
  // As numbers: the old row moved may point outside its map. Every row is
  // compared, without a branch, which lets the compiler take several at once.
  uintptr_t differ = 0;
  for (int32_t k = std::max(0, -dy); k < std::min(H, H - dy); ++k) {
    const uintptr_t moved = reinterpret_cast<uintptr_t>(t.rows[k + dy]) + static_cast<uintptr_t>(intptr_t{2} * dx);
    differ |= reinterpret_cast<uintptr_t>(t.table[k]) ^ moved;
  }
  if (differ != 0) return false;
  const int32_t x = t.shiftX + dx, y = t.shiftY + dy;
  const int32_t nx = x & (S - 1), ny = y & (S - 1), sc = x >> 4, sr = y >> 4;
  // The tiles of one axis that the strip coming in leaves alone, at the new
  // shift, among those on the screen (tile i holds screen columns or rows
  // 16 i - shift .. 16 i - shift + 15; a scroll by d > 0 brings in size - d
  // .. size - 1, by d < 0 0 .. -d - 1); then those whose old index was a tile.
  auto kept = [](int32_t d, int32_t shift, int32_t size, int32_t moved, int32_t tiles, int32_t& from, int32_t& to) {
    from = d < 0 ? (shift - d + S - 1) / S : 0;
    to = d > 0 ? (size - d + shift) / S - 1 : (size - 1 + shift) / S;
    from = std::max(from, -moved);
    to = std::min({to, tiles - 1 - moved, tiles - 1});
  };
  int32_t b0, b1, j0, j1;
  kept(dy, ny, H, sr, Tiles::kRows, b0, b1);
  kept(dx, nx, W, sc, Tiles::kColumns, j0, j1);
  // Tile (b, j) takes what tile (b + sr, j + sc) held: every entry moves by
  // one distance through the arrays, the kept ones staying inside them, and
  // the others are no longer known.
  const ptrdiff_t by = ptrdiff_t{sr} * Tiles::kStride + sc;
  constexpr ptrdiff_t kAll = ptrdiff_t{Tiles::kRows} * Tiles::kStride;
  for (int16_t* a : {&t.least[0][0], &t.greatest[0][0]}) {
    if (by >= 0) std::memmove(a, a + by, static_cast<size_t>(kAll - by) * sizeof *a);
    else std::memmove(a - by, a, static_cast<size_t>(kAll + by) * sizeof *a);
  }
  const uint64_t columns = j0 <= j1 ? (~uint64_t{0} >> (63 - (j1 - j0))) << j0 : 0;
  uint64_t known[Tiles::kRows];
  std::memcpy(known, t.known, sizeof known);
  for (int32_t b = 0; b < Tiles::kRows; ++b) {
    const uint64_t was = b >= b0 && b <= b1 ? known[b + sr] : 0;
    t.known[b] = (sc >= 0 ? was >> sc : was << -sc) & columns;
  }
  t.shiftX = nx;
  t.shiftY = ny;
  std::memcpy(t.rows, t.table, sizeof t.rows);
  return true;
}
}  // namespace

void dl_check_depth_tiles() {
  DlistState::DepthTiles& t = g_dl.depthTiles;
  t.checked = g_dl.renders;
  if (t.scrolled) {
    if (!shift_depth_tiles(t)) dl_forget_depth_tiles();
  } else if (std::memcmp(t.rows, t.table, sizeof t.rows) != 0) {
    dl_forget_depth_tiles();
  }
}

namespace {
void draw_one(const DrawCommand& c) {
  if (c.stencilMask == 0) {
    blit_dispatch(c);
  } else {
    dlist_stamp_groups(c, c.stencilMask);
    dlist_draw_stencilled(c);
  }
}
}  // namespace

// The commands in drawing order, listed before any is drawn: the nodes and
// commands lie in the arena in queuing order, which the layers' order
// scatters, and once the pictures drawn have pushed them out of the caches
// a walk of the nodes waited on each command in turn. From the list the
// commands a few draws on are fetched while this one draws, and the next
// one's picture header (seldom in cache: a frame's sprites are different
// pictures) with them.
void dlist_render() {
  ++g_dl.renders;
  const DrawCommand** const order = g_dl.order;
  size_t count = 0;
  for_used_layers([&](int layer) {
    for (const LayerNode* n = g_dl.head[layer]; n; n = n->next) order[count++] = n->command;
  });
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const char* const c = reinterpret_cast<const char*>(order[i + kAhead]);
      __builtin_prefetch(c);
      __builtin_prefetch(c + sizeof(DrawCommand) - 1);
    }
    if (i + 1 < count) {
      // As numbers: a rectangle has no picture (a null one).
      const uintptr_t image = reinterpret_cast<uintptr_t>(order[i + 1]->image);
      __builtin_prefetch(reinterpret_cast<const void*>(image));
      __builtin_prefetch(reinterpret_cast<const void*>(image + 64));
    }
    draw_one(*order[i]);
  }
}

void dlist_set_stamp_value(uint16_t value) { g_dl.stampValue = value; }
uint16_t dlist_stamp_value() { return g_dl.stampValue; }
const uint16_t* dlist_stamp_buffer() { return g_dl.stamp; }
