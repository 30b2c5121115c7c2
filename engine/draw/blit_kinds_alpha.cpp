// The span routines of the alpha shape kinds, with and without the depth test,
// at every lane width.
#include <algorithm>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "engine/draw/blit_depth_avx2.h"
#include "engine/draw/blit_kinds.h"
#include "engine/draw/blit_walk.h"
#include "engine/draw/dlist_internal.h"
#include "engine/util/isa_target.h"

namespace blit_kinds_alpha {
#include "engine/draw/blit_kinds.inc"

template void shape_entry<DK_ALPHA>(const DrawCommand& c);
template void shape_entry<DK_ALPHA_SCALED>(const DrawCommand& c);
template void shape_entry<DK_ALPHA_DEPTH>(const DrawCommand& c);
template void shape_entry<DK_ALPHA_DEPTH_SCALED>(const DrawCommand& c);
}  // namespace blit_kinds_alpha
