// Builds the functions between SV_ISA_BEGIN("...") and SV_ISA_END for the
// named instruction sets, whatever the rest of the unit is built for, so that
// wide forms live beside the plain ones and are chosen by a CPU check at run
// time. GCC takes the target through its option pragma; clang through an
// attribute on every function.
#pragma once

#define SV_ISA_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define SV_ISA_BEGIN(isa) SV_ISA_PRAGMA(clang attribute push(__attribute__((target(isa))), apply_to = function))
#define SV_ISA_END SV_ISA_PRAGMA(clang attribute pop)
#else
#define SV_ISA_BEGIN(isa) SV_ISA_PRAGMA(GCC push_options) SV_ISA_PRAGMA(GCC target(isa))
#define SV_ISA_END SV_ISA_PRAGMA(GCC pop_options)
#endif
