// The plain copy's walks with AVX2 (no level, no depth test): the unscaled
// copy, and the scaled copy at half and at one and a half times the width.
// Each is a walk of its own, compiled apart from the span routines so that
// its row loop keeps every value it needs in registers. They give the pixels
// of the general walks exactly. Internal to engine/draw.
#pragma once
#include "engine/draw/dlist_internal.h"

#if defined(__x86_64__) && defined(__GNUC__)
#define SV_BLIT_COPY_AVX2 1

// The unscaled copy of shape command c, clipped to g_dl.win.
void blit_copy_avx2(const DrawCommand& c);
// The scaled copy with c.scaleX == 0x8000 where the column map does not
// wrap (within 16384 columns of the origin); false, with nothing drawn,
// where the general walk must draw it.
bool blit_copy_half_avx2(const DrawCommand& c);
// The scaled copy with c.scaleX == 0x18000 where its column rule holds (the
// window's right edge within kThreeHalvesReach columns of the origin);
// false, with nothing drawn, where the general walk must draw it.
bool blit_copy_three_halves_avx2(const DrawCommand& c);
#endif

// How far right of the origin (in target columns) the one-and-a-half walk's
// column rule is used; the map it stands for holds further (to 32767).
constexpr int32_t kThreeHalvesReach = 30000;
