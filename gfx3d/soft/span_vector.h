// The span fillers' vector forms, built in span_vector.cpp for the CPUs that
// may have them; span.cpp picks among them at run time. Internal to
// gfx3d/soft.
#pragma once

#include "gfx3d/soft/span.h"

struct SpanVectorForms {
  SpanFiller fill[2][2][3];    // [4:4:4:4 texels][dithered][write]
  SpanShadeFiller shade[2][2];  // [additive][5:6:5]
};

// Null where the compiler cannot build the form.
extern const SpanVectorForms* const g_spanAvx512;
extern const SpanVectorForms* const g_spanAvx2;
