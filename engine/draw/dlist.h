// The display list: every 2D drawing request becomes a DrawCommand in one of
// 4096 layers; dlist_render draws layers 0..4095 in order into the target
// (pixel pointer + pitch), dlist_reset empties the list. Main thread only: the
// list, its blitters and their tables keep their state in module globals.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw/glyph_set.h"
#include "engine/draw/shape_image.h"

constexpr int DL_SCREEN_W = 640;
constexpr int DL_SCREEN_H = 480;
constexpr int DL_LAYERS = 4096;
constexpr int DL_KINDS = 62;

enum : int {
  DL_FORMAT_565 = 0,
  DL_FORMAT_555 = 1,
};

enum DrawKind : int32_t {
  DK_COPY = 0,
  DK_COPY_SCALED = 1,
  DK_FILL = 2,
  DK_FILL_SCALED = 3,
  DK_ADD = 4,
  DK_ADD_SCALED = 5,
  DK_SUB = 6,
  DK_SUB_SCALED = 7,
  DK_ALPHA = 8,
  DK_ALPHA_SCALED = 9,
  DK_WASH = 10,
  DK_WASH_SCALED = 11,
  DK_TINT = 12,
  DK_TINT_SCALED = 13,
  DK_GLYPH = 14,
  DK_RECT = 15,
  DK_RECT_HALF = 16,
  DK_BLOCK = 17,
  DK_PLANE = 18,
  DK_IMAGE = 19,
  DK_DISPLACE = 20,
  DK_DISPLACE_SCALED = 21,
  DK_OUTLINE = 22,
  DK_OUTLINE_SCALED = 23,
  DK_GREY = 24,
  DK_GREY_SCALED = 25,
  DK_ALPHA_MAP = 26,
  DK_ALPHA_MAP_SCALED = 27,
  DK_DISPLACE_SHIFTED = 28,
  DK_DISPLACE_SHIFTED_SCALED = 29,
  DK_COPY_DEPTH = 30,
  DK_COPY_DEPTH_SCALED = 31,
  DK_FILL_DEPTH = 32,
  DK_FILL_DEPTH_SCALED = 33,
  DK_ADD_DEPTH = 34,
  DK_ADD_DEPTH_SCALED = 35,
  DK_SUB_DEPTH = 36,
  DK_SUB_DEPTH_SCALED = 37,
  DK_ALPHA_DEPTH = 38,
  DK_ALPHA_DEPTH_SCALED = 39,
  DK_WASH_DEPTH = 40,
  DK_WASH_DEPTH_SCALED = 41,
  DK_TINT_DEPTH = 42,
  DK_TINT_DEPTH_SCALED = 43,
  DK_GLYPH_DEPTH = 44,
  DK_RECT_DEPTH = 45,
  DK_RECT_HALF_DEPTH = 46,
  DK_BLOCK_DEPTH = 47,
  DK_PLANE_DEPTH = 48,
  DK_IMAGE_DEPTH = 49,
  DK_DISPLACE_DEPTH = 50,
  DK_DISPLACE_DEPTH_SCALED = 51,
  DK_OUTLINE_DEPTH = 52,
  DK_OUTLINE_DEPTH_SCALED = 53,
  DK_GREY_DEPTH = 54,
  DK_GREY_DEPTH_SCALED = 55,
  DK_ALPHA_MAP_DEPTH = 56,
  DK_ALPHA_MAP_DEPTH_SCALED = 57,
  DK_DISPLACE_SHIFTED_DEPTH = 58,
  DK_DISPLACE_SHIFTED_DEPTH_SCALED = 59,
  DK_MASKED = 60,
  DK_ROTATED = 61,
};

// One queued request. Pointers are real pointers; values that the 32-bit
// original kept in the param word as addresses (block and plane records, the
// mask shape) live in paramPtr instead.
struct DrawCommand {
  int32_t kind;
  int32_t x;  // origin; for shapes the hot spot (the blitter adds the box offset)
  int32_t y;
  int32_t layer;  // filled by nobody; the layer is given to dlist_insert
  int32_t clipLeft;  // clip copied at queue time, right and bottom exclusive
  int32_t clipTop;
  int32_t clipRight;
  int32_t clipBottom;
  int32_t scaleX;  // 16.16, negative mirrors; DK_IMAGE: width in pixels
  int32_t scaleY;  // 16.16; DK_IMAGE: height in pixels
  uint16_t glyphIndex;
  uint16_t depthMode;  // 1 checkerboard on hidden pixels, 2 hidden skipped
  const void* image;  // ShapeImage, GlyphSet, first source pixel, texture record
  uint32_t param;  // colour, alpha pair, mask, source pitch, angle
  int32_t depthValue;  // compared as a signed 16-bit value
  int32_t shadeLevel;  // -1 = none
  uint16_t stencilGroups;
  uint16_t stencilMask;
  const void* paramPtr;  // block record, plane record or mask shape
};

