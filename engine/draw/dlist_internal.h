// Module state of the display list shared by its blitters and tables.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/draw/dlist.h"
#include "engine/draw/shade.h"

// The window every blitter clips against, and the box-local values that
// blit_clip_box derives from it (relative to the box's first corner).
struct BlitWindow {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t skipLeft = 0, rightLocal = 0, topLocal = 0, bottomLocal = 0;
  int32_t width = 0, height = 0;
};

struct DlistState {
  int format = DL_FORMAT_565;
  int levels = 0;
  bool ready = false;

  // Per-level tables, levels 0..levels.
  ShadeTable* shades = nullptr;
  GreyTable* greys = nullptr;
  AlphaTable* alphas = nullptr;
  AlphaPair alphaPairs[256] = {};
  AlphaMapEntry alphaMap[256] = {};
  int32_t alphaMapColour = -1;  // -1: not built for any colour
  uint16_t addMask[4096] = {};
  uint16_t subMask[4096] = {};

  uint8_t* arena = nullptr;
  size_t arenaSize = 0;
  size_t arenaUsed = 0;
  uint32_t dropped = 0;
  // Room for every node the arena can hold: the commands in drawing order,
  // as dlist_render lists them before it draws any.
  const DrawCommand** order = nullptr;
  LayerNode* head[DL_LAYERS] = {};
  LayerNode* tail[DL_LAYERS] = {};
  // One bit per layer holding commands: a frame uses a few of the 4096
  // layers, and rendering or clearing visits only those.
  uint64_t usedLayers[DL_LAYERS / 64] = {};
  int insertOrder = 1;

  int32_t clipLeft = 0, clipTop = 0, clipRight = DL_SCREEN_W, clipBottom = DL_SCREEN_H;
  int shadeLevel = -1;
  uint16_t groups = 0;
  uint16_t mask = 0;

  uint8_t* target = nullptr;
  int32_t pitch = 0;
  int32_t rowPitch = -1;  // the pitch rowOffset was built for
  intptr_t rowOffset[DL_SCREEN_H] = {};

  const uint16_t* const* depthRows = nullptr;
  // The least and the greatest entry of each 16 x 16 tile of the depth map
  // set by dlist_set_depth_rows, so that the depth-tested copy can tell a
  // sprite wholly in front of the map or wholly behind it from a few tiles
  // instead of every entry under it. A view that stands still keeps its
  // depths from frame to frame; a band of tiles is read when a command first
  // needs one of its tiles, and all are forgotten when the rows are set, on
  // dlist_depth_changed, and when a render's first use finds the row
  // pointers other than those the tiles were read through.
  //
  // The tiles follow the map rather than the screen: screen pixel (x, y)
  // lies in tile column (x + shiftX) / 16 of band (y + shiftY) / 16, so that
  // after dlist_depth_scrolled the tiles that were read keep it, but for
  // those the strips it brings in lie in, which are read again. A tile the
  // screen's edge cuts is read over the entries on the screen alone; once
  // kept it may bound some that have left it too.
  struct DepthTiles {
    static constexpr int kSide = 16;
    static constexpr int kRows = DL_SCREEN_H / kSide + 1, kColumns = DL_SCREEN_W / kSide + 1;
    const uint16_t* const* table = nullptr;  // the rows dlist_set_depth_rows set
    const uint16_t* rows[DL_SCREEN_H] = {};  // its pointers when they were read
    uint64_t checked = 0;                    // the render that last compared them
    int32_t shiftX = 0, shiftY = 0;          // 0 .. 15
    // The scroll dlist_depth_scrolled was told of since the tiles were read.
    bool scrolled = false;
    int32_t scrollX = 0, scrollY = 0;
    // Eight columns more than the tiles', never used, so that the scan may
    // read any eight from a tile column on; a band's last chunk of four
    // tiles reaches three columns beyond the last.
    static constexpr int kStride = kColumns + 8;
    static_assert(kStride <= 64, "a band's tiles are the bits of one word");
    int16_t least[kRows][kStride] = {};
    int16_t greatest[kRows][kStride] = {};
    uint64_t known[kRows] = {};  // bit j: tile j of the band was read
  } depthTiles;

  uint16_t* stamp = nullptr;
  const uint16_t* stampRows[DL_SCREEN_H] = {};
  uint16_t stampValue = 0;

  BlitWindow win;
  uint64_t renders = 0;  // dlist_render calls so far
  uint16_t blendMask = 0xF7DE;
  uint32_t blendMask32 = 0xF7DEF7DE;
};

extern DlistState g_dl;

// blit_clip_box narrows g_dl.win to the box (x0, y0)-(x1, y1), corners in any
// order; 0 when nothing is left. The local values count from (x0, y0).
int blit_clip_box(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Forgets every depth tile (the map's entries or rows changed), and takes
// the current rows' pointers as those the next tiles are read through.
void dl_forget_depth_tiles();
// Once a render, before the first tile is used: forgets them if the row
// pointers moved.
void dl_check_depth_tiles();

inline uint16_t* dl_row(int32_t y) {
  return reinterpret_cast<uint16_t*>(g_dl.target + g_dl.rowOffset[y]);
}

// The shade level a blitter applies: the command's level when it names a
// table, else -1.
inline int dl_level(const DrawCommand& c) {
  return (c.shadeLevel >= 0 && c.shadeLevel < g_dl.levels) ? c.shadeLevel : -1;
}

// The box a shape command draws in (unit or scaled walk), used by the stencil
// pass; false when the command has no box.
bool blit_command_box(const DrawCommand& c, bool scaled, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// Kinds whose walk is the scaled one.
bool blit_kind_scaled(int kind);
// Widest move (16, 32 or 64 bytes) the plain unscaled copy uses, at most
// what the CPU has; 0 or less: the CPU's widest. Returns the width in use.
// Every width gives the same pixels; tests check each.
int blit_set_copy_width(int bytes);
// Pixels per step of the span routines (8, or 16 where the CPU has AVX2), at
// most what the CPU has; 0 or less: the widest. Returns the width in use.
// Every width gives the same pixels; tests check each.
int blit_set_lane_width(int pixels);
// Silhouette of value v into the current target within the window, with the
// command's position, scales and (for depth kinds) its depth test.
void blit_stamp_member(const DrawCommand& c, uint16_t v);
