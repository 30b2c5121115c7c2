// What game, interface and battle code calls to put 2D pictures on the
// screen. Each call queues one command into a layer of the display list
// (nothing is drawn until the frame is presented). Shape calls do nothing for
// a null shape and read a shape's picture when it is not loaded. Positions
// are screen pixels, shapes are placed by their hot spot, layers run 0 to
// 4095 (others are never drawn), scales are 16.16, colours 5:6:5, alpha 0 to
// the number of shade levels. Pictures and pixels are not copied: they must
// stay valid until the frame is presented.
#pragma once
#include <cstdint>

struct ShapeRecord;

void draw_shape(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer);
void draw_shape_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy);
void draw_shape_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t depthMode,
                      int32_t depthValue);
void draw_shape_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                             int32_t depthMode, int32_t depthValue);
void draw_shape_fill_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                            uint16_t colour);
void draw_shape_fill_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                  uint16_t colour, int32_t depthMode, int32_t depthValue);
void draw_shape_alpha(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t alpha);
void draw_shape_alpha_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                             int32_t alpha);
void draw_shape_alpha_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t alpha,
                            int32_t depthMode, int32_t depthValue);
void draw_shape_alpha_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx,
                                   int32_t sy, int32_t alpha, int32_t depthMode, int32_t depthValue);
void draw_shape_add(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer);
void draw_shape_add_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy);
void draw_shape_add_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t depthMode,
                          int32_t depthValue);
void draw_shape_add_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 int32_t depthMode, int32_t depthValue);
void draw_shape_sub(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer);
void draw_shape_sub_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy);
void draw_shape_sub_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t depthMode,
                          int32_t depthValue);
void draw_shape_sub_depth_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 int32_t depthMode, int32_t depthValue);
void draw_shape_displace_shifted(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint32_t mask,
                                 uint32_t shift);
void draw_shape_displace_shifted_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx,
                                        int32_t sy, uint32_t mask, uint32_t shift);
void draw_shape_displace_shifted_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint32_t mask,
                                       uint32_t shift, int32_t depthMode, int32_t depthValue);
void draw_shape_outline(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour);
void draw_shape_tinted(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour);
void draw_shape_tinted_depth(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour,
                             int32_t depthMode, int32_t depthValue);
void draw_shape_wash_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                            uint16_t colour);
void draw_shape_alpha_map(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, uint16_t colour);
void draw_shape_alpha_map_scaled(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, int32_t sx, int32_t sy,
                                 uint16_t colour);
void draw_shape_masked(int32_t x, int32_t y, ShapeRecord* shape, int32_t layer, ShapeRecord* maskShape);

void draw_image(int32_t x, int32_t y, int32_t width, int32_t height, const uint16_t* pixels, int32_t layer);
void draw_image_part(int32_t x, int32_t y, int32_t width, int32_t height, int32_t sourceX, int32_t sourceY,
                     int32_t sourceRowLength, const uint16_t* pixels, int32_t layer);
void draw_fill_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer);
void draw_blend_rect(int32_t x, int32_t y, int32_t width, int32_t height, uint16_t colour, int32_t layer);

// rows: one pointer per screen row to its depth values (the stage's depth
// map). The display list keeps what it read of them between frames while
// the pointers stay: draw_depth_changed tells it that the values changed,
// draw_depth_scrolled that the view moved so that what the screen showed at
// (x + dx, y + dy) is at (x, y), the same entry with the same value, where
// both lie on the screen.
void draw_set_depth_rows(const uint16_t* const* rows);
void draw_depth_changed();
void draw_depth_scrolled(int32_t dx, int32_t dy);
void draw_set_stencil_groups(uint16_t groups);
void draw_set_stencil_mask(uint16_t mask);