struct LayerNode {
  DrawCommand* command;
  LayerNode* next;
};

// The picture a DK_BLOCK command shows a window of: target pixel (X, Y) takes
// picture pixel (X + sourceX, Y + sourceY). width and height bound the
// picture; target pixels whose picture pixel lies outside it are left alone.
struct BlockPicture {
  const uint16_t* pixels;
  int32_t sourceX;
  int32_t sourceY;
  int32_t rowLength;  // pixels per picture row
  int32_t width;
  int32_t height;
};

// The two records of a DK_PLANE command.
struct PlaneTexture {
  const uint16_t* pixels;
  int32_t rowLength;
  int32_t extra;
};
struct PlaneParams {
  uint32_t columnMask;
  uint32_t rowMask;
  int32_t baseU;
  int32_t baseV;
  int32_t stepK;
  int32_t heightH;
};

// A blitter draws one command into the current target within the blit window.
using BlitFn = void (*)(const DrawCommand& command);

// ---- set-up and state
int dlist_init(int format, uint32_t arenaBytes);
void dlist_shutdown();
int dlist_pixel_format();
void dlist_set_target(void* pixels, int32_t pitchBytes);
// rows: one pointer per target row 0..479 to that row's 640 depth values.
// The list keeps what it has read of the entries from one render to the
// next while the row pointers stay the same: a caller that writes entries
// in place, under pointers it keeps, calls dlist_depth_changed before the
// next render.
void dlist_set_depth_rows(const uint16_t* const* rows);
void dlist_depth_changed();
// The rows moved with a scroll of the view: what the screen showed at
// (x + dx, y + dy) it now shows at (x, y), the same entry with the same
// value, wherever both places lie on the screen; what it shows elsewhere is
// new. The list then keeps what it read of those, once the row pointers bear
// the scroll out (else it reads the map again).
void dlist_depth_scrolled(int32_t dx, int32_t dy);
int dlist_level_count();
void dlist_set_shade_level(int level);
int dlist_shade_level();
void dlist_set_stencil_groups(uint16_t groups);
void dlist_set_stencil_mask(uint16_t mask);
void dlist_set_insert_order(int mode);
void dlist_set_clip(int enable, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void dlist_narrow_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void dlist_get_clip(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void dlist_nop_area(int32_t x, int32_t y, int32_t w, int32_t h);
void dlist_nop_record(const void* record);

// ---- queueing
void* dlist_alloc(uint32_t bytes);
DrawCommand* dlist_new_command();
void dlist_insert(DrawCommand* command, int layer);
// Commands that did not fit into the arena since dlist_init (dropped, never
// drawn).
uint32_t dlist_dropped_commands();
// The queued commands, for tests and debug views: the first node of a layer.
const LayerNode* dlist_layer_first(int layer);

using ShapeArg = const ShapeImage*;
void dlist_shape(int32_t x, int32_t y, ShapeArg s, int layer);
void dlist_shape_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy);
void dlist_shape_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t depth);
void dlist_shape_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                              int32_t depth);
void dlist_shape_fill(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour);
void dlist_shape_fill_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint16_t colour);
void dlist_shape_fill_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode, int32_t depth);
void dlist_shape_fill_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                   uint16_t colour, int mode, int32_t depth);
void dlist_shape_add(int32_t x, int32_t y, ShapeArg s, int layer);
void dlist_shape_add_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy);
void dlist_shape_add_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t depth);
void dlist_shape_add_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                  int32_t depth);
void dlist_shape_sub(int32_t x, int32_t y, ShapeArg s, int layer);
void dlist_shape_sub_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy);
void dlist_shape_sub_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t depth);
void dlist_shape_sub_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                  int32_t depth);
void dlist_shape_alpha(int32_t x, int32_t y, ShapeArg s, int layer, uint8_t alpha);
void dlist_shape_alpha_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint8_t alpha);
void dlist_shape_alpha_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint8_t alpha, int mode, int32_t depth);
void dlist_shape_alpha_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                    uint8_t alpha, int mode, int32_t depth);
void dlist_shape_wash(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour);
void dlist_shape_wash_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, uint16_t colour);
void dlist_shape_wash_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode, int32_t depth);
void dlist_shape_wash_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                   uint16_t colour, int mode, int32_t depth);
void dlist_shape_tinted(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour);
void dlist_shape_tinted_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                               uint16_t colour);
void dlist_shape_tinted_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour, int mode,
                              int32_t depth);
