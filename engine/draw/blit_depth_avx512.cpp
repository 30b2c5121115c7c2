// The depth-tested copy's walk with AVX-512's masked stores: the pixels a
// step draws among others are stored alone (see blit_depth_walk.inc).
#include "engine/draw/blit_depth_avx2.h"

#if defined(SV_BLIT_DEPTH_AVX2)
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "engine/draw/blit_walk.h"
#include "engine/draw/shape_image.h"
#include "engine/util/isa_target.h"

SV_ISA_BEGIN("avx2,avx512f,avx512bw,avx512vl")

namespace {
constexpr bool kMasked = true;
}  // namespace

#define SV_DEPTH_ENTRY blit_depth_copy_avx512
#include "engine/draw/blit_depth_walk.inc"
#undef SV_DEPTH_ENTRY

SV_ISA_END

#endif
