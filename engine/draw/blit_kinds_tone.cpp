// The span routines of the wash, tint, grey and alpha-map shape kinds, with
// and without the depth test, at every lane width.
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

namespace blit_kinds_tone {
#include "engine/draw/blit_kinds.inc"

// The header only declares shape_entry and its body comes from blit_kinds.inc inside this
// namespace, so a kind used from another unit must be instantiated here, or its reference stays
// undefined at link time.
template void shape_entry<DK_WASH>(const DrawCommand& c);
template void shape_entry<DK_WASH_SCALED>(const DrawCommand& c);
template void shape_entry<DK_TINT>(const DrawCommand& c);
template void shape_entry<DK_TINT_SCALED>(const DrawCommand& c);
template void shape_entry<DK_GREY>(const DrawCommand& c);
template void shape_entry<DK_GREY_SCALED>(const DrawCommand& c);
template void shape_entry<DK_ALPHA_MAP>(const DrawCommand& c);
template void shape_entry<DK_ALPHA_MAP_SCALED>(const DrawCommand& c);
// A depth-tested kind is numbered 30 above its plain one: blit_lanes32.cpp takes 30 off to find
// the base kind, so the two numberings must move together. The alpha map kinds have no such form
// here.
template void shape_entry<DK_WASH_DEPTH>(const DrawCommand& c);
template void shape_entry<DK_WASH_DEPTH_SCALED>(const DrawCommand& c);
template void shape_entry<DK_TINT_DEPTH>(const DrawCommand& c);
template void shape_entry<DK_TINT_DEPTH_SCALED>(const DrawCommand& c);
template void shape_entry<DK_GREY_DEPTH>(const DrawCommand& c);
template void shape_entry<DK_GREY_DEPTH_SCALED>(const DrawCommand& c);
}  // namespace blit_kinds_tone