void dlist_shape_tinted_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                     uint16_t colour, int mode, int32_t depth);
void dlist_shape_grey(int32_t x, int32_t y, ShapeArg s, int layer);
void dlist_shape_grey_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy);
void dlist_shape_grey_depth(int32_t x, int32_t y, ShapeArg s, int layer, int mode, int32_t depth);
void dlist_shape_grey_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy, int mode,
                                   int32_t depth);
void dlist_shape_alpha_map(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour);
void dlist_shape_alpha_map_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                  uint16_t colour);
void dlist_shape_displace(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask);
void dlist_shape_displace_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                 uint32_t mask);
void dlist_shape_displace_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask, int mode,
                                int32_t depth);
void dlist_shape_displace_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                       uint32_t mask, int mode, int32_t depth);
void dlist_shape_displace_shifted(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask, uint32_t shift);
void dlist_shape_displace_shifted_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                         uint32_t mask, uint32_t shift);
void dlist_shape_displace_shifted_depth(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t mask,
                                        uint32_t shift, int mode, int32_t depth);
void dlist_shape_displace_shifted_depth_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx,
                                               int32_t sy, uint32_t mask, uint32_t shift, int mode,
                                               int32_t depth);
void dlist_shape_outline(int32_t x, int32_t y, ShapeArg s, int layer, uint16_t colour);
void dlist_shape_outline_scaled(int32_t x, int32_t y, ShapeArg s, int layer, int32_t sx, int32_t sy,
                                uint16_t colour);
void dlist_shape_masked(int32_t x, int32_t y, ShapeArg s, int layer, ShapeArg maskShape);
void dlist_shape_rotated(int32_t x, int32_t y, ShapeArg s, int layer, uint32_t angle, int32_t sx, int32_t sy);

void dlist_glyph(int32_t x, int32_t y, const GlyphSet* glyphs, int layer, uint16_t glyphIndex, uint16_t colour);
void dlist_fill_rect(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour);
void dlist_fill_rect_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour, int mode,
                           int32_t depth);
void dlist_blend_rect(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour);
void dlist_blend_rect_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, uint16_t colour, int mode,
                            int32_t depth);
void dlist_image(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int layer);
void dlist_image_depth(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int layer, int mode,
                       int32_t depth);
void dlist_image_part(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX, int32_t sourceY,
                      int32_t rowLength, const uint16_t* pixels, int layer);
void dlist_image_part_depth(int32_t x, int32_t y, int32_t w, int32_t h, int32_t sourceX, int32_t sourceY,
                            int32_t rowLength, const uint16_t* pixels, int layer, int mode, int32_t depth);
void dlist_block(int32_t x, int32_t y, int32_t w, int32_t h, int layer, const BlockPicture* picture);
void dlist_block_depth(int32_t x, int32_t y, int32_t w, int32_t h, int layer, const BlockPicture* picture,
                       int mode, int32_t depth);
void dlist_plane(int32_t clipX, int32_t clipY, int32_t clipW, int32_t clipH, int32_t baseU, int32_t baseV,
                 const uint16_t* texturePixels, int layer, int32_t heightH, int32_t stepK, int32_t horizonX,
                 int32_t horizonY, int32_t textureRowLength, int32_t extra, uint32_t columnMask, uint32_t rowMask);

// ---- rendering
void dlist_render();
void dlist_reset();
void dlist_clear_layers();
void blit_dispatch(const DrawCommand& command);
// Stencil passes, as dlist_render runs them for a command with a mask.
void dlist_stamp_groups(const DrawCommand& command, uint16_t mask);
void dlist_draw_stencilled(const DrawCommand& command);

// ---- the blitter table
// Installs the blitter of a kind (null puts back "not built"); dlist_init
// installs the special blitters.
void blit_set_kind(int kind, BlitFn fn);
BlitFn blit_kind(int kind);
// True when the kind has a blitter (kinds still waiting draw nothing).
bool blit_kind_built(int kind);

// For tests of the stamp counter's wrap: sets the 16-bit counter.
void dlist_set_stamp_value(uint16_t value);
uint16_t dlist_stamp_value();
const uint16_t* dlist_stamp_buffer();
