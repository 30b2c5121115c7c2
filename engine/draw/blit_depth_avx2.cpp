// The depth-tested copy's walk with AVX2: the pixels a step draws among
// others are picked into the old target (see blit_depth_walk.inc).
#include "engine/draw/blit_depth_avx2.h"

#if defined(SV_BLIT_DEPTH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2")

namespace {
// No 16-bit masked store: the old target is read and stored back.
constexpr bool kMasked = false;
}  // namespace

#define SV_DEPTH_ENTRY blit_depth_copy_avx2
#include "engine/draw/blit_depth_walk.inc"
#undef SV_DEPTH_ENTRY

SV_ISA_END

#endif
