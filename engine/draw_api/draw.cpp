/*
 * Queues 2D pictures, rectangles and depth or stencil settings by handing each call to its
 * counterpart in the display list. Shape calls first turn the ShapeRecord into a ShapeImage:
 * SHAPE_OR_RETURN runs picture(), which asks for the load, and leaves the function when no picture
 * comes back. The masked call does the same by hand because it needs two pictures at once. Image,
 * rectangle, depth and stencil calls go straight through with no check here, and no state is kept
 * on this side.
 */
#include "engine/draw_api/draw.h"

#include <algorithm>

#include "engine/draw/dlist.h"
#include "engine/shape/shape.h"

namespace {

// The picture to queue, read first when it is not loaded; null queues nothing.
const ShapeImage* picture(ShapeRecord* shape) {
  // Tested before the record is dereferenced below. A null record and a load that leaves no
  // picture thus end the same way for the caller, as a null result.
  if (!shape) return nullptr;
  // Must come before the image field is read, since the load is what fills it. It runs on every
  // call, and its outcome is judged only by whether image is null afterwards.
  shape_make_resident(shape);
  return shape->image;
}

// Alpha levels above a byte would wrap: the list clamps anything above its
// level count, so saturate into its argument.
uint8_t alpha_arg(int32_t alpha) { return static_cast<uint8_t>(std::clamp<int32_t>(alpha, 0, 255)); }

}  // namespace

// A macro because it has to declare img in the calling function and return from it, which a helper
// function cannot do. It therefore fits only void functions, once per scope, and not as the body
// of an if without braces. The semicolon at the place of use completes the return.
#define SHAPE_OR_RETURN(s)          \
  const ShapeImage* img = picture(s); \
  if (!img) return

