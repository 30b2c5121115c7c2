/*
 * Keeps one exception object in static storage, so obtaining it allocates nothing.
 */
#include "engine/core/mem_exception.h"

namespace {
CMemException g_memException;
}

CMemException* mem_exception() { return &g_memException; }