void draw_shape(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer) {
  SHAPE_OR_RETURN(shape);
  dlist_shape(x, y, img, layer);
}
// In 16.16 a scale of 0x10000 is full size, 0x8000 half and 0x18000 one and a half. Zero and
// negative scales are not filtered here.
void draw_shape_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_scaled(x, y, img, layer, sx, sy);
}
// The mode and depth pair is neither checked nor interpreted on this side; the display list alone
// gives it meaning.
void draw_shape_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_depth(x, y, img, layer, mode, depth);
}
void draw_shape_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                             int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_depth_scaled(x, y, img, layer, sx, sy, mode, depth);
}
void draw_shape_fill_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                            uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_fill_scaled(x, y, img, layer, sx, sy, colour);
}
// The colour stands between the scales and the depth pair. These integer types convert to one
// another implicitly, so swapped arguments still compile.
void draw_shape_fill_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                  uint16_t colour, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_fill_depth_scaled(x, y, img, layer, sx, sy, colour, mode, depth);
}
void draw_shape_alpha(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t alpha) {
  SHAPE_OR_RETURN(shape);
  // The clamp comes before the narrowing to a byte: 300 becomes 255, where a plain cast would give
  // 44, and -5 becomes 0.
  dlist_shape_alpha(x, y, img, layer, alpha_arg(alpha));
}
void draw_shape_alpha_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                             int32_t alpha) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_alpha_scaled(x, y, img, layer, sx, sy, alpha_arg(alpha));
}
void draw_shape_alpha_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t alpha, int32_t mode,
                            int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_alpha_depth(x, y, img, layer, alpha_arg(alpha), mode, depth);
}
// Argument order is scales, alpha, then the depth pair; keep it in step with the display list
// call, as all five are plain int32_t.
void draw_shape_alpha_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx,
                                   int32_t sy, int32_t alpha, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_alpha_depth_scaled(x, y, img, layer, sx, sy, alpha_arg(alpha), mode, depth);
}
// The add and sub calls carry no alpha, so nothing is clamped and their arguments pass unchanged.
void draw_shape_add(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_add(x, y, img, layer);
}
void draw_shape_add_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_add_scaled(x, y, img, layer, sx, sy);
}
void draw_shape_add_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_add_depth(x, y, img, layer, mode, depth);
}
void draw_shape_add_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_add_depth_scaled(x, y, img, layer, sx, sy, mode, depth);
}
void draw_shape_sub(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_sub(x, y, img, layer);
}
void draw_shape_sub_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_sub_scaled(x, y, img, layer, sx, sy);
}
void draw_shape_sub_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_sub_depth(x, y, img, layer, mode, depth);
}
void draw_shape_sub_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_sub_depth_scaled(x, y, img, layer, sx, sy, mode, depth);
}
void draw_shape_displace_shifted(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint32_t mask,
                                 uint32_t shift) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_displace_shifted(x, y, img, layer, mask, shift);
}
void draw_shape_displace_shifted_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx,
                                        int32_t sy, uint32_t mask, uint32_t shift) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_displace_shifted_scaled(x, y, img, layer, sx, sy, mask, shift);
}
// Displacement comes scaled or with depth, but has no form that takes both.
void draw_shape_displace_shifted_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint32_t mask,
                                       uint32_t shift, int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_displace_shifted_depth(x, y, img, layer, mask, shift, mode, depth);
}
void draw_shape_outline(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_outline(x, y, img, layer, colour);
}
void draw_shape_tinted(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_tinted(x, y, img, layer, colour);
}
void draw_shape_tinted_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour,
                             int32_t mode, int32_t depth) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_tinted_depth(x, y, img, layer, colour, mode, depth);
}
// Shares its signature with the scaled fill and scaled alpha map calls, so the compiler will not
// notice one used for another.
void draw_shape_wash_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                            uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_wash_scaled(x, y, img, layer, sx, sy, colour);
}
void draw_shape_alpha_map(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_alpha_map(x, y, img, layer, colour);
}
void draw_shape_alpha_map_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 uint16_t colour) {
  SHAPE_OR_RETURN(shape);
  dlist_shape_alpha_map_scaled(x, y, img, layer, sx, sy, colour);
}
void draw_shape_masked(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, ShapeRecord* maskShape) {
  // Both records are tested before either load, so a missing mask does not cost a read of the
  // shape.
  if (!shape || !maskShape) return;
  shape_make_resident(shape);
  shape_make_resident(maskShape);
  // Reading the mask may have emptied the local pool and forgotten the
  // shape: its pictures are taken only after both reads.
  if (!shape->image || !maskShape->image) return;
  // The layer stands between the two pictures, shape first and mask last. If either was null after
  // the reads, nothing is queued and the load is not tried again.
  dlist_shape_masked(x, y, shape->image, layer, maskShape->image);
}

#undef SHAPE_OR_RETURN

void draw_image(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int32_t layer) {
  dlist_image(x, y, width, height, pixels, layer);
}
void draw_image_part(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                     int32_t sourceRowLength, const uint16_t* pixels, int32_t layer) {
  dlist_image_part(x, y, width, height, sourceX, sourceY, sourceRowLength, pixels, layer);
}
void draw_fill_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer) {
  // The order changes here: callers pass colour then layer, the list takes layer then colour. Both
  // are integers, so a mix-up would compile.
  dlist_fill_rect(x, y, width, height, layer, colour);
}
void draw_blend_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer) {
  // Swaps layer and colour in the same way as the filled rectangle.
  dlist_blend_rect(x, y, width, height, layer, colour);
}

void draw_set_depth_rows(const uint16_t* const* rows) { dlist_set_depth_rows(rows); }
// The call for altered values; a scroll promises that the entries carried over are unchanged.
void draw_depth_changed() { dlist_depth_changed(); }
// With dx = 8 and dy = 0, what was at (108, 50) is now at (100, 50).
void draw_depth_scrolled(int32_t dx, int32_t dy) { dlist_depth_scrolled(dx, dy); }
// No drawing call here takes a stencil argument, so groups and mask are set separately through
// these two calls.
void draw_set_stencil_groups(uint16_t groups) { dlist_set_stencil_groups(groups); }
void draw_set_stencil_mask(uint16_t mask) { dlist_set_stencil_mask(mask); }
